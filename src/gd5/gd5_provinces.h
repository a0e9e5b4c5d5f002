#pragma once
// Provinces as GD5 wants them: every province names its neighbours, its
// centre, whether it is coastal, its owner and cores by nation name, its
// units, buildings and resources. Missing neighbours and centres are derived
// from the raster; coasts always are.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/report.h"
#include "core/switches.h"
#include "core/world.h"
#include "raster/geometry.h"

namespace zelvarin {

// The nation key -> GD5 name map of one write.
using Gd5NameMap = std::map<std::string, std::string>;

// What the writer knows about the provinces' geometry.
struct Gd5Geometry {
    // Whether neighbours and centres were derived from the raster.
    bool derived = false;
    // Which provinces touch, from the in-use raster with east-west wrap. When
    // derived, this is the derived adjacency as well.
    AdjacencyMap coastAdjacency;
    // Derived centres; empty unless derived.
    CenterMap derivedCenters;
    // Ids (low 32 bits) of the sea provinces, and of the land provinces with
    // a sea neighbour.
    std::set<std::uint32_t> sea;
    std::set<std::uint32_t> coastal;
};

// Derives neighbours and centres when a province lacks either (info
// "gd5.derived"; with derive_geometry off the warning "gd5.nogeometry"
// instead, once per write), and works out the sea and coastal sets.
Gd5Geometry completeProvinceGeometry(const std::vector<Province>& provinces,
                                     const std::vector<std::uint32_t>& pixels, std::int32_t width,
                                     std::int32_t height, const ConvertSwitches& switches, Report& report);

// The map_data.json object and meta.json "provinces", and the colours of
// political.png and cores.png (province id, low 32 bits, to 0xRRGGBB).
struct Gd5ProvinceTables {
    Json mapData = Json::object();
    Json history = Json::object();
    std::map<std::uint32_t, std::uint32_t> political;
    std::map<std::uint32_t, std::uint32_t> cores;
};

// The most "Basic Factory" entries one province's industry level becomes.
// A level is one number in the source, so without a limit a few bytes of a
// hostile map would make the writer build billions of entries; no real map
// comes near it.
inline constexpr std::int32_t kMostFactoriesWritten = 100;

// A fortification level f is written as the fort "Fort Lvl " + 4 f, up to
// GD5's highest fortification (kGd5HighestFortification, 5: Fort Lvl 20).
inline constexpr std::int32_t kFortLevelsPerFortification = 4;

// One province object and one history entry per in-use province, in order;
// a later province with the same key replaces the earlier one in place.
// A garrison entry of the wrong JSON kind raises the JSON library's error.
Gd5ProvinceTables buildGd5Provinces(const std::vector<Province>& provinces, const Gd5Geometry& geometry,
                                    const Gd5NameMap& gd5Names, const World& world);

// Takes each written province's key, province object and history entry, in
// map_data.json order; it may move the two values away.
using Gd5ProvinceVisit = std::function<void(const std::string& key, Json& object, Json& entry)>;

// The same provinces handed to `visit` one by one instead of gathered into
// two objects, so that a large map is never held as one tree: the tables'
// mapData and history stay empty. Every province is built in province
// order (so a garrison entry of the wrong kind throws where it throws
// above), and each key's object is handed over at the key's first place
// once the last province of that key is built.
Gd5ProvinceTables buildGd5Provinces(const std::vector<Province>& provinces, const Gd5Geometry& geometry,
                                    const Gd5NameMap& gd5Names, const World& world, const Gd5ProvinceVisit& visit);

// GD5 keys a province by the three bytes of its colour, the low 24 bits of
// its id, so provinces whose ids differ only above them are one province
// there and only the last of them is written. One warning "gd5.idcollision"
// per shared key names the ids (in province order); a province listed twice
// under the same id is no collision.
void addSharedKeyWarnings(const std::vector<Province>& provinces, Report& report);

// The name a nation key is written under: its entry in the map when that is
// not empty, otherwise the key itself. The empty key names no nation and
// gives "" (an owner of "" is written as "Ocean" or "Unclaimed").
std::string gd5NameOf(const Gd5NameMap& gd5Names, const std::string& key);

// The colour of a terrain in a drawn terrain.png; 0x90EE90 (plains) for a
// name GD5 does not know.
std::uint32_t terrainColor(const std::string& terrain);

// Province id (low 32 bits) to its terrain's colour; a province without
// terrain counts as "ocean" at sea and "plains" on land.
std::map<std::uint32_t, std::uint32_t> buildTerrainColorMap(const std::vector<Province>& provinces);

}  // namespace zelvarin
