#include "odmap/odmap_writer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/archive_index.h"
#include "core/json_object.h"
#include "core/json_print.h"
#include "core/json_read.h"
#include "core/map_date.h"
#include "core/numbers.h"
#include "core/text.h"
#include "odmap/member_order.h"
#include "odmap/odmap_carried.h"
#include "odmap/odmap_codes.h"
#include "odmap/odmap_layout.h"
#include "odmap/odmap_written.h"
#include "odmap/odmap_uncarried.h"
#include "raster/color_coding.h"
#include "raster/gap_fill.h"
#include "raster/image.h"
#include "sidecar/sidecar_document.h"
#include "sidecar/sidecar_storage.h"
#include "translate/research.h"

namespace zelvarin {

namespace {

using namespace odmap;

// Gaps farther than this from every province stay unpainted.
constexpr std::int32_t kGapFillRings = 8;

const Json* findObject(const Json& value, const char* key) {
    const Json* member = findMember(value, key);
    return member != nullptr && member->is_object() ? member : nullptr;
}

// A member of World.sidecar "od", when that is an object.
const Json* odCarried(const World& world, const char* key) {
    const Json* od = findObject(world.sidecar, kSidecarOd);
    return od != nullptr ? findMember(*od, key) : nullptr;
}

// The archive as it is built: a name is stored once, a later store replaces
// the bytes in place (what putArchiveBytes does), found through an index.
// A name that is unsafe (it would climb out of the folder the archive is
// unpacked into, name a drive or a folder, hold a zero byte or not fit a
// zip) can only come from a hostile or damaged source map: it is left out,
// and the Report says so, once per name.
class MemberStore {
public:
    explicit MemberStore(Report& report) : report_(report) {}

    // Whether a member of this name may be written; warns when not.
    bool accepts(const std::string& name) {
        const std::string_view reason = unsafeMemberNameReason(name);
        if (reason.empty()) return true;
        leftOut(name, std::string(reason));
        return false;
    }
    void leftOut(const std::string& name, const std::string& reason) {
        if (!warned_.insert(name).second) return;
        addWarning(report_, odcodes::kLeftOut, leftOutMessage("member", RefusedName{name, reason}));
    }
    void leftOut(const std::vector<RefusedName>& names) {
        for (const RefusedName& refused : names) leftOut(refused.name, refused.reason);
    }

    void put(const std::string& name, Bytes bytes) {
        if (accepts(name)) index_.put(archive_, name, std::move(bytes));
    }
    void putText(const std::string& name, const std::string& text) { put(name, Bytes(text.begin(), text.end())); }
    // Compact JSON; a text that is not UTF-8 raises the library's error 316.
    void putJson(const std::string& name, const Json& value) { put(name, printJson(value, kCompactJson)); }
    bool has(const std::string& name) const { return index_.find(name) != nullptr; }
    Archive take() { return std::move(archive_); }

private:
    Report& report_;
    Archive archive_;
    ArchiveIndex index_{archive_};
    std::unordered_set<std::string> warned_;
};

// The Open Doctrines number of every nation. A number the nation carried
// from its source stays unless an earlier nation took it; every other
// nation gets the smallest number still free, counting from 1.
class CountryIds {
public:
    explicit CountryIds(const std::vector<Nation>& nations) {
        std::set<std::int64_t> taken;
        for (const Nation& nation : nations) {
            const Json* od = findObject(nation.extra, kExtraOd);
            const Json* id = od != nullptr ? findMember(*od, kIdKey) : nullptr;
            if (id == nullptr || !id->is_number_integer()) continue;
            const std::int64_t value = integerAsInt64(*id);
            if (taken.insert(value).second) ids_[nation.key] = value;
        }
        // Every number below the candidate is taken, so it never needs to
        // start again from 1.
        std::int64_t candidate = 1;
        for (const Nation& nation : nations) {
            if (ids_.count(nation.key) != 0) continue;
            while (taken.count(candidate) != 0) ++candidate;
            taken.insert(candidate);
            ids_[nation.key] = candidate;
        }
    }
    bool has(const std::string& key) const { return ids_.count(key) != 0; }
    // 0 for a key no nation has.
    std::int64_t of(const std::string& key) const {
        const auto it = ids_.find(key);
        return it == ids_.end() ? 0 : it->second;
    }

private:
    std::map<std::string, std::int64_t> ids_;
};

// A unit count from a health (1.0 = a full unit of 1000), rounded half away
// from zero; a health too large for any count clamps, a NaN counts nothing.
std::int64_t countFromHealth(double health) { return roundToInt64(health * 1000.0); }

// The per-nation and per-province members, built while the World is walked.
struct Members {
    JsonObjectBuilder countries;
    JsonObjectBuilder relations;
    JsonObjectBuilder claims;
    JsonObjectBuilder countryCompass;
    JsonObjectBuilder startingPolicies;
    JsonObjectBuilder research;
    JsonObjectBuilder provinces;
    JsonObjectBuilder population;
    JsonObjectBuilder resources;
    JsonObjectBuilder ports;
    JsonObjectBuilder armies;
    JsonObjectBuilder politicalCompass;
    JsonObjectBuilder minorities;
    Json ships = Json::array();
};

Json imageMember(const std::string& path) {
    Json image = Json::object();
    image[kFlagImageKey] = path;
    return image;
}

// The research nodes derived from the nation's GD5 research, or null when
// the nation carries Open Doctrines research of its own, the World has no
// tech tree or nothing translates.
Json derivedResearch(const Nation& nation, const Json& techTree) {
    const Json* od = findObject(nation.extra, kExtraOd);
    const Json* carried = od != nullptr ? findMember(*od, kNationResearchKey) : nullptr;
    if (carried != nullptr && carried->is_array() && !carried->empty()) return nullptr;
    if (techTree.empty()) return nullptr;
    const Json* gd5 = findObject(nation.extra, kExtraGd5);
    const Json* levels = gd5 != nullptr ? findObject(*gd5, kGd5ResearchMember) : nullptr;
    if (levels == nullptr) return nullptr;
    const std::vector<std::string> nodes = odResearchFromGd5(*levels, techTree);
    if (nodes.empty()) return nullptr;
    return Json(nodes);
}

// Whether a kept {"image": path} may stay in countries.json: not when the
// path is one the archive leaves out.
bool acceptsFlagImage(const Json& value, MemberStore& store) {
    const Json* image = findMember(value, kFlagImageKey);
    return image == nullptr || !image->is_string() || store.accepts(image->get_ref<const std::string&>());
}

void addNation(const World& world, const Nation& nation, const CountryIds& ids, const Json& techTree,
               Members& members, MemberStore& store) {
    const std::int64_t countryId = ids.of(nation.key);
    Json entry = Json::object();
    entry[kIdKey] = countryId;
    entry[kIsoKey] = nation.key;
    entry[kNameKey] = nation.name;
    entry[kColorKey] = formatHexColor(nation.color);
    // countries.json names no flag that the archive leaves out.
    std::string flagPath = nationFlagPath(nation);
    if (!flagPath.empty() && !store.accepts(flagPath)) flagPath.clear();
    if (!flagPath.empty()) {
        entry[kFlagActualKey] = imageMember(flagPath);
        entry[kFlagCensoredKey] = imageMember(flagPath);
        // A flag kept as a blob comes back with the kept members instead.
        if (!nation.flag_bytes.empty() && world.sidecar_blobs.count(kOdBlobPrefix + flagPath) == 0) {
            store.put(flagPath, nation.flag_bytes);
        }
    }
    entry[kTreasuryKey] = nation.treasury;

    Json research = derivedResearch(nation, techTree);
    if (!research.is_null()) members.research[nation.key] = std::move(research);

    if (const Json* od = findObject(nation.extra, kExtraOd)) {
        JsonObjectBuilder fields(entry);
        for (auto it = od->begin(); it != od->end(); ++it) {
            const std::string& name = it.key();
            if (name == kNationCompassKey) {
                members.countryCompass[nation.key] = *it;
            } else if (name == kNationStartingPoliciesKey) {
                members.startingPolicies[nation.key] = *it;
            } else if (name == kNationResearchKey) {
                members.research[nation.key] = *it;
            } else if ((name == kFlagActualKey || name == kFlagCensoredKey) && !acceptsFlagImage(*it, store)) {
                // A kept flag reference to a member that is never written.
            } else {
                fields[name] = *it;
            }
        }
    }
    members.countries[std::to_string(countryId)] = std::move(entry);

    Json partners = Json::object();
    for (const auto& [partner, flags] : nation.relations) {
        Json set = Json::object();
        for (const RelationFlagName& flag : kRelationFlagNames) {
            if (flags.*flag.flag) set[flag.name] = true;
        }
        if (!set.empty()) appendNewMember(partners, partner, std::move(set));  // map keys are unique
    }
    if (!partners.empty()) members.relations[nation.key] = std::move(partners);
}

// Raises the library's errors for a garrison entry that is not an object or
// has an owner, count or (when consulted) health of the wrong kind.
Json armyOf(const Json& garrison, const CountryIds& ids) {
    Json army = Json::array();
    for (const Json& unit : garrison) {
        const std::string owner = readString(unit, garrisonMembers::kOwner, "");
        std::int64_t count = readInt64(unit, garrisonMembers::kCount, 0);
        if (count == 0 && unit.contains(garrisonMembers::kHealth)) {
            count = countFromHealth(readDouble(unit, garrisonMembers::kHealth, 0));
        }
        Json element = Json::object();
        element[kCountryIdKey] = ids.of(owner);
        element[kArmyCountKey] = count;
        army.push_back(std::move(element));
    }
    return army;
}

Json resourcesOf(const Province& province) {
    Json entry = Json::object();
    for (std::string_view resource : kResourceNames) {
        const std::string name(resource);
        const auto found = province.resources.find(name);
        Json pair = Json::object();
        pair[kResourceAKey] = found != province.resources.end() ? found->second.a : 0.0;
        pair[kResourceBKey] = found != province.resources.end() ? found->second.b : 0.0;
        entry[name] = std::move(pair);
    }
    const Json* industry = findMember(province.extra, kExtraOdIndustry);
    entry[kIndustryKey] = industry != nullptr ? *industry : defaultIndustryObject(province.industry);
    entry[kFortificationKey] = province.fortification;
    return entry;
}

void addProvince(const Province& province, const CountryIds& ids, Members& members, std::set<std::uint32_t>& sea) {
    const std::string key = provinceKey(province.id);
    Json entry = Json::object();
    entry[kIdKey] = province.id;
    entry[kNameKey] = province.name;
    entry[kCountryIdKey] = ids.of(province.owner);
    entry[kIsoKey] = province.owner;
    entry[kColorKey] = formatHexColor(static_cast<std::uint32_t>(province.id));
    members.provinces[key] = std::move(entry);
    members.population[key] = province.population;
    members.resources[key] = resourcesOf(province);
    if (province.port_level != 0) {
        Json port = Json::object();
        port[kLevelKey] = province.port_level;
        members.ports[key] = std::move(port);
    }
    if (const Json* compass = findMember(province.extra, kExtraOdCompass)) members.politicalCompass[key] = *compass;
    if (const Json* minorities = findMember(province.extra, kExtraOdMinorities)) members.minorities[key] = *minorities;
    if (const Json* garrison = findMember(province.extra, kExtraGarrison);
        garrison != nullptr && garrison->is_array() && !garrison->empty()) {
        members.armies[key] = armyOf(*garrison, ids);
    }
    if (province.is_sea) sea.insert(static_cast<std::uint32_t>(province.id));
}

// The kept ships without the owner and province the reader added, numbered
// for the nations of this map. Raises the library's errors for a ship that
// is not an object (307) or whose owner is not a text (302).
void addShips(const World& world, const CountryIds& ids, Json& ships) {
    const Json* kept = odCarried(world, kOdShips);
    if (kept == nullptr || !kept->is_array()) return;
    for (const Json& ship : *kept) {
        Json out = ship;
        out.erase(std::string(kShipOwnerKey));
        out.erase(std::string(kShipProvinceKey));
        const std::string owner = readString(ship, kShipOwnerKey, "");
        if (ids.has(owner)) out[kCountryIdKey] = ids.of(owner);
        ships.push_back(std::move(out));
    }
}

// Claims of keys that are no nation of the map, as the reader kept them.
// Walked by member name on purpose: a value that is a text, a number, a flag
// or a non-empty array cannot be, and the JSON library says so (207).
void addOrphanClaims(const World& world, JsonObjectBuilder& claims) {
    const Json* orphans = odCarried(world, kOdOrphanClaims);
    if (orphans == nullptr) return;
    for (auto it = orphans->begin(); it != orphans->end(); ++it) {
        if (!claims.contains(it.key())) claims[it.key()] = *it;
    }
}

const Json& techTreeOf(const World& world) {
    static const Json kNone = Json::object();
    const Json* gd5 = findObject(world.sidecar, kSidecarGd5);
    const Json* tree = gd5 != nullptr ? findObject(*gd5, kGd5TechTree) : nullptr;
    return tree != nullptr ? *tree : kNone;
}

// Closes the unpainted gaps when the water is already divided into sea
// provinces (Open Doctrines reads every unpainted pixel as open water),
// hands the mask of what was filled to the sidecar and reports it. Returns
// the pixels to paint: `filled` when it was used, the World's own otherwise.
const std::vector<std::uint32_t>& fillGapsAndRecordMask(const World& world, std::vector<std::uint32_t>& filled,
                                                        std::map<std::string, Bytes>& extraBlobs, Report& report) {
    const Raster& raster = world.raster;
    if (!hasEnoughSea(raster.pixels, world.provinces)) return raster.pixels;
    Bytes mask;
    filled = fillRasterGaps(raster.pixels, raster.width, raster.height, true, &mask, kGapFillRings);
    const std::size_t gaps = static_cast<std::size_t>(std::count_if(mask.begin(), mask.end(), [](std::uint8_t b) { return b != 0; }));
    if (gaps == 0) return raster.pixels;
    extraBlobs[kGapMaskBlob] = encodeGreyPng(mask, raster.width, raster.height);
    addInfo(report, odcodes::kFilled,
            "filled " + std::to_string(gaps) +
                " unpainted pixels from their nearest province, because Open Doctrines reads an unpainted pixel as "
                "open water");
    return filled;
}

Json metadataOf(const World& world) {
    Json meta = Json::object();
    meta[kNameKey] = world.name;
    meta[kMetaDescriptionKey] = world.description;
    meta[kMetaAuthorKey] = world.author;
    meta[kMetaMapDateKey] = formatMonthYear(world.date);
    meta[kMetaLicenseKey] = world.license;
    meta[kMetaHasScriptsKey] = !world.scripts.empty();
    return meta;
}

// map_date holds a month name and a year other than 0 (GD5 has a year 0 and
// a thirteenth month once read); a date beyond that is written as the text
// formatMonthYear gives, which reads back as another date.
void addDateWarning(const MapDate& date, bool sidecar, Report& report) {
    if (monthYearHolds(date)) return;
    const std::string text = formatMonthYear(date);
    MapDate parsed;
    addWarning(report, odcodes::kDate,
               "the map date (year " + std::to_string(date.year) + ", month " + std::to_string(date.month) +
                   ") cannot be written as an Open Doctrines map_date; metadata.json says \"" + text + "\"" +
                   (parseMonthYear(text, parsed) ? "" : ", which does not read as a date") +
                   (sidecar ? ", and the sidecar carries the date back"
                            : ", and with the sidecar switch off the date is lost"));
}

// Members the source archive carried that the World does not model, under
// names the writer has not used. Returns those of them that the reader
// takes back from the archive as they were (a kept JSON value under a
// ".json" name, bytes that are no JSON document under any name), which the
// sidecar then need not hold a second time.
HeldByArchive addKeptMembers(const World& world, MemberStore& store) {
    HeldByArchive held;
    if (const Json* files = odCarried(world, kOdFiles); files != nullptr && files->is_object()) {
        for (auto it = files->begin(); it != files->end(); ++it) {
            const std::string& name = it.key();
            if (store.has(name)) continue;
            store.putJson(name, *it);
            if (store.has(name) && endsWith(name, ".json") && isKeptMemberName(name)) held.files.insert(name);
        }
    }
    const std::string prefix = kOdBlobPrefix;
    for (auto it = world.sidecar_blobs.lower_bound(prefix); it != world.sidecar_blobs.end(); ++it) {
        if (!startsWith(it->first, prefix)) break;
        const std::string member = it->first.substr(prefix.size());
        if (store.has(member)) continue;
        store.put(member, it->second);
        Json parsed;
        if (store.has(member) && isKeptMemberName(member) && !parseKeptJson(member, it->second, parsed)) {
            held.blobs.insert(it->first);
        }
    }
    return held;
}

// What the reader counts against its bound: the bytes of every file
// member once inflated.
std::uint64_t inflatedBytes(const Archive& archive) {
    std::uint64_t total = 0;
    for (const ZipEntry& entry : archive) {
        if (!entry.is_dir) total += entry.bytes.size();
    }
    return total;
}

void addTreasuryWarning(const World& world, Report& report) {
    if (world.nations.empty()) return;
    const std::size_t total = world.nations.size();
    const std::size_t funded = static_cast<std::size_t>(
        std::count_if(world.nations.begin(), world.nations.end(), [](const Nation& n) { return n.treasury > 0; }));
    if (20 * funded >= total) return;
    addWarning(report, odcodes::kTreasury,
               "almost no nation on this map has a treasury (" + std::to_string(funded) + " of " +
                   std::to_string(total) +
                   "). GD5 starts its nations with an empty stockpile and Open Doctrines expects a starting "
                   "endowment, so the map will load and play but every country goes bankrupt on the first turn. "
                   "Set starting treasuries in Open Doctrines' map editor, or in countries.json.");
}

}  // namespace

Archive buildOdmapArchive(const World& world, const ConvertSwitches& switches, Report& report) {
    const Json& techTree = techTreeOf(world);
    const CountryIds ids(world.nations);
    MemberStore store(report);
    Members members;

    for (const Nation& nation : world.nations) addNation(world, nation, ids, techTree, members, store);
    for (const Nation& nation : world.nations) {
        if (!nation.claims.empty()) members.claims[nation.key] = Json(nation.claims);
    }
    addOrphanClaims(world, members.claims);
    std::set<std::uint32_t> sea;
    for (const Province& province : world.provinces) addProvince(province, ids, members, sea);
    addShips(world, ids, members.ships);

    std::vector<std::uint32_t> filled;
    std::map<std::string, Bytes> extraBlobs;
    const std::vector<std::uint32_t>& pixels = fillGapsAndRecordMask(world, filled, extraBlobs, report);
    const std::int32_t width = world.raster.width;
    const std::int32_t height = world.raster.height;
    {
        // One buffer for both pictures, drawn and encoded one after the other.
        Bytes rgb;
        rgbRowsFromRaster(pixels, width, height, rgb);
        store.put(kProvincesPngMember, encodeRgbPng(rgb, width, height));
        landSeaRowsFromRaster(pixels, width, height, sea, rgb);
        store.put(kLandSeaPngMember, encodeRgbPng(rgb, width, height));
    }

    store.putJson(kMetadataMember, metadataOf(world));
    addDateWarning(world.date, switches.sidecar != 0, report);
    store.putJson(kProvincesMember, members.provinces.take());
    store.putJson(kCountriesMember, members.countries.take());
    store.putJson(kPopulationMember, members.population.take());
    store.putJson(kResourcesMember, members.resources.take());
    store.putJson(kPortsMember, members.ports.take());
    store.putJson(kArmiesMember, members.armies.take());
    store.putJson(kShipsMember, members.ships);
    store.putJson(kRelationsMember, members.relations.take());
    store.putJson(kClaimsMember, members.claims.take());
    store.putJson(kPoliticalCompassMember, members.politicalCompass.take());
    store.putJson(kCountryCompassMember, members.countryCompass.take());
    store.putJson(kMinoritiesMember, members.minorities.take());
    if (!members.research.empty()) {
        const std::size_t nations = members.research.size();
        store.putJson(kResearchMember, members.research.take());
        addInfo(report, odcodes::kResearch,
                "wrote research.json for " + std::to_string(nations) +
                    " nation(s). Open Doctrines does not read this file yet -- see docs/research.md for the fifteen "
                    "lines in Game_Loading that would make it take effect.");
    }
    if (!members.startingPolicies.empty()) {
        Json wrapper = Json::object();
        wrapper[kStartingPoliciesWrapperKey] = members.startingPolicies.take();
        store.putJson(kStartingPoliciesMember, wrapper);
    }
    for (const Script& script : world.scripts) store.putText(kScriptPrefix + script.name, script.text);
    const HeldByArchive held = addKeptMembers(world, store);

    Archive archive = store.take();
    if (switches.sidecar) {
        // What the archive holds for the values the sidecar also carries, so
        // that a reader can tell an edit made in Open Doctrines.
        const Json written = odmapWrittenRecord(world, archive);
        store.leftOut(writeOdmapSidecar(archive, world, extraBlobs, held, &written));
    }
    if (!switches.sidecar) addOdmapUncarriedWarnings(world, switches, report);
    if (const Json* order = odCarried(world, kOdZipOrder)) store.leftOut(restoreMemberOrder(archive, *order));
    return archive;
}

bool writeOdmap(const std::string& path, const World& world, const ConvertSwitches& switches, Report& report) {
    const Archive archive = buildOdmapArchive(world, switches, report);
    // An archive the reader would refuse is not written at all. How much
    // the reader takes depends on what the archive takes on disk: one whose
    // members hold more than any archive may is refused at once, before
    // they are deflated; one that holds more than every archive may is
    // looked at once it is complete, before it replaces `path`.
    const std::uint64_t inflated = inflatedBytes(archive);
    const auto refusal = [&](std::uint64_t onDisk) {
        return "the members of the map would hold " + std::to_string(inflated) + " bytes once inflated, more than " +
               archiveInflatedBoundText(onDisk) + ", so nothing was written to " + path;
    };
    if (inflated > kMaxLargeArchiveInflatedBytes) {
        setLastError(refusal(~std::uint64_t{0}));
        return false;
    }
    std::function<std::string(std::uint64_t)> refuse;
    if (inflated > kMaxArchiveInflatedBytes) {
        refuse = [&](std::uint64_t onDisk) {
            return inflated > archiveInflatedBound(onDisk) ? refusal(onDisk) : std::string();
        };
    }
    std::string error;
    if (!writeZipArchive(path, archive, error, refuse)) {
        setLastError(error);
        return false;
    }
    addTreasuryWarning(world, report);
    addInfo(report, odcodes::kWrite, "wrote " + std::to_string(world.provinces.size()) + " provinces to " + path);
    if (switches.strict && report.worst > 0) {
        setLastError("strict mode: the translation produced warnings");
        return false;
    }
    return true;
}

}  // namespace zelvarin
