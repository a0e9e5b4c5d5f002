/*
 * Turns the World's provinces into GD5's map_data.json province objects and meta.json history
 * entries, and gathers the political and cores colours. completeProvinceGeometry runs first: it
 * fills in neighbours and centres from the raster and works out the sea and coastal sets that
 * buildGd5Province reads. Owners, cores and unit owners pass through gd5NameOf, so the name map
 * from assignGd5NationNames must be complete before provinces are built. Provinces sharing a GD5
 * key collapse into one: the key keeps the position of its first province and the content of its
 * last. The visitor overload streams these results, and the other overload gathers them into two
 * objects.
 */
#include "gd5/gd5_provinces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/json_object.h"
#include "core/json_read.h"
#include "gd5/gd5_codes.h"
#include "gd5/gd5_layout.h"
#include "gd5/gd5_shared.h"
#include "sidecar/restore.h"
#include "sidecar/sidecar_document.h"
#include "translate/terrain.h"

namespace zelvarin {

namespace pm = gd5::provinceMembers;
namespace um = gd5::unitMembers;

namespace {

// A nation whose colour equals gd5::kNoNationColor is painted in this colour instead, so its
// provinces are not painted as no nation's.
constexpr std::uint32_t kNearMagenta = 0xFE00FF;
// terrainColor's fallback for unknown names, equal to the plains entry of its table.
constexpr std::uint32_t kPlainsColor = 0x90EE90;
// The members map_data.json and history.json give each province.
constexpr std::size_t kProvinceMembers = 16;
// Matches the nine members buildGd5Province sets on a history entry.
constexpr std::size_t kHistoryMembers = 9;
// The members of a unit newGd5Unit makes, and of its order.
constexpr std::size_t kUnitMembers = 11;
// An order holds only its type and an empty path.
constexpr std::size_t kOrderMembers = 2;

// The member `name` of `value` when `value` is an object that holds it, or nullptr.
const Json* memberOf(const Json& value, const char* name) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(name);
    return it == value.end() ? nullptr : &*it;
}

// Halves away from zero; NaN gives 0 and the ends saturate.
std::int64_t roundToInteger(double value) {
    // 9.2233720368547758e18 is 2^63, which int64 cannot hold, so anything at or beyond it
    // saturates instead of hitting an undefined cast. For example, 2.5 gives 3 and -2.5 gives -3.
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    if (rounded >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

Json newGd5Unit(const std::string& owner, double health, bool naval, std::int32_t year) {
    Json unit = reservedObject(kUnitMembers);
    unit[um::kType] = std::string(gd5::values::kUnitTypePrefix) + std::to_string(year);
    unit[um::kOwner] = owner;
    unit[um::kHealth] = health;
    unit[um::kMaxHealth] = roundToInteger(health);
    unit[um::kSpeed] = 1;
    unit[um::kAttack] = 100;
    unit[um::kDefense] = 0;
    unit[um::kLevel] = 0;
    Json order = reservedObject(kOrderMembers);
    order[um::kOrderType] = gd5::values::kOrderMove;
    order[um::kOrderPath] = Json::array();
    unit[um::kOrder] = std::move(order);
    unit[um::kCustomName] = "";
    unit[um::kNavalUnit] = naval;
    return unit;
}

// A garrison that is missing or not an array gives []. Every unit's owner is rewritten through
// gd5NameOf, including carried GD5 units, because a nation may have been renamed for this write.
// An entry without an owner gets "".
Json buildUnits(const Province& province, const Gd5NameMap& gd5Names, std::int32_t year) {
    Json units = Json::array();
    const Json* garrison = memberOf(province.extra, kExtraGarrison);
    if (garrison == nullptr || !garrison->is_array()) return units;
    for (const Json& entry : *garrison) {
        const std::string owner = gd5NameOf(gd5Names, readString(entry, garrisonMembers::kOwner, ""));
        const Json* carried = memberOf(entry, garrisonMembers::kGd5);
        if (carried != nullptr && carried->is_object()) {
            // A carried unit is copied whole; only its owner is replaced.
            Json unit = *carried;
            unit[um::kOwner] = owner;
            units.push_back(std::move(unit));
            continue;
        }
        const double health = readDouble(entry, garrisonMembers::kHealth, 0.0);
        const bool naval = readBool(entry, garrisonMembers::kNaval, false);
        units.push_back(newGd5Unit(owner, health, naval, year));
    }
    return units;
}

// A carried building list wins. Otherwise the industry level becomes that many factories, capped
// at kMostFactoriesWritten (industry 250 gives 100), and zero or negative industry gives none.
Json buildBuildings(const Province& province) {
    Json source = Json::array();
    const Json* carried = memberOf(province.extra, kExtraGd5Buildings);
    if (carried != nullptr && carried->is_array()) {
        source = *carried;
    } else {
        const std::int32_t factories = std::min(province.industry, kMostFactoriesWritten);
        for (std::int32_t i = 0; i < factories; ++i) source.push_back(gd5::values::kBasicFactory);
    }
    // Forts are written from the fortification level alone.
    Json buildings = Json::array();
    for (Json& building : source) {
        // Carried forts are dropped so that the only fort is the one appended from the
        // fortification level below.
        if (building.is_string() && parseFortLevel(building.get_ref<const std::string&>()) > 0) continue;
        buildings.push_back(std::move(building));
    }
    if (province.fortification > 0) {
        // Levels above GD5's highest are written as it ("gd5.fortification"
        // warns); the sidecar's restore takes them back.
        const std::int32_t level =
            std::min(province.fortification, kGd5HighestFortification) * kFortLevelsPerFortification;
        // For example, fortification 7 is capped at 5 and written as level 20.
        buildings.push_back(std::string(gd5::values::kFortPrefix) + std::to_string(level));
    }
    return buildings;
}

// building_queue, unit_queue and orders: what a GD5 source carried, else [].
Json carriedList(const Province& province, const char* member) {
    const Json* gd5 = memberOf(province.extra, kExtraGd5);
    const Json* carried = gd5 != nullptr ? memberOf(*gd5, member) : nullptr;
    return carried != nullptr && carried->is_array() ? *carried : Json::array();
}

// Carried GD5 resources win whole. Otherwise each resource's first value is written, and zero
// amounts are left out.
Json buildResources(const Province& province) {
    const Json* gd5 = memberOf(province.extra, kExtraGd5);
    const Json* carried = gd5 != nullptr ? memberOf(*gd5, pm::kResources) : nullptr;
    if (carried != nullptr && carried->is_object()) return *carried;
    Json resources = Json::object();
    for (const auto& [name, pair] : province.resources) {
        if (pair.a != 0 || std::isnan(pair.a)) resources[name] = pair.a;
    }
    return resources;
}

std::uint32_t paintableColor(std::uint32_t color) {
    // The colour is masked to 24 bits before the comparison, so bits above RGB never reach the PNG
    // tables.
    color &= 0xFFFFFF;
    return color == gd5::kNoNationColor ? kNearMagenta : color;
}

}  // namespace

std::string gd5NameOf(const Gd5NameMap& gd5Names, const std::string& key) {
    // No owner is no nation, also when a nation has the empty key: unowned
    // provinces would otherwise all go to it in map_data.json, while
    // political.png paints them as no nation's.
    if (key.empty()) return key;
    const auto it = gd5Names.find(key);
    // A key mapped to "" falls back to the key itself.
    return it != gd5Names.end() && !it->second.empty() ? it->second : key;
}

Gd5Geometry completeProvinceGeometry(const std::vector<Province>& provinces,
                                     const std::vector<std::uint32_t>& pixels, std::int32_t width,
                                     std::int32_t height, const ConvertSwitches& switches, Report& report) {
    Gd5Geometry geometry;
    const bool lacking = std::any_of(provinces.begin(), provinces.end(),
                                     [](const Province& p) { return !p.has_neighbors || !p.has_center; });
    // Derivation happens only when some province lacks neighbours or a centre, the switch is on
    // and the raster has pixels. With an empty raster nothing is derived and no message is given.
    if (lacking) {
        if (!switches.derive_geometry) {
            addWarning(report, gd5codes::kNoGeometry,
                       "province neighbours and centres are missing and derivation is switched off; GD5 will not "
                       "be able to move units on this map");
        } else if (rasterHasPixels(pixels, width, height)) {
            geometry.coastAdjacency = provinceAdjacency(pixels, width, height, true);
            geometry.derivedCenters = provinceCenters(pixels, width, height);
            geometry.derived = true;
            addInfo(report, gd5codes::kDerived,
                    "computed province adjacency and centres from the province raster, because Open Doctrines "
                    "derives both at load rather than storing them");
        }
    }
    for (const Province& province : provinces) {
        if (province.is_sea) geometry.sea.insert(static_cast<std::uint32_t>(province.id));
    }
    // Coasts come from the raster even when nothing else is derived.
    if (!geometry.derived) geometry.coastAdjacency = provinceAdjacency(pixels, width, height, true);
    geometry.coastal = coastalProvinces(geometry.coastAdjacency, geometry.sea);
    return geometry;
}

// Groups distinct ids by their low 24 bits, in order of first use. For example, ids 5 and 16777221
// share a key and give "provinces 5 and 16777221".
void addSharedKeyWarnings(const std::vector<Province>& provinces, Report& report) {
    constexpr std::uint64_t kKeyBits = 0xFFFFFF;
    std::unordered_set<std::int64_t> seen;
    std::unordered_map<std::uint64_t, std::size_t> groupOfKey;
    std::vector<std::vector<std::int64_t>> groups;  // distinct ids per key, keys in order of first use
    for (const Province& province : provinces) {
        // A repeated id is the same province, not a collision.
        if (!seen.insert(province.id).second) continue;
        const std::uint64_t key = static_cast<std::uint64_t>(province.id) & kKeyBits;
        const auto [at, added] = groupOfKey.emplace(key, groups.size());
        if (added) groups.emplace_back();
        groups[at->second].push_back(province.id);
    }
    for (const std::vector<std::int64_t>& ids : groups) {
        if (ids.size() < 2) continue;
        std::string list;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Three ids read "a, b and c".
            if (i > 0) list += i + 1 == ids.size() ? " and " : ", ";
            list += std::to_string(ids[i]);
        }
        addWarning(report, gd5codes::kIdCollision,
                   "provinces " + list + " share the GD5 key " + gd5ProvinceKey(ids.front()) +
                       ", because GD5 keeps only the low 24 bits of a province id; only the last of them is "
                       "written");
    }
}

namespace {

// The first nation of each key, as a lookup by key finds it.
using NationColors = std::unordered_map<std::string, std::uint32_t>;

// The map_data.json object and the history entry built for one province.
struct Gd5Province {
    Json object;
    Json entry;
};

// The province object and history entry of one province, whose key is
// `key`; its colours go into `tables`.
Gd5Province buildGd5Province(const Province& province, const std::string& key, const Gd5Geometry& geometry,
                             const Gd5NameMap& gd5Names, std::int32_t year, const NationColors& nationColors,
                             Gd5ProvinceTables& tables) {
    // The truncated id is the key into the geometry sets and the colour tables.
    const auto id32 = static_cast<std::uint32_t>(province.id);
    // A province that carries either centre or neighbours keeps its own is_coastal flag. Otherwise
    // the flag comes from the derived coastal set.
    const bool ownGeometry = province.has_center || province.has_neighbors;

    Json object = reservedObject(kProvinceMembers);
    object[pm::kId] = province.id;
    if (!province.name.empty()) object[pm::kName] = province.name;
    // A missing terrain still uses the coastal set, even when the province supplies its own
    // is_coastal.
    object[pm::kTerrain] = province.terrain.empty()
                               ? defaultTerrainName(province.is_sea, geometry.coastal.count(id32) > 0)
                               : province.terrain;
    const bool coastal = ownGeometry ? province.is_coastal : geometry.coastal.count(id32) > 0;
    object[pm::kIsCoastal] = coastal;

    // Stays [0, 0] when the province has no centre and none was derived.
    Json center = Json::array({0, 0});
    if (province.has_center) {
        center = Json::array({province.center.first, province.center.second});
    } else if (const auto it = geometry.derivedCenters.find(id32); it != geometry.derivedCenters.end()) {
        center = Json::array({it->second.first, it->second.second});
    }
    object[pm::kCenter] = std::move(center);

    Json neighbors = Json::array();
    if (province.has_neighbors) {
        for (std::int64_t n : province.neighbors) neighbors.push_back(n);
    } else if (geometry.derived) {
        if (const auto it = geometry.coastAdjacency.find(id32); it != geometry.coastAdjacency.end()) {
            for (std::uint32_t n : it->second) neighbors.push_back(static_cast<std::int64_t>(n));
        }
    }
    object[pm::kNeighbors] = std::move(neighbors);

    std::string owner = gd5NameOf(gd5Names, province.owner);
    // An unowned sea province goes to "Ocean" and an unowned land province to "Unclaimed".
    if (owner.empty()) owner = province.is_sea ? gd5::values::kOceanNation : gd5::values::kUnclaimed;
    object[pm::kOwner] = owner;
    Json cores = Json::array();
    for (const std::string& core : province.cores) cores.push_back(gd5NameOf(gd5Names, core));
    object[pm::kCores] = cores;
    // These are copied into the object so the originals can be moved into the history entry below.
    Json units = buildUnits(province, gd5Names, year);
    object[pm::kUnits] = units;
    Json buildingQueue = carriedList(province, pm::kBuildingQueue);
    object[pm::kBuildingQueue] = buildingQueue;
    Json unitQueue = carriedList(province, pm::kUnitQueue);
    object[pm::kUnitQueue] = unitQueue;
    Json orders = carriedList(province, pm::kOrders);
    object[pm::kOrders] = orders;
    Json buildings = buildBuildings(province);
    object[pm::kBuildings] = buildings;
    Json resources = buildResources(province);
    object[pm::kResources] = resources;
    object[pm::kJsonKey] = key;
    object[pm::kMapColor] = gd5MapColor(province.id);

    // Carried GD5 members only fill gaps: every member computed above wins over a carried one.
    if (const Json* carried = memberOf(province.extra, kExtraGd5); carried != nullptr && carried->is_object()) {
        JsonObjectBuilder members(object);
        for (const auto& [name, value] : carried->items()) {
            if (!members.contains(name)) members[name] = value;
        }
    }

    // The history entry takes the lists themselves: the province object
    // holds its own copies.
    Json entry = reservedObject(kHistoryMembers);
    entry[pm::kOwner] = std::move(owner);
    entry[pm::kCores] = std::move(cores);
    entry[pm::kIsCoastal] = coastal;
    entry[pm::kUnits] = std::move(units);
    entry[pm::kBuildingQueue] = std::move(buildingQueue);
    entry[pm::kUnitQueue] = std::move(unitQueue);
    entry[pm::kOrders] = std::move(orders);
    entry[pm::kResources] = std::move(resources);
    entry[pm::kBuildings] = std::move(buildings);

    // Colours are looked up by the raw owner key, not the GD5 name. Sea provinces, and owners with
    // no matching nation, get no political entry.
    if (!province.is_sea) {
        if (const auto it = nationColors.find(province.owner); it != nationColors.end()) {
            tables.political[id32] = paintableColor(it->second);
        }
    }
    // Only the first core decides the cores colour.
    if (!province.cores.empty()) {
        if (const auto it = nationColors.find(province.cores.front()); it != nationColors.end()) {
            tables.cores[id32] = paintableColor(it->second);
        }
    }
    return {std::move(object), std::move(entry)};
}

}  // namespace

Gd5ProvinceTables buildGd5Provinces(const std::vector<Province>& provinces, const Gd5Geometry& geometry,
                                    const Gd5NameMap& gd5Names, const World& world, const Gd5ProvinceVisit& visit) {
    NationColors nationColors;
    for (const Nation& nation : world.nations) {
        // emplace keeps the first nation of a duplicated key.
        if (!nation.key.empty()) nationColors.emplace(nation.key, nation.color);
    }

    // Each key's place is that of its first province; its object is that of
    // its last.
    std::vector<std::string> keys;     // per province
    std::vector<std::size_t> placeOf;  // per province
    std::vector<std::size_t> lastOf;   // per place
    keys.reserve(provinces.size());
    placeOf.reserve(provinces.size());
    // For example, keys A, B, A, C give placeOf [0, 1, 0, 2] and lastOf [2, 1, 3].
    for (const Province& province : provinces) keys.push_back(gd5ProvinceKey(province.id));
    {
        std::unordered_map<std::string_view, std::size_t> places;
        places.reserve(provinces.size());
        for (std::size_t i = 0; i < provinces.size(); ++i) {
            const auto [at, added] = places.emplace(keys[i], lastOf.size());
            if (added) lastOf.push_back(i);
            lastOf[at->second] = i;
            placeOf.push_back(at->second);
        }
    }

    Gd5ProvinceTables tables;
    // Built objects whose place is not reached yet, by place: a key shared
    // with a later province holds back every place after its own.
    std::map<std::size_t, std::pair<std::size_t, Gd5Province>> waiting;
    std::size_t next = 0;  // the next place to hand over
    // Every province is built, including replaced ones, so their colours still reach the tables
    // and a bad garrison throws at its own position.
    for (std::size_t i = 0; i < provinces.size(); ++i) {
        Gd5Province built =
            buildGd5Province(provinces[i], keys[i], geometry, gd5Names, world.date.year, nationColors, tables);
        const std::size_t place = placeOf[i];
        if (lastOf[place] != i) continue;  // replaced by a later province of its key
        // Continuing the example: B, at i = 1, waits because place 0 is not out yet. At i = 2, A
        // goes out, then B is drained from waiting. At i = 3, C goes out directly.
        if (place != next) {
            waiting.emplace(place, std::make_pair(i, std::move(built)));
            continue;
        }
        visit(keys[i], built.object, built.entry);
        ++next;
        // Each drained place advances next, so a run of consecutive waiting places is emptied in a
        // single pass.
        for (auto it = waiting.begin(); it != waiting.end() && it->first == next; it = waiting.erase(it), ++next) {
            visit(keys[it->second.first], it->second.second.object, it->second.second.entry);
        }
    }
    return tables;
}

Gd5ProvinceTables buildGd5Provinces(const std::vector<Province>& provinces, const Gd5Geometry& geometry,
                                    const Gd5NameMap& gd5Names, const World& world) {
    Json mapData = Json::object();
    Json history = Json::object();
    // The keys come each once.
    Gd5ProvinceTables tables =
        buildGd5Provinces(provinces, geometry, gd5Names, world, [&](const std::string& key, Json& object, Json& entry) {
            appendNewMember(mapData, key, std::move(object));
            appendNewMember(history, key, std::move(entry));
        });
    tables.mapData = std::move(mapData);
    tables.history = std::move(history);
    return tables;
}

std::uint32_t terrainColor(const std::string& name) {
    // A linear search over this short fixed table; names are matched exactly, with no case
    // folding.
    static const std::pair<const char*, std::uint32_t> kTerrainColors[] = {
        {"mountain", 0x8B4513},       {"hills", 0xFFFF00},          {"desert", 0xFFA500},
        {terrain::kPlains, 0x90EE90}, {"forest", 0x00BF00},         {"jungle", 0x008000},
        {"swamp", 0xFF1493},          {"tundra", 0xD3D3D3},         {"frozen", 0xFFFFFF},
        {terrain::kOcean, 0x0000FF},  {terrain::kCoastalSea, 0x0085FF}, {terrain::kInlandSea, 0x00C2FF},
        {terrain::kLakes, 0x80FFFF},
    };
    for (const auto& [known, color] : kTerrainColors) {
        if (name == known) return color;
    }
    return kPlainsColor;
}

std::map<std::uint32_t, std::uint32_t> buildTerrainColorMap(const std::vector<Province>& provinces) {
    std::map<std::uint32_t, std::uint32_t> colors;
    for (const Province& province : provinces) {
        const std::string& terrain = province.terrain;
        // Coastal is always passed as false here, so a sea province without terrain takes the
        // non-coastal default. A later province with the same low 32 bits overwrites the earlier
        // one's colour.
        colors[static_cast<std::uint32_t>(province.id)] =
            terrainColor(terrain.empty() ? defaultTerrainName(province.is_sea, false) : terrain);
    }
    return colors;
}

}  // namespace zelvarin
