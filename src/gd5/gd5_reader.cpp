#include "gd5/gd5_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/json_object.h"
#include "core/json_read.h"
#include "core/nation_codes.h"
#include "core/text.h"
#include "core/value_tally.h"
#include "gd5/gd5_codes.h"
#include "gd5/gd5_layout.h"
#include "gd5/gd5_other_files.h"
#include "gd5/gd5_shared.h"
#include "gd5/gd5_staging.h"
#include "gd5/gd5_written.h"
#include "gd5/gd5_uncarried.h"
#include "raster/color_coding.h"
#include "raster/image.h"
#include "sidecar/restore.h"
#include "sidecar/sidecar_document.h"
#include "sidecar/sidecar_storage.h"
#include "translate/gd5_events.h"
#include "translate/terrain.h"

namespace zelvarin {

namespace {

namespace files = gd5::files;
namespace pm = gd5::provinceMembers;
namespace nm = gd5::nationMembers;
namespace um = gd5::unitMembers;
namespace mm = gd5::metaMembers;
namespace dm = gd5::dateMembers;

using NameMap = std::map<std::string, std::string>;

// The level meta.json's "provinces" adds above a province's members.
constexpr std::size_t kMetaWrapperDepth = 1;

const Json* objectMember(const Json& object, const char* name) {
    return findMemberOfKind(object, name, Json::value_t::object);
}

const Json* arrayMember(const Json& object, const char* name) {
    return findMemberOfKind(object, name, Json::value_t::array);
}

// A new object with every member of `object` whose name is not in `skip`,
// in the object's order (whose names are unique).
template <std::size_t N>
Json membersWithout(const Json& object, const std::array<const char*, N>& skip) {
    Json kept = Json::object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& name = it.key();
        const bool skipped =
            std::any_of(skip.begin(), skip.end(), [&name](const char* s) { return name == s; });
        if (!skipped) appendNewMember(kept, name, it.value());
    }
    return kept;
}

// The same of an object given up: its values are moved, not copied.
template <std::size_t N>
Json membersWithout(Json&& object, const std::array<const char*, N>& skip) {
    Json kept = Json::object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& name = it.key();
        const bool skipped =
            std::any_of(skip.begin(), skip.end(), [&name](const char* s) { return name == s; });
        if (!skipped) appendNewMember(kept, name, std::move(it.value()));
    }
    return kept;
}

// The name a path gives its last component: "maps/europe" -> "europe",
// "maps/europe/" -> "".
std::string lastPathComponent(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::int32_t plusOneSaturated(std::int32_t value) {
    return value == std::numeric_limits<std::int32_t>::max() ? value : value + 1;
}

// meta.json "date": the month counts from 0 there.
void readGd5Date(const Json& meta, MapDate& date) {
    const Json* d = objectMember(meta, mm::kDate);
    if (d == nullptr) return;
    date.year = readInt32(*d, dm::kYear, 1);
    date.month = plusOneSaturated(readInt32(*d, dm::kMonth, 0));
    date.day = readInt32(*d, dm::kDay, 1);
    // The World counts turns in 64 bits: nothing is cut.
    date.turn = readInt64(*d, dm::kTotalTurns, 0);
}

// The key of the nation GD5 calls `name`: the key the sidecar stored for the
// name, else the code table's, else a derived tag; a key already given in
// this read is replaced by the derived tag, so keys stay unique.
std::string chooseNationKey(const std::string& name, const NameMap& sidecarKeys,
                            std::unordered_set<std::string>& usedKeys) {
    std::string key;
    bool derive = false;
    const auto stored = sidecarKeys.find(name);
    if (stored != sidecarKeys.end()) key = stored->second;
    if (key.empty()) {
        key = nationCodeForName(name);
        derive = key.empty();
    }
    if (derive || usedKeys.count(key) != 0) key = deriveNationTagFromSet(name, usedKeys);
    usedKeys.insert(key);
    return key;
}

// The side of a 3:2 flag of `pixels` pixels (width 3 side, height 2 side),
// or 0 when no such flag has that many.
std::uint32_t flagSideFor(std::size_t pixels) {
    if (pixels == 0 || pixels % 6 != 0) return 0;
    const std::size_t squares = pixels / 6;
    auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(squares)));
    while (side * side > squares) --side;
    while ((side + 1) * (side + 1) <= squares) ++side;
    return side * side == squares && side <= (1u << 16) ? static_cast<std::uint32_t>(side) : 0;
}

// flag_data: base64 of raw pixels, rows from the top, in GD5's 3:2 shape:
// RGBA (60 x 40 is 9600 bytes) or RGB (7200 bytes), at any size. No 3:2
// picture of either has the byte count of the other, so the count tells
// both the size and the channels. The flag becomes a PNG file. False when
// the data holds no such picture.
bool readGd5Flag(const std::string& flagData, Nation& nation) {
    if (flagData.empty() || flagData == gd5::values::kDefaultPicture) return true;
    const Bytes data = base64Decode(flagData);
    Image picture;
    if (const std::uint32_t side = data.size() % 4 == 0 ? flagSideFor(data.size() / 4) : 0; side != 0) {
        picture.width = static_cast<std::int32_t>(3 * side);
        picture.height = static_cast<std::int32_t>(2 * side);
        picture.channels = 4;
        picture.pixels = data;
    } else if (const std::uint32_t rgbSide = data.size() % 3 == 0 ? flagSideFor(data.size() / 3) : 0;
               rgbSide != 0) {
        picture.width = static_cast<std::int32_t>(3 * rgbSide);
        picture.height = static_cast<std::int32_t>(2 * rgbSide);
        picture.channels = 3;
        const std::size_t count = data.size() / 3;
        picture.pixels.resize(count * 4);
        for (std::size_t i = 0; i < count; ++i) {
            picture.pixels[4 * i] = data[3 * i];
            picture.pixels[4 * i + 1] = data[3 * i + 1];
            picture.pixels[4 * i + 2] = data[3 * i + 2];
            picture.pixels[4 * i + 3] = 255;
        }
    } else {
        return false;
    }
    nation.flag_bytes = encodePng(picture);
    if (!nation.flag_bytes.empty()) nation.flag = "flags/" + nation.key + ".png";
    return true;
}

// A flag_data that holds no picture is kept as it stands for a GD5 write,
// and named.
void keepUnreadFlag(const std::string& flagData, Nation& nation, Report& report) {
    nation.extra[kExtraGd5][nm::kFlagData] = flagData;
    addWarning(report, gd5codes::kFlag,
               "the flag_data of " + nation.name + " holds " + std::to_string(base64Decode(flagData).size()) +
                   " bytes, which is no 3:2 picture of RGBA or RGB pixels, so it was not read as a flag; a GD5 "
                   "map written from this one keeps it as it stands, an Open Doctrines map has no flag for the "
                   "nation");
}

// Sets one flag of the relation with each partner a text element names.
void readPartners(const Json& object, const char* member, bool RelationFlags::*flag, Nation& nation) {
    const Json* partners = arrayMember(object, member);
    if (partners == nullptr) return;
    for (const Json& partner : *partners) {
        if (partner.is_string()) nation.relations[partner.get<std::string>()].*flag = true;
    }
}

// Integer elements only; fractions and other kinds are skipped.
void appendIntegers(const Json& array, std::vector<std::int64_t>& out) {
    for (const Json& element : array) {
        if (element.is_number_integer()) out.push_back(asInt64(element));
    }
}

Nation readGd5Nation(const std::string& name, const Json& object, std::string key, const ConvertSwitches& switches,
                     std::vector<Event>& events, Report& report, Gd5EventLosses& eventLosses) {
    Nation nation;
    nation.name = name;
    nation.key = std::move(key);
    nation.adjective = readString(object, nm::kAdjective, "");
    nation.leader_name = readString(object, nm::kLeaderName, "");
    nation.leader_title = readString(object, nm::kLeaderTitle, "");
    nation.playable = readBool(object, nm::kIsPlayable, true);
    nation.treasury = readDouble(object, nm::kMaterials, 0.0);
    if (const Json* color = arrayMember(object, nm::kColor); color != nullptr && color->size() > 2) {
        const std::uint32_t r = static_cast<std::uint32_t>(asInt32((*color)[0])) & 255u;
        const std::uint32_t g = static_cast<std::uint32_t>(asInt32((*color)[1])) & 255u;
        const std::uint32_t b = static_cast<std::uint32_t>(asInt32((*color)[2])) & 255u;
        nation.color = r << 16 | g << 8 | b;
    }
    const std::string flagData = readString(object, nm::kFlagData, gd5::values::kDefaultPicture);
    const bool flagRead = readGd5Flag(flagData, nation);
    // Partners are GD5 names until every nation has its key.
    readPartners(object, nm::kAtWarWith, &RelationFlags::at_war, nation);
    readPartners(object, nm::kAlliedWith, &RelationFlags::ally, nation);
    if (const Json* claims = arrayMember(object, nm::kClaims)) appendIntegers(*claims, nation.claims);
    nation.extra[kExtraGd5] = membersWithout(object, gd5::kNationSkipKeys);
    if (!flagRead) keepUnreadFlag(flagData, nation, report);
    if (const auto found = object.find(nm::kScriptedEvents); found != object.end()) {
        if (switches.translate_scripts) {
            readGd5Events(*found, nation.key, events, report, eventLosses);
        } else {
            // Untranslated, the events travel as GD5 had them, as the
            // nation's other GD5 members do, and are written back so.
            nation.extra[kExtraGd5][nm::kScriptedEvents] = *found;
        }
    }
    return nation;
}

// Relations keyed by GD5 name become keyed by nation key; a name no nation
// has stays as it is. When two names arrive at one key, the later name (in
// name order) wins.
void rekeyRelations(Nation& nation, const NameMap& nameToKey) {
    std::map<std::string, RelationFlags> rekeyed;
    for (const auto& [partner, flags] : nation.relations) {
        const auto known = nameToKey.find(partner);
        rekeyed[known != nameToKey.end() ? known->second : partner] = flags;
    }
    nation.relations = std::move(rekeyed);
}

std::string keyForName(const std::string& name, const NameMap& nameToKey) {
    const auto known = nameToKey.find(name);
    return known != nameToKey.end() ? known->second : name;
}

// 1000 x health, halves away from zero, held inside 64 bits.
std::int64_t unitCount(double health) {
    const double scaled = std::round(1000.0 * health);
    if (std::isnan(scaled)) return 0;
    constexpr double kLimit = 9223372036854775807.0;  // rounds to 2^63
    if (scaled >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (scaled <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(scaled);
}

// A garrison entry for one GD5 unit object.
Json garrisonEntry(const Json& unit, const NameMap& nameToKey) {
    const std::string owner = keyForName(readString(unit, um::kOwner, ""), nameToKey);
    const double health = readDouble(unit, um::kHealth, 0.0);
    Json entry = Json::object();
    entry[garrisonMembers::kOwner] = owner;
    entry[garrisonMembers::kCount] = unitCount(health);
    entry[garrisonMembers::kHealth] = health;
    entry[garrisonMembers::kNaval] = readBool(unit, um::kNavalUnit, false);
    entry[garrisonMembers::kGd5] = unit;
    return entry;
}

// Industry counts the buildings whose names hold "Factory"; the highest fort
// level f gives the fortification (f + 3) / 4.
void readBuildings(const Json& buildings, Province& province) {
    std::int32_t industry = 0;
    std::int32_t fortLevel = 0;
    for (const Json& building : buildings) {
        if (!building.is_string()) continue;
        const std::string& text = building.get_ref<const std::string&>();
        if (text.find(gd5::values::kFactoryWord) != std::string::npos) ++industry;
        fortLevel = std::max(fortLevel, parseFortLevel(text));
    }
    province.industry = industry;
    province.fortification = (fortLevel + 3) / 4;
    province.extra[kExtraGd5Buildings] = buildings;
}

// GD5 holds one amount per resource: each amount that is a number and not 0
// becomes the first of the pair (the object stays in extra "gd5" as well,
// so that names and values GD5 alone knows are written back as they were).
void readResources(const Json& resources, Province& province) {
    for (auto it = resources.begin(); it != resources.end(); ++it) {
        if (!it.value().is_number()) continue;
        const double amount = it.value().get<double>();
        if (amount != 0 || std::isnan(amount)) province.resources[it.key()] = ResourcePair{amount, 0.0};
    }
}

// One province of map_data.json. Id, name, terrain and coastal flag come
// from the province object alone; the rest from the object with its history
// entry of meta.json "provinces" laid over it.
// `unknownOwner` takes the owner's name when it names no nation of the map
// (the province is then read as unowned).
Province readGd5Province(const std::string& provinceKey, Json& object, const JsonMemberIndex& overlay,
                         const NameMap& nameToKey, std::string& unknownOwner) {
    Province province;
    province.id = readInt64(object, pm::kId, 0);
    province.name = readString(object, pm::kName, "");
    province.terrain = readString(object, pm::kTerrain, "");
    province.is_sea = isSeaTerrain(province.terrain);
    province.is_coastal = readBool(object, pm::kIsCoastal, false);

    // The object belongs to this read alone: its values move into the province.
    Json* members = &object;
    Json merged;
    if (const Json* entry = overlay.find(provinceKey)) {
        merged = std::move(object);
        // key() refuses an entry that is a non-empty array or a single
        // value, as it should: such an entry is no history entry. Only then
        // is the object asked to take members, as operator[] would be.
        std::optional<JsonObjectBuilder> laid;
        for (auto it = entry->begin(); it != entry->end(); ++it) {
            const std::string& name = it.key();
            if (!laid) laid.emplace(merged);
            (*laid)[name] = it.value();
        }
        members = &merged;
    }
    Json& m = *members;

    std::string owner = readString(m, pm::kOwner, "");
    if (const auto known = nameToKey.find(owner); known != nameToKey.end()) {
        province.owner = known->second;
    } else {
        unknownOwner = std::move(owner);
    }
    if (const Json* center = arrayMember(m, pm::kCenter); center != nullptr && center->size() > 1) {
        province.center = {asInt32((*center)[0]), asInt32((*center)[1])};
        province.has_center = true;
    }
    if (const Json* neighbors = arrayMember(m, pm::kNeighbors)) {
        appendIntegers(*neighbors, province.neighbors);
        province.has_neighbors = true;
    }
    if (const Json* cores = arrayMember(m, pm::kCores)) {
        for (const Json& core : *cores) {
            if (core.is_string()) province.cores.push_back(keyForName(core.get<std::string>(), nameToKey));
        }
    }
    if (const Json* buildings = arrayMember(m, pm::kBuildings)) readBuildings(*buildings, province);
    if (const Json* resources = objectMember(m, pm::kResources)) readResources(*resources, province);
    if (const Json* units = arrayMember(m, pm::kUnits); units != nullptr && !units->empty()) {
        Json garrison = Json::array();
        for (const Json& unit : *units) garrison.push_back(garrisonEntry(unit, nameToKey));
        province.extra[kExtraGarrison] = std::move(garrison);
    }
    Json carried = membersWithout(std::move(m), gd5::kProvinceSkipKeys);
    if (!carried.empty()) province.extra[kExtraGd5] = std::move(carried);
    return province;
}

// Provinces by id, nations by key, cores by key, events by owner (the events
// of one owner keep their order).
void sortWorld(World& world) {
    std::stable_sort(world.provinces.begin(), world.provinces.end(),
                     [](const Province& a, const Province& b) { return a.id < b.id; });
    std::stable_sort(world.nations.begin(), world.nations.end(),
                     [](const Nation& a, const Nation& b) { return a.key < b.key; });
    for (Province& province : world.provinces) std::sort(province.cores.begin(), province.cores.end());
    std::stable_sort(world.events.begin(), world.events.end(),
                     [](const Event& a, const Event& b) { return a.owner < b.owner; });
}

// What GD5 had and the World cannot hold: the rest of meta.json,
// history.json, GD5's tech tree and the terrain picture.
void keepGd5Leftovers(int directoryFd, const std::string& directory, const StagedRead& staged, const Json& meta,
                      World& world, Report& report) {
    Json rest = Json::object();
    if (meta.is_object()) {
        for (auto it = meta.begin(); it != meta.end(); ++it) {
            const std::string& name = it.key();
            // The names of a parsed object are unique.
            if (name != mm::kNationData && name != mm::kProvinces && name != mm::kDate) {
                appendNewMember(rest, name, it.value());
            }
        }
    }
    Json& gd5 = objectMemberToFill(world.sidecar, kSidecarGd5);
    gd5[kGd5Meta] = std::move(rest);
    const std::optional<std::string> history = staged.nameFor(files::kHistory);
    gd5[kGd5History] = history ? readJsonFileAt(directoryFd, directory, *history, report) : Json();
    Json techTree = readResearchTemplate(directory, report, directoryFd);
    if (!techTree.empty()) gd5[kGd5TechTree] = std::move(techTree);
    Bytes terrain;
    const std::optional<std::string> terrainName = staged.nameFor(files::kTerrain);
    if (terrainName && readGd5FileAt(directoryFd, directory, *terrainName, terrain, report)) {
        world.sidecar_blobs[kTerrainBlob] = std::move(terrain);
    }
}

// What the GD5 writer invented for Open Doctrines water, as the sidecar
// records it in its data "gd5" "synthetic_ocean": the ids of the sea
// provinces, and the nation it added to own them. A record that names no
// nation means the writer added none (a nation of the map was already
// written as "Ocean"); a name the sidecar keeps as one of the map's own
// nations is not taken for the invented one either.
struct InventedSea {
    std::unordered_set<std::int64_t> ids;
    std::optional<std::string> nation;
};

InventedSea inventedSea(const std::optional<Json>& document, const NameMap& sidecarKeys) {
    InventedSea invented;
    if (!document) return invented;
    const Json* data = objectMember(*document, "data");
    const Json* gd5 = data != nullptr ? objectMember(*data, kSidecarGd5) : nullptr;
    const Json* record = gd5 != nullptr ? findMember(*gd5, kGd5SyntheticOcean) : nullptr;
    const Json* listed = record != nullptr ? arrayMember(*record, gd5::syntheticOceanMembers::kProvinces) : nullptr;
    if (listed == nullptr) return invented;
    for (const Json& element : *listed) {
        if (element.is_number_integer()) invented.ids.insert(asInt64(element));
    }
    if (invented.ids.empty()) return invented;
    if (const Json* nation = findMember(*record, gd5::syntheticOceanMembers::kNation)) {
        // A name that is no text raises the JSON library's error.
        std::string name = asString(*nation);
        if (sidecarKeys.count(name) == 0) invented.nation = std::move(name);
    }
    return invented;
}

// Takes out the sea provinces and the nation the GD5 writer invented.
void removeInventedSea(World& world, const InventedSea& invented, Report& report) {
    if (invented.ids.empty()) return;
    const std::unordered_set<std::int64_t>& ids = invented.ids;

    const std::size_t before = world.provinces.size();
    std::erase_if(world.provinces, [&ids](const Province& p) { return ids.count(p.id) != 0; });
    const std::size_t removed = before - world.provinces.size();

    std::unordered_set<std::uint32_t> pixelIds;
    for (const std::int64_t id : ids) {
        if (id >= 0 && id <= static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
            pixelIds.insert(static_cast<std::uint32_t>(id));
        }
    }
    // Pixels come in runs of one id: look each run up once.
    bool haveLast = false;
    std::uint32_t last = 0;
    bool lastRemoved = false;
    for (std::uint32_t& pixel : world.raster.pixels) {
        if (!haveLast || pixel != last) {
            last = pixel;
            haveLast = true;
            lastRemoved = pixelIds.count(pixel) != 0;
        }
        if (lastRemoved) pixel = 0;
    }

    if (invented.nation) {
        std::erase_if(world.nations, [&invented](const Nation& n) { return n.name == *invented.nation; });
    }
    addInfo(report, gd5codes::kOcean,
            "removed the " + std::to_string(removed) +
                " sea provinces this library invented when the map crossed to GD5; Open Doctrines leaves its "
                "water unprovinced");
}

// Owners the provinces named that are no nation of the map and that the
// carried model did not put back either: one warning names them, with the
// number of provinces each. The names GD5 gives provinces without an owner
// mean just that.
void warnUnknownOwners(const World& world, const std::unordered_map<std::int64_t, std::string>& unknownOwners,
                       Report& report) {
    if (unknownOwners.empty()) return;
    std::vector<std::pair<std::string, std::size_t>> named;  // in order of first appearance
    std::unordered_map<std::string, std::size_t> position;
    std::size_t provinces = 0;
    for (const Province& province : world.provinces) {
        if (!province.owner.empty()) continue;
        const auto unknown = unknownOwners.find(province.id);
        if (unknown == unknownOwners.end() || gd5::values::isGd5NoOwnerName(unknown->second)) continue;
        const auto [at, added] = position.emplace(unknown->second, named.size());
        if (added) named.emplace_back(unknown->second, 0);
        ++named[at->second].second;
        ++provinces;
    }
    if (named.empty()) return;
    constexpr std::size_t kNamesListed = 10;
    std::string list;
    for (std::size_t i = 0; i < named.size() && i < kNamesListed; ++i) {
        if (i > 0) list += ", ";
        list += "\"" + named[i].first + "\" (" + std::to_string(named[i].second) + ")";
    }
    if (named.size() > kNamesListed) list += " and " + std::to_string(named.size() - kNamesListed) + " more";
    addWarning(report, gd5codes::kOwner,
               std::to_string(provinces) + " province(s) name an owner that is no nation of this map, so they were "
                                           "read without an owner: " + list);
}

constexpr CountNoun kInGd5Nations{"nation", "nations"};
constexpr CountNoun kInGd5Provinces{"province", "provinces"};

// Elements of `array` that `keep` does not take are skipped by the reader.
template <typename Keep>
void checkElements(ValueTally& values, const std::string& file, const Json& object, const char* key,
                   const char* skipped, const CountNoun* noun, const std::string& where, Keep keep) {
    const Json* array = findMember(object, key);
    if (array == nullptr) return;
    if (!array->is_array()) {
        values.add(file, quotedName(key), "not an array, not read", noun, where);
        return;
    }
    if (!std::all_of(array->begin(), array->end(), keep)) values.add(file, quotedName(key), skipped, noun, where);
}

bool isIntegerValue(const Json& value) { return value.is_number_integer(); }
bool isTextValue(const Json& value) { return value.is_string(); }

// meta.json "date" and "nation_data", as readGd5Date and readGd5Nation take
// them.
void checkGd5MetaValues(const Json& meta, const std::string& file, ValueTally& values) {
    if (const Json* date = findMember(meta, mm::kDate)) {
        if (values.check(file, *date, WantedValue::Object, quotedName(mm::kDate), nullptr, {})) {
            for (auto it = date->begin(); it != date->end(); ++it) {
                const std::string& key = it.key();
                const bool turns = key == dm::kTotalTurns;
                if (turns || key == dm::kYear || key == dm::kMonth || key == dm::kDay) {
                    // A kind that is no number ends the read.
                    if (it->is_number()) {
                        values.check(file, *it, turns ? WantedValue::Int64 : WantedValue::Int32,
                                     quotedName(mm::kDate) + " " + quotedName(key), nullptr, {});
                    }
                } else {
                    values.add(file, quotedName(mm::kDate) + " member " + quotedName(key), "not kept", nullptr, {});
                }
            }
        }
    }
    const Json* nations = findMember(meta, mm::kNationData);
    if (nations == nullptr) return;
    if (!values.check(file, *nations, WantedValue::Object, quotedName(mm::kNationData), nullptr, {})) return;
    for (auto it = nations->begin(); it != nations->end(); ++it) {
        const Json& nation = *it;
        const std::string& where = it.key();
        if (!nation.is_object()) continue;  // ends the read
        if (const Json* color = findMember(nation, nm::kColor)) {
            if (!color->is_array() || color->size() < 3) {
                values.add(file, quotedName(nm::kColor), "not an array of three numbers, read as black",
                           &kInGd5Nations, where);
            } else {
                if (color->size() > 3) {
                    values.add(file, quotedName(nm::kColor), "with more than three elements (alpha), the rest dropped",
                               &kInGd5Nations, where);
                }
                for (std::size_t i = 0; i < 3; ++i) {
                    const Json& channel = (*color)[i];
                    if (!channel.is_number()) continue;  // ends the read
                    const std::string_view why = valueOddity(channel, WantedValue::Int32);
                    if (!why.empty()) {
                        values.add(file, quotedName(nm::kColor), why, &kInGd5Nations, where);
                    } else if (const std::int32_t v = asInt32(channel); v < 0 || v > 255) {
                        values.add(file, quotedName(nm::kColor), "beyond 0 to 255, taken modulo 256", &kInGd5Nations,
                                   where);
                    }
                }
            }
        }
        checkElements(values, file, nation, nm::kAtWarWith, "elements that are no text, skipped", &kInGd5Nations,
                      where, isTextValue);
        checkElements(values, file, nation, nm::kAlliedWith, "elements that are no text, skipped", &kInGd5Nations,
                      where, isTextValue);
        checkElements(values, file, nation, nm::kClaims, "elements that are no integer, skipped", &kInGd5Nations,
                      where, isIntegerValue);
    }
}

// One province object of map_data.json (`fromMapData`) or its history entry
// in meta.json "provinces", as readGd5Province takes them.
void checkGd5ProvinceObject(const Json& object, bool fromMapData, const std::string& file, const std::string& where,
                            ValueTally& values) {
    if (!object.is_object()) return;  // ends the read, or is no entry
    if (fromMapData) {
        if (const Json* id = findMember(object, pm::kId); id != nullptr && id->is_number()) {
            values.check(file, *id, WantedValue::Int64, quotedName(pm::kId), &kInGd5Provinces, where);
        }
        if (const Json* terrain = findMember(object, pm::kTerrain);
            terrain != nullptr && terrain->is_string() && terrain->get_ref<const std::string&>().empty()) {
            values.add(file, quotedName(pm::kTerrain), "empty, written as the default terrain", &kInGd5Provinces,
                       where);
        }
    }
    if (const Json* center = findMember(object, pm::kCenter)) {
        if (!center->is_array() || center->size() < 2) {
            values.add(file, quotedName(pm::kCenter), "not an array of two numbers, read as none", &kInGd5Provinces,
                       where);
        } else {
            if (center->size() > 2) {
                values.add(file, quotedName(pm::kCenter), "with more than two elements, the rest dropped",
                           &kInGd5Provinces, where);
            }
            for (std::size_t i = 0; i < 2; ++i) {
                const Json& coordinate = (*center)[i];
                if (coordinate.is_number() || coordinate.is_boolean()) {
                    values.check(file, coordinate, WantedValue::Int32, quotedName(pm::kCenter), &kInGd5Provinces,
                                 where, true);
                }
            }
        }
    }
    checkElements(values, file, object, pm::kNeighbors, "elements that are no integer, skipped", &kInGd5Provinces,
                  where, isIntegerValue);
    checkElements(values, file, object, pm::kCores, "elements that are no text, skipped", &kInGd5Provinces, where,
                  isTextValue);
    if (const Json* units = findMember(object, pm::kUnits); units != nullptr && !units->is_array()) {
        values.add(file, quotedName(pm::kUnits), "not an array, not read", &kInGd5Provinces, where);
    }
}

void checkGd5ProvinceValues(const Json& mapData, const Json& meta, const std::string& mapDataFile,
                            const std::string& metaFile, ValueTally& values) {
    if (mapData.is_object()) {
        for (auto it = mapData.begin(); it != mapData.end(); ++it) {
            checkGd5ProvinceObject(*it, true, mapDataFile, it.key(), values);
        }
    }
    if (const Json* history = objectMember(meta, mm::kProvinces)) {
        for (auto it = history->begin(); it != history->end(); ++it) {
            checkGd5ProvinceObject(*it, false, metaFile, it.key(), values);
        }
    }
}

// Provinces of one id: the World holds them all, but a map written from it
// holds one province per id.
void reportSharedGd5ProvinceIds(const std::vector<Province>& sorted, const std::string& file, Report& report) {
    NameTally shared;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].id != sorted[i - 1].id) continue;
        const std::string label = std::to_string(sorted[i].id);
        if (shared.count(label) == 0) shared.add(label, &kInGd5Provinces);
        shared.add(label, &kInGd5Provinces);
    }
    if (shared.empty()) return;
    addWarning(report, gd5codes::kDuplicate,
               file + ": provinces sharing one id: " + shared.describe() +
                   "; a map written from this one holds one province per id, the last of them");
}

}  // namespace

bool readGd5Map(const std::string& directory, const ConvertSwitches& switches, World& world, Report& report) {
    // Opened once: every file of the map is read below this descriptor, so a
    // link anywhere below the directory is never followed, nor a folder of it
    // swapped for one during the read. The path itself is the caller's.
    const FileDescriptor mapDirectory = openDirectoryByPath(directory);
    if (!mapDirectory.valid()) {
        setLastError(directory + " is not a directory, so it is not a GD5 map");
        return false;
    }
    const int dir = mapDirectory.get();
    // Held for the whole read, so that no write moves files meanwhile. A
    // write killed while it moved its files in left two maps mixed: the old
    // one is read, where its files stand, and nothing is changed.
    StagedRead staged;
    if (std::string error; !staged.begin(dir, directory, gd5StagedNames(), error)) {
        setLastError(error);
        return false;
    }
    const std::optional<std::string> sidecarName = staged.nameFor(kSidecarDirectory);
    if (sidecarName && *sidecarName != kSidecarDirectory) {
        setLastError(directory + " holds a GD5 write that was interrupted while it moved its sidecar into place; "
                                 "the next write of it puts the old map back");
        return false;
    }
    world.origin = kFormatGd5;

    Bytes idMap;
    const std::optional<std::string> idMapName = staged.nameFor(files::kIdMap);
    if (!idMapName || !readGd5FileAt(dir, directory, *idMapName, idMap, report)) {
        setLastError("no id_map.png in " + directory);
        return false;
    }
    if (!decodeIdMapRaster(idMap, world.raster)) {
        setLastError("id_map.png could not be decoded");
        return false;
    }
    idMap = Bytes();

    const std::optional<std::string> mapDataName = staged.nameFor(files::kMapData);
    Json mapData = mapDataName ? readJsonFileAt(dir, directory, *mapDataName, report) : Json();
    // meta.json repeats what map_data.json gives a province one level down,
    // inside "provinces": that level is allowed it.
    const std::optional<std::string> metaName = staged.nameFor(files::kMeta);
    Json meta = metaName ? readJsonFileAt(dir, directory, *metaName, report, kMetaWrapperDepth) : Json();
    world.name = lastPathComponent(directory);
    readGd5Date(meta, world.date);

    std::optional<Json> sidecar;
    if (switches.sidecar && sidecarName) sidecar = readGd5SidecarDocument(dir, directory, report);
    const NameMap sidecarKeys = sidecarNationKeys(sidecar);

    if (const Json* nationData = objectMember(meta, mm::kNationData)) {
        std::unordered_set<std::string> usedKeys;
        Gd5EventLosses eventLosses;
        for (auto it = nationData->begin(); it != nationData->end(); ++it) {
            const std::string& name = it.key();
            std::string key = chooseNationKey(name, sidecarKeys, usedKeys);
            world.nations.push_back(
                readGd5Nation(name, it.value(), std::move(key), switches, world.events, report, eventLosses));
        }
        eventLosses.report(report);
    }
    // The invented nation owns only the invented seas and the World's own
    // unowned ones (GD5 wants an owner): no name maps to it, so a province
    // without an owner before the trip has none after it.
    InventedSea invented = inventedSea(sidecar, sidecarKeys);
    NameMap nameToKey;
    for (const Nation& nation : world.nations) {
        if (!invented.nation || nation.name != *invented.nation) nameToKey[nation.name] = nation.key;
    }
    for (Nation& nation : world.nations) rekeyRelations(nation, nameToKey);
    gd5EventTargetsToKeys(world.events, nameToKey);

    // Checked before the provinces take their values out of the documents.
    ValueTally values;
    checkGd5MetaValues(meta, joinPath(directory, files::kMeta), values);
    checkGd5ProvinceValues(mapData, meta, joinPath(directory, files::kMapData), joinPath(directory, files::kMeta),
                           values);
    std::unordered_map<std::int64_t, std::string> unknownOwners;
    if (mapData.is_object()) {
        const Json* history = objectMember(meta, mm::kProvinces);
        const Json none;
        const JsonMemberIndex overlay(history != nullptr ? *history : none);
        world.provinces.reserve(mapData.size());
        for (auto it = mapData.begin(); it != mapData.end(); ++it) {
            std::string unknownOwner;
            world.provinces.push_back(readGd5Province(it.key(), it.value(), overlay, nameToKey, unknownOwner));
            if (!unknownOwner.empty()) unknownOwners[world.provinces.back().id] = std::move(unknownOwner);
        }
    }
    // Every province is read: what is left of map_data.json and of the
    // provinces' history in meta.json is not used again.
    mapData = Json();
    if (meta.is_object()) {
        if (const auto history = meta.find(mm::kProvinces); history != meta.end()) meta.erase(history);
    }
    sortWorld(world);
    reportSharedGd5ProvinceIds(world.provinces, joinPath(directory, files::kMapData), report);
    values.report(report, gd5codes::kBadValue);

    if (switches.sidecar) {
        keepGd5Leftovers(dir, directory, staged, meta, world, report);
        // What the last write put into the map, to tell the edits made since.
        const Json written = sidecar ? takeWrittenRecord(*sidecar) : Json();
        applyGd5Sidecar(dir, directory, std::move(sidecar), world, report);
        settleGd5Edits(written, meta, world, invented.ids, report);
        meta = Json();
        removeInventedSea(world, invented, report);
        restoreFromSidecarModel(world, report);
        // Used once: kept, it would stay beside the World for its whole life.
        world.restore_model = Json::object();
    }
    if (!switches.sidecar) {
        Bytes history;
        readGd5FileAt(dir, directory, files::kHistory, history, report);
        addUnkeptGd5FilesWarning(meta, history, report);
    }
    warnUnknownOwners(world, unknownOwners, report);

    warnOfOtherMapFiles(directory, report);
    if (std::string error; !staged.finish(error)) {
        setLastError(error);
        return false;
    }
    addInfo(report, gd5codes::kRead,
            "read " + std::to_string(world.provinces.size()) + " provinces and " +
                std::to_string(world.nations.size()) + " nations from " + directory);
    return true;
}

}  // namespace zelvarin
