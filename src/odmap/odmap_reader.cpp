#include "odmap/odmap_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/archive_index.h"
#include "core/json_object.h"
#include "core/json_read.h"
#include "core/map_date.h"
#include "core/name_tally.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/zip_archive.h"
#include "odmap/odmap_carried.h"
#include "odmap/odmap_codes.h"
#include "odmap/odmap_layout.h"
#include "odmap/odmap_member_json.h"
#include "raster/image.h"
#include "raster/color_coding.h"
#include "sidecar/sidecar_document.h"
#include "sidecar/sidecar_storage.h"

namespace zelvarin {

namespace {

using namespace odmap;

// countryId -> nation key, from the "id" members of countries.json; a later
// country with the same id wins.
using CountryKeys = std::map<std::int64_t, std::string>;

// The first nation of each key, as findNation answers, without a scan per
// lookup. The nations must not move while it is in use.
class NationIndex {
public:
    explicit NationIndex(std::vector<Nation>& nations) {
        index_.reserve(nations.size());
        for (Nation& nation : nations) {
            if (!nation.key.empty()) index_.emplace(nation.key, &nation);
        }
    }
    Nation* find(const std::string& key) const {
        const auto it = index_.find(key);
        return it == index_.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<std::string, Nation*> index_;
};

std::string countryKeyFor(const CountryKeys& keys, std::int64_t countryId) {
    const auto it = keys.find(countryId);
    return it == keys.end() ? std::string() : it->second;
}

// What the reader meets inside the members it knows and does not keep (the
// World has no place for it, so no write brings it back): one tally per
// member, named in one warning per member.
struct Unkept {
    NameTally metadata;
    NameTally provinces;
    NameTally population;
    NameTally resources;
    NameTally ports;
    NameTally armies;
    NameTally politicalCompass;
    NameTally minorities;
    NameTally relations;
    NameTally claims;
    NameTally countryCompass;
    NameTally research;
};

constexpr CountNoun kInProvinces{"province", "provinces"};
constexpr CountNoun kInUnits{"unit", "units"};
constexpr CountNoun kInRelations{"relation", "relations"};
constexpr char kNoSuchNation[] = "no nation of this map";
constexpr char kEmptyKey[] = "an empty key names no nation";
constexpr char kNoSuchProvince[] = "no province of this map";

// The members each JSON shape is read or written with; any other member is
// not kept.
constexpr std::array<std::string_view, 6> kMetadataKeys = {kNameKey,       kMetaDescriptionKey, kMetaAuthorKey,
                                                           kMetaMapDateKey, kMetaLicenseKey,    kMetaHasScriptsKey};
constexpr std::array<std::string_view, 5> kProvinceKeys = {kIdKey, kNameKey, kCountryIdKey, kIsoKey, kColorKey};
constexpr std::array<std::string_view, 2> kResourcePairKeys = {kResourceAKey, kResourceBKey};
constexpr std::array<std::string_view, 1> kPortKeys = {kLevelKey};
constexpr std::array<std::string_view, 2> kArmyKeys = {kCountryIdKey, kArmyCountKey};

bool isResourceEntryKey(std::string_view name) {
    return name == kIndustryKey || name == kFortificationKey ||
           std::find(kResourceNames.begin(), kResourceNames.end(), name) != kResourceNames.end();
}

bool isRelationFlag(std::string_view name) {
    return std::any_of(kRelationFlagNames.begin(), kRelationFlagNames.end(),
                       [name](const RelationFlagName& flag) { return name == flag.name; });
}

// Counts each member of `object` (when it is one) that `known` does not name.
template <typename Known>
void tallyUnknownMembers(const Json& object, const Known& known, NameTally& tally, const CountNoun* noun) {
    if (!object.is_object()) return;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& name = it.key();
        if (!known(name)) tally.add(quotedName(name), noun);
    }
}

template <std::size_t N>
auto oneOf(const std::array<std::string_view, N>& names) {
    return [&names](std::string_view name) { return std::find(names.begin(), names.end(), name) != names.end(); };
}

void reportUnkept(const Unkept& unkept, Report& report) {
    const std::pair<const char*, const NameTally*> members[] = {
        {kMetadataMember, &unkept.metadata},
        {kProvincesMember, &unkept.provinces},
        {kPopulationMember, &unkept.population},
        {kResourcesMember, &unkept.resources},
        {kPortsMember, &unkept.ports},
        {kArmiesMember, &unkept.armies},
        {kPoliticalCompassMember, &unkept.politicalCompass},
        {kMinoritiesMember, &unkept.minorities},
        {kRelationsMember, &unkept.relations},
        {kClaimsMember, &unkept.claims},
        {kCountryCompassMember, &unkept.countryCompass},
        {kResearchMember, &unkept.research},
    };
    for (const auto& [member, tally] : members) {
        if (tally->empty()) continue;
        addWarning(report, odcodes::kNotKept,
                   std::string(member) + ": not kept: " + tally->describe() + "; a map written from this one leaves " +
                       (tally->size() == 1 ? "it" : "them") + " out");
    }
}

void readMetadata(const Archive& archive, World& world, Report& report, Unkept& unkept) {
    const Json meta = readArchiveJson(archive, kMetadataMember, report);
    tallyUnknownMembers(meta, oneOf(kMetadataKeys), unkept.metadata, nullptr);
    world.name = jsonStringOr(meta, kNameKey, kDefaultMapName);
    world.description = jsonStringOr(meta, kMetaDescriptionKey, "");
    world.author = jsonStringOr(meta, kMetaAuthorKey, "");
    world.license = jsonStringOr(meta, kMetaLicenseKey, "");
    if (!parseMonthYear(jsonStringOr(meta, kMetaMapDateKey, ""), world.date)) {
        addWarning(report, odcodes::kDate, "metadata.json has no readable map_date; defaulting to January 1 AD");
    }
}

bool readRaster(const Archive& archive, World& world) {
    const ZipEntry* entry = findArchiveEntry(archive, kProvincesPngMember);
    if (entry == nullptr) {
        setLastError("this .odmap has no provinces.png, so it holds no map");
        return false;
    }
    if (!decodeRgbRaster(entry->bytes, world.raster)) {
        setLastError("provinces.png could not be decoded");
        return false;
    }
    return true;
}

struct NationMembers {
    Json countries;
    Json relations;
    Json claims;
    Json countryCompass;
    Json research;
    Json startingPolicies;
};

Nation readNation(const ArchiveIndex& archive, const std::string& memberName, const Json& country,
                  const JsonMemberIndex& compass, const JsonMemberIndex& research, const JsonMemberIndex& policies,
                  CountryKeys& countryKeys, std::uint64_t& flagBytes) {
    Nation nation;
    nation.key = jsonStringOr(country, kIsoKey, memberName);
    nation.name = jsonStringOr(country, kNameKey, nation.key);
    nation.treasury = jsonNumberOr(country, kTreasuryKey, 0);
    parseHexColor(jsonStringOr(country, kColorKey, kDefaultNationColor), nation.color);

    if (const Json* id = findMember(country, kIdKey); id != nullptr && id->is_number_integer()) {
        countryKeys[integerAsInt64(*id)] = nation.key;
    }
    if (const Json* flag = findMember(country, kFlagActualKey); flag != nullptr && flag->is_object()) {
        nation.flag = jsonStringOr(*flag, kFlagImageKey, "");
        if (const ZipEntry* picture = archive.find(nation.flag)) {
            // Every nation gets its own copy of its flag picture, so nations
            // that all name one large member would multiply it: the copies
            // together are held to the bound of the archive's own bytes.
            flagBytes += picture->bytes.size();
            if (flagBytes > kMaxArchiveInflatedBytes) {
                throw std::length_error("the flag pictures of the nations come to more than " +
                                        std::to_string(kMaxArchiveInflatedBytes >> 20) + " MiB");
            }
            nation.flag_bytes = picture->bytes;
        }
    }

    // Walked by member name on purpose: a country that is a string, a number,
    // a flag or a non-empty array cannot be, and the JSON library says so.
    // The names of a parsed object are unique, so they are appended unchecked.
    Json od = Json::object();
    for (auto it = country.begin(); it != country.end(); ++it) {
        if (!isCountryMember(it.key())) appendNewMember(od, it.key(), *it);
    }
    if (const Json* value = compass.find(nation.key)) od[kNationCompassKey] = *value;
    if (const Json* value = research.find(nation.key); value != nullptr && value->is_array()) {
        od[kNationResearchKey] = *value;
    }
    if (const Json* value = policies.find(nation.key)) od[kNationStartingPoliciesKey] = *value;
    if (!od.empty()) nation.extra[kExtraOd] = std::move(od);
    return nation;
}

void readNations(const Archive& archive, const NationMembers& members, World& world, CountryKeys& countryKeys) {
    if (!members.countries.is_object()) return;
    const JsonMemberIndex compass(members.countryCompass);
    const JsonMemberIndex research(members.research);
    const Json* inner = findMember(members.startingPolicies, kStartingPoliciesWrapperKey);
    const Json none;
    const JsonMemberIndex policies(inner != nullptr ? *inner : none);
    const ArchiveIndex pictures(archive);
    world.nations.reserve(members.countries.size());
    std::uint64_t flagBytes = 0;
    for (auto it = members.countries.begin(); it != members.countries.end(); ++it) {
        world.nations.push_back(
            readNation(pictures, it.key(), *it, compass, research, policies, countryKeys, flagBytes));
    }
}

void readRelations(const Json& relations, const NationIndex& nations, NameTally& unkept) {
    if (!relations.is_object()) return;
    for (auto it = relations.begin(); it != relations.end(); ++it) {
        Nation* nation = nations.find(it.key());
        if (nation == nullptr || !it->is_object()) {
            const char* why = nation != nullptr ? "not an object" : it.key().empty() ? kEmptyKey : kNoSuchNation;
            unkept.add(quotedName(it.key()), nullptr, why);
            continue;
        }
        for (auto partner = it->begin(); partner != it->end(); ++partner) {
            RelationFlags flags;
            for (const RelationFlagName& entry : kRelationFlagNames) {
                flags.*entry.flag = readBool(*partner, entry.name, false);
            }
            nation->relations[partner.key()] = flags;
            tallyUnknownMembers(*partner, isRelationFlag, unkept, &kInRelations);
        }
    }
}

// The entries of country_compass.json and research.json that no nation
// takes: those of keys no nation has, and research that is not an array.
void tallyUnkeptNationEntries(const NationMembers& members, const std::vector<Nation>& nations, Unkept& unkept) {
    std::unordered_set<std::string_view> keys;
    keys.reserve(nations.size());
    for (const Nation& nation : nations) keys.insert(nation.key);
    if (members.countryCompass.is_object()) {
        for (auto it = members.countryCompass.begin(); it != members.countryCompass.end(); ++it) {
            if (keys.count(it.key()) == 0) unkept.countryCompass.add(quotedName(it.key()), nullptr, kNoSuchNation);
        }
    }
    if (members.research.is_object()) {
        for (auto it = members.research.begin(); it != members.research.end(); ++it) {
            if (keys.count(it.key()) == 0) {
                unkept.research.add(quotedName(it.key()), nullptr, kNoSuchNation);
            } else if (!it->is_array()) {
                unkept.research.add(quotedName(it.key()), nullptr, "not an array");
            }
        }
    }
}

void readClaims(const Json& claims, const NationIndex& nations, World& world, NameTally& unkept) {
    Json orphans = Json::object();
    if (claims.is_object()) {
        for (auto it = claims.begin(); it != claims.end(); ++it) {
            if (!it->is_array()) {
                unkept.add(quotedName(it.key()), nullptr, "not an array");
                continue;
            }
            if (!std::all_of(it->begin(), it->end(), [](const Json& e) { return e.is_number_integer(); })) {
                unkept.add(quotedName(it.key()), nullptr, "elements that are no integer");
            }
            Nation* nation = nations.find(it.key());
            // The keys of a parsed object are unique, so an orphan list is
            // appended once, with its first id.
            Json orphan = Json::array();
            for (const Json& element : *it) {
                if (!element.is_number_integer()) continue;
                const std::int64_t id = integerAsInt64(element);
                if (nation != nullptr) {
                    nation->claims.push_back(id);
                } else {
                    orphan.push_back(id);
                }
            }
            if (!orphan.empty()) appendNewMember(orphans, it.key(), std::move(orphan));
        }
    }
    if (!orphans.empty()) odSidecarData(world)[kOdOrphanClaims] = std::move(orphans);
}

struct ProvinceMembers {
    // The parsed members belong to the read alone, so a companion value is
    // moved into its province instead of copied, unless another province
    // has the same id and finds the same value.
    bool take = false;
    JsonMemberIndex population;
    JsonMemberIndex resources;
    JsonMemberIndex ports;
    JsonMemberIndex armies;
    JsonMemberIndex politicalCompass;
    JsonMemberIndex minorities;
};

// `found` is a value of a member document readProvinces holds as its own.
Json takeOrCopy(const Json& found, bool take) {
    return take ? std::move(const_cast<Json&>(found)) : found;
}

void readResources(const Json& entry, bool take, Province& province, NameTally& unkept) {
    if (entry.is_object()) {
        tallyUnknownMembers(entry, isResourceEntryKey, unkept, &kInProvinces);
        for (std::string_view resource : kResourceNames) {
            const std::string name(resource);
            const Json* pair = findMember(entry, name.c_str());
            if (pair == nullptr || !pair->is_object()) continue;
            for (auto it = pair->begin(); it != pair->end(); ++it) {
                if (!oneOf(kResourcePairKeys)(it.key())) {
                    unkept.add(quotedName(name) + " member " + quotedName(it.key()), &kInProvinces);
                }
            }
            const double a = jsonNumberOr(*pair, kResourceAKey, 0);
            const double b = jsonNumberOr(*pair, kResourceBKey, 0);
            if (a == 0 && b == 0) continue;
            province.resources[name] = ResourcePair{a, b};
        }
    }
    province.fortification = truncateToInt<std::int32_t>(jsonNumberOr(entry, kFortificationKey, 0));
    if (const Json* industry = findMember(entry, kIndustryKey); industry != nullptr && industry->is_object()) {
        province.industry = truncateToInt<std::int32_t>(jsonNumberOr(*industry, kLevelKey, 0));
        province.extra[kExtraOdIndustry] = takeOrCopy(*industry, take);
    }
}

Json readGarrison(const Json& army, const CountryKeys& countryKeys, NameTally& unkept) {
    Json garrison = Json::array();
    for (const Json& unit : army) {
        const std::int64_t countryId = readInt64(unit, kCountryIdKey, 0);
        const std::int64_t count = readInt64(unit, kArmyCountKey, 0);
        tallyUnknownMembers(unit, oneOf(kArmyKeys), unkept, &kInUnits);
        Json entry = reservedObject(3);  // the three members below
        entry[garrisonMembers::kOwner] = countryKeyFor(countryKeys, countryId);
        entry[garrisonMembers::kCount] = count;
        entry[garrisonMembers::kHealth] = static_cast<double>(count) / 1000.0;
        garrison.push_back(std::move(entry));
    }
    return garrison;
}

// The id falls back to the number the member name starts with, read as
// strtod reads it ("007" is 7, "abc" is 0).
std::int64_t provinceIdOf(const std::string& memberName, const Json& value) {
    const double fromName = std::strtod(memberName.c_str(), nullptr);
    return truncateToInt<std::int64_t>(jsonNumberOr(value, kIdKey, fromName));
}

// Whether no two members of provinces.json read as the same id.
bool provinceIdsUnique(const Json& provinces) {
    std::vector<std::int64_t> ids;
    ids.reserve(provinces.size());
    for (auto it = provinces.begin(); it != provinces.end(); ++it) ids.push_back(provinceIdOf(it.key(), *it));
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

Province readProvince(const std::string& memberName, const Json& value, const ProvinceMembers& members,
                      const CountryKeys& countryKeys, Unkept& unkept) {
    Province province;
    province.id = provinceIdOf(memberName, value);
    province.name = jsonStringOr(value, kNameKey, "");
    province.owner = jsonStringOr(value, kIsoKey, "");
    tallyUnknownMembers(value, oneOf(kProvinceKeys), unkept.provinces, &kInProvinces);

    // Companions are found under the id as read, never under the member name.
    const std::string key = provinceKey(province.id);
    if (const Json* population = members.population.find(key); population != nullptr && population->is_number()) {
        province.population = asInt64(*population);
    }
    if (const Json* resources = members.resources.find(key)) {
        readResources(*resources, members.take, province, unkept.resources);
    }
    if (const Json* port = members.ports.find(key)) {
        province.port_level = truncateToInt<std::int32_t>(jsonNumberOr(*port, kLevelKey, 0));
        tallyUnknownMembers(*port, oneOf(kPortKeys), unkept.ports, &kInProvinces);
    }
    if (const Json* compass = members.politicalCompass.find(key)) {
        province.extra[kExtraOdCompass] = takeOrCopy(*compass, members.take);
    }
    if (const Json* minorities = members.minorities.find(key)) {
        province.extra[kExtraOdMinorities] = takeOrCopy(*minorities, members.take);
    }
    if (const Json* army = members.armies.find(key); army != nullptr && army->is_array()) {
        province.extra[kExtraGarrison] = readGarrison(*army, countryKeys, unkept.armies);
    }
    return province;
}

void readProvinces(const Archive& archive, World& world, Report& report, const CountryKeys& countryKeys,
                   Unkept& unkept) {
    const Json provinces = readArchiveJson(archive, kProvincesMember, report);
    const Json population = readArchiveJson(archive, kPopulationMember, report);
    // Not const: what the provinces take from them is moved out (see ProvinceMembers).
    Json resources = readArchiveJson(archive, kResourcesMember, report);
    const Json ports = readArchiveJson(archive, kPortsMember, report);
    const Json armies = readArchiveJson(archive, kArmiesMember, report);
    Json politicalCompass = readArchiveJson(archive, kPoliticalCompassMember, report);
    Json minorities = readArchiveJson(archive, kMinoritiesMember, report);
    if (provinces.is_object()) {
        const ProvinceMembers members{provinceIdsUnique(provinces), JsonMemberIndex(population),
                                      JsonMemberIndex(resources),   JsonMemberIndex(ports),
                                      JsonMemberIndex(armies),      JsonMemberIndex(politicalCompass),
                                      JsonMemberIndex(minorities)};
        world.provinces.reserve(provinces.size());
        for (auto it = provinces.begin(); it != provinces.end(); ++it) {
            world.provinces.push_back(readProvince(it.key(), *it, members, countryKeys, unkept));
        }
    }

    // Entries under a key no province has are never looked at.
    std::unordered_set<std::string> keys;
    keys.reserve(world.provinces.size());
    for (const Province& province : world.provinces) keys.insert(provinceKey(province.id));
    const std::pair<const Json*, NameTally*> companions[] = {
        {&population, &unkept.population}, {&resources, &unkept.resources},
        {&ports, &unkept.ports},           {&armies, &unkept.armies},
        {&politicalCompass, &unkept.politicalCompass}, {&minorities, &unkept.minorities},
    };
    for (const auto& [companion, tally] : companions) {
        if (!companion->is_object()) continue;
        for (auto it = companion->begin(); it != companion->end(); ++it) {
            if (keys.count(it.key()) == 0) tally->add(quotedName(it.key()), nullptr, kNoSuchProvince);
        }
    }
}

void readShips(const Archive& archive, World& world, Report& report, const CountryKeys& countryKeys) {
    const Json ships = readArchiveJson(archive, kShipsMember, report);
    if (!ships.is_array()) return;
    const Raster& raster = world.raster;
    Json placed = Json::array();
    for (const Json& ship : ships) {
        const double lat = readDouble(ship, kShipLatKey, 0.0);
        const double lon = readDouble(ship, kShipLonKey, 0.0);
        std::int32_t x = 0;
        std::int32_t y = 0;
        lonLatToPixel(raster.width, raster.height, x, y, lon, lat);
        Json copy = ship;
        const std::int64_t countryId = readInt64(ship, kCountryIdKey, 0);
        copy[kShipOwnerKey] = countryKeyFor(countryKeys, countryId);
        copy[kShipProvinceKey] = rasterIdAt(raster.pixels, raster.width, raster.height, x, y);
        placed.push_back(std::move(copy));
    }
    odSidecarData(world)[kOdShips] = std::move(placed);
}

// The member's bytes are let go once its text is taken, so that a script is
// held once. Members of one name make one script, as a map written from the
// World holds them: the last one's text in the first one's place.
void readScripts(Archive& archive, World& world, Report& report) {
    const std::string prefix = kScriptPrefix;
    std::unordered_map<std::string, std::size_t> byName;  // script name -> place, members of that name
    std::vector<std::size_t> members;
    for (ZipEntry& entry : archive) {
        if (entry.is_dir || !startsWith(entry.name, prefix)) continue;
        std::string name = entry.name.substr(prefix.size());
        const auto [found, added] = byName.try_emplace(name, world.scripts.size());
        Script* script = nullptr;
        if (added) {
            world.scripts.emplace_back();
            members.push_back(0);
            script = &world.scripts.back();
            script->name = std::move(name);
        } else {
            script = &world.scripts[found->second];
        }
        ++members[found->second];
        script->text = bytesToString(entry.bytes);
        Bytes().swap(entry.bytes);
        script->entrypoint = script->text.find(kEntryScriptMarker) != std::string::npos;
    }
    for (std::size_t i = 0; i < world.scripts.size(); ++i) {
        if (members[i] < 2) continue;
        addWarning(report, odcodes::kDuplicate,
                   prefix + world.scripts[i].name + ": the archive holds " + std::to_string(members[i]) +
                       " members of this name; the last one is read as the entry script, and a map written "
                       "from this one holds it once");
    }
}

// Some Windows tools write "\" between the folders of a member's name. The
// names of the archive are taken as they are stored, so an entry script or
// the sidecar stored so is not found where it is looked for: each is named.
void warnBackslashNames(const Archive& archive, bool sidecar, Report& report) {
    for (const ZipEntry& entry : archive) {
        if (entry.is_dir || entry.name.find('\\') == std::string::npos) continue;
        std::string slashed = entry.name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        const char* what = nullptr;
        if (startsWith(slashed, kScriptPrefix)) {
            what = "it is not read as an entry script";
        } else if (sidecar && startsWith(slashed, kSidecarArchivePrefix)) {
            what = "it is not read as part of the sidecar, so what it carries is not restored";
        }
        if (what == nullptr) continue;
        addWarning(report, odcodes::kBackslash,
                   entry.name + ": a member name with \"\\\" between its folders, which this library does not "
                                "take for \"/\": " + what);
    }
}

}  // namespace

bool readOdmap(const std::string& path, const ConvertSwitches& switches, World& world, Report& report) {
    const FileDescriptor fd = openArchiveFile(path);
    return readOdmap(fd.get(), path, switches, world, report);
}

bool readOdmap(int fd, const std::string& path, const ConvertSwitches& switches, World& world, Report& report) {
    Archive archive;
    std::string error;
    if (!readZipArchive(fd, path, archive, error)) {
        setLastError(error);
        return false;
    }
    world.origin = kFormatOdmap;
    Unkept unkept;
    readMetadata(archive, world, report, unkept);
    if (!readRaster(archive, world)) return false;

    NationMembers nationMembers;
    nationMembers.countries = readArchiveJson(archive, kCountriesMember, report);
    nationMembers.relations = readArchiveJson(archive, kRelationsMember, report);
    nationMembers.claims = readArchiveJson(archive, kClaimsMember, report);
    nationMembers.countryCompass = readArchiveJson(archive, kCountryCompassMember, report);
    nationMembers.research = readArchiveJson(archive, kResearchMember, report);
    nationMembers.startingPolicies = readArchiveJson(archive, kStartingPoliciesMember, report);

    CountryKeys countryKeys;
    readNations(archive, nationMembers, world, countryKeys);
    {
        const NationIndex nations(world.nations);
        readRelations(nationMembers.relations, nations, unkept.relations);
        readClaims(nationMembers.claims, nations, world, unkept.claims);
    }
    tallyUnkeptNationEntries(nationMembers, world.nations, unkept);
    readProvinces(archive, world, report, countryKeys, unkept);

    std::sort(world.provinces.begin(), world.provinces.end(),
              [](const Province& a, const Province& b) { return a.id < b.id; });
    std::sort(world.nations.begin(), world.nations.end(),
              [](const Nation& a, const Nation& b) { return a.key < b.key; });

    readShips(archive, world, report, countryKeys);
    warnBackslashNames(archive, switches.sidecar, report);
    readScripts(archive, world, report);
    reportUnkept(unkept, report);
    if (switches.sidecar) readOdmapCarriedData(archive, world, report);

    addInfo(report, odcodes::kRead,
            "read " + std::to_string(world.provinces.size()) + " provinces and " +
                std::to_string(world.nations.size()) + " nations from " + path);
    return true;
}

}  // namespace zelvarin
