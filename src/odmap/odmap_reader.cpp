/*
 * Reads an .odmap zip archive into a World, tallying whatever it cannot keep or take as it stands
 * and reporting it as warnings at the end. readOdmap fixes the order: metadata, then the
 * provinces.png raster, then countries with their relations, claims, compass, research and
 * starting policies, then provinces with their companion members, then ships and scripts.
 * readNations fills the countryId-to-key map and the RenamedCountries record, and readProvinces
 * and readShips depend on both. Unknown members and entries go into one NameTally per member
 * document. Values of the wrong kind or range go into one ValueTally, which is checked before the
 * values are read, because reading may move them out.
 */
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
#include "core/nation_codes.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/value_tally.h"
#include "core/zip_archive.h"
#include "odmap/odmap_carried.h"
#include "odmap/odmap_codes.h"
#include "odmap/odmap_layout.h"
#include "odmap/odmap_member_json.h"
#include "odmap/odmap_uncarried.h"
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
    // emplace never replaces, so when two nations share a key the first one keeps the slot.
    // Nations with an empty key are never indexed, so find("") answers nullptr.
    explicit NationIndex(std::vector<Nation>& nations) {
        index_.reserve(nations.size());
        for (Nation& nation : nations) {
            if (!nation.key.empty()) index_.emplace(nation.key, &nation);
        }
    }
    // Returns nullptr for a key that no indexed nation has.
    Nation* find(const std::string& key) const {
        const auto it = index_.find(key);
        return it == index_.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<std::string, Nation*> index_;
};

// Gives an empty string for an id that countries.json never named with an integer "id". Garrison
// units and ships then carry that empty owner.
std::string countryKeyFor(const CountryKeys& keys, std::int64_t countryId) {
    const auto it = keys.find(countryId);
    return it == keys.end() ? std::string() : it->second;
}

// What the reader meets inside the members it knows and does not keep (the
// World has no place for it, so no write brings it back): one tally per
// member, named in one warning per member.
struct Unkept {
    // Each tally below collects quoted names, with counts, for the member document of the same
    // name in reportUnkept. These are members outside the known set of a shape, or entries under a
    // key that no nation or province has.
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
    // Values of the kinds or ranges the fields cannot take as they stand.
    ValueTally values;
};

// Passed to tallies so a count names the kind of entry it was found in, as one or many.
constexpr CountNoun kInProvinces{"province", "provinces"};
constexpr CountNoun kInUnits{"unit", "units"};
constexpr CountNoun kInRelations{"relation", "relations"};
// The reasons attached to an unkept entry. They are chosen in readRelations, readClaims,
// tallyUnkeptNationEntries and readProvinces.
constexpr char kNoSuchNation[] = "no nation of this map";
constexpr char kEmptyKey[] = "an empty key names no nation";
constexpr char kNoSuchProvince[] = "no province of this map";

// The members each JSON shape is read or written with; any other member is
// not kept.
constexpr std::array<std::string_view, 6> kMetadataKeys = {kNameKey,       kMetaDescriptionKey, kMetaAuthorKey,
                                                           kMetaMapDateKey, kMetaLicenseKey,    kMetaHasScriptsKey};
// Members a province entry may carry without being tallied. country_id is used by
// RenamedCountries::ownProvince rather than by readProvince.
constexpr std::array<std::string_view, 5> kProvinceKeys = {kIdKey, kNameKey, kCountryIdKey, kIsoKey, kColorKey};
constexpr std::array<std::string_view, 2> kResourcePairKeys = {kResourceAKey, kResourceBKey};
constexpr std::array<std::string_view, 1> kPortKeys = {kLevelKey};
constexpr std::array<std::string_view, 2> kArmyKeys = {kCountryIdKey, kArmyCountKey};

// The members a resources.json entry may hold at its top level: industry, fortification and each
// name of kResourceNames. Any other member is tallied by readResources.
bool isResourceEntryKey(std::string_view name) {
    return name == kIndustryKey || name == kFortificationKey ||
           std::find(kResourceNames.begin(), kResourceNames.end(), name) != kResourceNames.end();
}

// True for a member of a relation partner that names one of kRelationFlagNames. Any other member
// is tallied as unkept.
bool isRelationFlag(std::string_view name) {
    return std::any_of(kRelationFlagNames.begin(), kRelationFlagNames.end(),
                       [name](const RelationFlagName& flag) { return name == flag.name; });
}

// Counts each member of `object` (when it is one) that `known` does not name.
template <typename Known>
void tallyUnknownMembers(const Json& object, const Known& known, NameTally& tally, const CountNoun* noun) {
    // A value that is not an object, such as an array, a number or null, contributes nothing to
    // the tally.
    if (!object.is_object()) return;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& name = it.key();
        if (!known(name)) tally.add(quotedName(name), noun);
    }
}

// The lambda holds `names` by reference, so the array must outlive it. Every caller passes one of
// the namespace-scope constexpr arrays.
template <std::size_t N>
auto oneOf(const std::array<std::string_view, N>& names) {
    return [&names](std::string_view name) { return std::find(names.begin(), names.end(), name) != names.end(); };
}

constexpr CountNoun kInNations{"nation", "nations"};
constexpr CountNoun kInShips{"ship", "ships"};
constexpr char kOfNoCountry[] = "of no country, read as no owner";

// A countryId that names no country; 0 is how a map says "no owner".
bool namesNoCountry(const Json* id, const CountryKeys& countryKeys) {
    // A missing or non-numeric id is not flagged here, because its kind is reported by the
    // checkMember calls. Example: id 0 gives false, because 0 means no owner; id 7 with no country
    // 7 gives true.
    if (id == nullptr || !id->is_number()) return false;
    const std::int64_t value = asInt64(*id);
    return value != 0 && countryKeys.count(value) == 0;
}

// A member file that holds another kind of value than its readers take.
void checkMemberKind(const char* file, const Json& document, WantedValue wanted, ValueTally& values) {
    // A null document is not checked, so nothing is reported for it here.
    if (!document.is_null()) values.check(file, document, wanted, "the member", nullptr, {});
}

// map_date "Month Year": a year beyond 32 bits is held at the limit.
bool mapDateYearBeyondRange(const std::string& text) {
    // "March 1939" splits into "March" and "1939". A year of 99999999999 lies above the int32
    // maximum, so the result is true. A text with no second piece, or a year that strtoll cannot
    // read (read as 0), gives false.
    const std::vector<std::string> pieces = splitString(trim(text), ' ');
    if (pieces.size() < 2) return false;
    const long long year = std::strtoll(pieces[1].c_str(), nullptr, 10);
    return year < std::numeric_limits<std::int32_t>::min() || year > std::numeric_limits<std::int32_t>::max();
}

void checkMetadataValues(const Json& meta, ValueTally& values) {
    checkMemberKind(kMetadataMember, meta, WantedValue::Object, values);
    for (const char* key : {kNameKey, kMetaDescriptionKey, kMetaAuthorKey, kMetaLicenseKey, kMetaMapDateKey}) {
        values.checkMember(kMetadataMember, meta, key, WantedValue::Text, nullptr, {});
    }
    // Only a string map_date can carry a year. Other kinds are already reported by the text check
    // above.
    const Json* date = findMemberOfKind(meta, kMetaMapDateKey, Json::value_t::string);
    if (date != nullptr && mapDateYearBeyondRange(date->get_ref<const std::string&>())) {
        values.add(kMetadataMember, quotedName(kMetaMapDateKey), "with a year beyond 32 bits, held at the limit",
                   nullptr, {});
    }
}

void checkCountryValues(const Json& countries, ValueTally& values) {
    checkMemberKind(kCountriesMember, countries, WantedValue::Object, values);
    if (!countries.is_object()) return;
    for (auto it = countries.begin(); it != countries.end(); ++it) {
        const Json& country = *it;
        const std::string& where = it.key();
        // A null country is reported because readNation reads it with every default. Other
        // non-object kinds are passed over here without a report.
        if (!country.is_object()) {
            if (country.is_null()) values.add(kCountriesMember, "an entry", "null, read as a country of defaults",
                                              &kInNations, where);
            continue;
        }
        values.checkMember(kCountriesMember, country, kIsoKey, WantedValue::Text, &kInNations, where);
        values.checkMember(kCountriesMember, country, kNameKey, WantedValue::Text, &kInNations, where);
        values.checkMember(kCountriesMember, country, kTreasuryKey, WantedValue::Number, &kInNations, where);
        // Each of the two messages matches how readNation reads the colour: a non-text colour
        // takes kDefaultNationColor, and a text that parseHexColor refuses is reported as black.
        if (const Json* color = findMember(country, kColorKey)) {
            std::uint32_t parsed = 0;
            if (!color->is_string()) {
                values.add(kCountriesMember, quotedName(kColorKey), "not a text, read as #808080", &kInNations, where);
            } else if (!parseHexColor(color->get_ref<const std::string&>(), parsed)) {
                values.add(kCountriesMember, quotedName(kColorKey), "not a colour, read as black", &kInNations, where);
            }
        }
        // readNation records only integer ids in CountryKeys, so any other kind of id leaves the
        // country unreachable from armies.json and ships.json.
        if (const Json* id = findMember(country, kIdKey); id != nullptr && !id->is_number_integer()) {
            values.add(kCountriesMember, quotedName(kIdKey), "not an integer, so no army or ship finds the country",
                       &kInNations, where);
        }
        // The flag image is checked only when flag_actual is an object, since only then does
        // readNation look inside it.
        if (values.checkMember(kCountriesMember, country, kFlagActualKey, WantedValue::Object, &kInNations, where)) {
            if (const Json* flag = findMember(country, kFlagActualKey)) {
                values.checkMember(kCountriesMember, *flag, kFlagImageKey, WantedValue::Text, &kInNations, where);
            }
        }
    }
}

void checkProvinceEntryValues(const Json& provinces, ValueTally& values) {
    checkMemberKind(kProvincesMember, provinces, WantedValue::Object, values);
    if (!provinces.is_object()) return;
    for (auto it = provinces.begin(); it != provinces.end(); ++it) {
        const Json& province = *it;
        const std::string& where = it.key();
        values.check(kProvincesMember, province, WantedValue::Object, "an entry", &kInProvinces, where);
        const Json* id = findMember(province, kIdKey);
        // A numeric id is checked for the int64 range. Otherwise the member name supplies the id,
        // so the name is checked instead.
        if (id != nullptr && id->is_number()) {
            values.check(kProvincesMember, *id, WantedValue::Int64, quotedName(kIdKey), &kInProvinces, where);
        } else {
            if (id != nullptr) {
                values.add(kProvincesMember, quotedName(kIdKey), "not a number, the id taken from the name",
                           &kInProvinces, where);
            }
            // The id comes from the number the name starts with.
            const char* begin = where.c_str();
            char* end = nullptr;
            const double fromName = std::strtod(begin, &end);
            if (end == begin || *end != '\0' || std::isnan(fromName) || fromName != std::trunc(fromName) ||
                std::fabs(fromName) >= 9.2233720368547758e18) {
                values.add(kProvincesMember, "a name", "that is no whole number, read as the id it starts with",
                           &kInProvinces, where);
            }
        }
        values.checkMember(kProvincesMember, province, kNameKey, WantedValue::Text, &kInProvinces, where);
        values.checkMember(kProvincesMember, province, kIsoKey, WantedValue::Text, &kInProvinces, where);
    }
}

// population.json, resources.json, ports.json and armies.json entries, each
// as the province reading takes them.
void checkCompanionValues(const Json& population, const Json& resources, const Json& ports, const Json& armies,
                          const CountryKeys& countryKeys, ValueTally& values) {
    checkMemberKind(kPopulationMember, population, WantedValue::Object, values);
    if (population.is_object()) {
        for (auto it = population.begin(); it != population.end(); ++it) {
            // Each population value must fit an int64, because readProvince reads it through
            // asInt64.
            values.check(kPopulationMember, *it, WantedValue::Int64, "a population", &kInProvinces, it.key());
        }
    }
    checkMemberKind(kResourcesMember, resources, WantedValue::Object, values);
    if (resources.is_object()) {
        for (auto it = resources.begin(); it != resources.end(); ++it) {
            const Json& entry = *it;
            const std::string& where = it.key();
            // A resources entry that is not an object has nothing inside it to check.
            if (!values.check(kResourcesMember, entry, WantedValue::Object, "an entry", &kInProvinces, where)) {
                continue;
            }
            // Only the named resources are checked. Other members of the entry are tallied as
            // unkept by readResources.
            for (std::string_view resource : kResourceNames) {
                const std::string name(resource);
                const Json* pair = findMember(entry, name);
                if (pair == nullptr) continue;
                if (!values.check(kResourcesMember, *pair, WantedValue::Object, quotedName(name), &kInProvinces,
                                  where)) {
                    continue;
                }
                for (const char* amount : {kResourceAKey, kResourceBKey}) {
                    if (const Json* value = findMember(*pair, amount)) {
                        values.check(kResourcesMember, *value, WantedValue::Number,
                                     quotedName(name) + " " + quotedName(amount), &kInProvinces, where);
                    }
                }
            }
            // fortification and the industry level are checked for int32, because readResources
            // narrows both to std::int32_t.
            values.checkMember(kResourcesMember, entry, kFortificationKey, WantedValue::Int32, &kInProvinces, where);
            if (values.checkMember(kResourcesMember, entry, kIndustryKey, WantedValue::Object, &kInProvinces,
                                   where)) {
                if (const Json* industry = findMember(entry, kIndustryKey)) {
                    if (const Json* level = findMember(*industry, kLevelKey)) {
                        values.check(kResourcesMember, *level, WantedValue::Int32,
                                     quotedName(kIndustryKey) + " " + quotedName(kLevelKey), &kInProvinces, where);
                    }
                }
            }
        }
    }
    checkMemberKind(kPortsMember, ports, WantedValue::Object, values);
    if (ports.is_object()) {
        for (auto it = ports.begin(); it != ports.end(); ++it) {
            if (values.check(kPortsMember, *it, WantedValue::Object, "an entry", &kInProvinces, it.key())) {
                // A port's level is checked only when the entry is an object.
                values.checkMember(kPortsMember, *it, kLevelKey, WantedValue::Int32, &kInProvinces, it.key());
            }
        }
    }
    checkMemberKind(kArmiesMember, armies, WantedValue::Object, values);
    if (armies.is_object()) {
        for (auto it = armies.begin(); it != armies.end(); ++it) {
            // An armies entry must be an array of units, the only shape readProvince passes to
            // readGarrison.
            if (!values.check(kArmiesMember, *it, WantedValue::Array, "an entry", &kInProvinces, it.key())) continue;
            for (const Json& unit : *it) {
                // Units of the wrong kind end the read: the strict reads say so.
                if (!unit.is_object()) continue;
                values.checkMember(kArmiesMember, unit, kCountryIdKey, WantedValue::Int64, &kInUnits, it.key());
                values.checkMember(kArmiesMember, unit, kArmyCountKey, WantedValue::Int64, &kInUnits, it.key());
                // The unit's owner is looked up in countryKeys, so an id that no country has
                // becomes an empty owner.
                if (namesNoCountry(findMember(unit, kCountryIdKey), countryKeys)) {
                    values.add(kArmiesMember, quotedName(kCountryIdKey), kOfNoCountry, &kInUnits, it.key());
                }
            }
        }
    }
}

void checkShipValues(const Json& ships, const CountryKeys& countryKeys, ValueTally& values) {
    checkMemberKind(kShipsMember, ships, WantedValue::Array, values);
    if (!ships.is_array()) return;
    std::size_t index = 0;
    for (const Json& ship : ships) {
        // Ships sit in an array, so the index as text stands in place of a member name in the
        // reports.
        const std::string where = std::to_string(index++);
        // A ship that is not an object is passed over here, so none of its members are checked.
        if (!ship.is_object()) continue;
        values.checkMember(kShipsMember, ship, kCountryIdKey, WantedValue::Int64, &kInShips, where);
        if (namesNoCountry(findMember(ship, kCountryIdKey), countryKeys)) {
            values.add(kShipsMember, quotedName(kCountryIdKey), kOfNoCountry, &kInShips, where);
        }
    }
}

// Provinces of one id: the World holds them all, but a map written from it
// holds one province per id.
void reportSharedProvinceIds(const std::vector<Province>& sorted, Report& report) {
    // The provinces arrive sorted by id, so equal ids sit next to each other. The first duplicate
    // counts both provinces and each later one adds one. Example: ids 4, 4, 4 give 2 at i = 1 and
    // 1 at i = 2, a count of 3.
    NameTally shared;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].id != sorted[i - 1].id) continue;
        const std::string label = std::to_string(sorted[i].id);
        if (shared.count(label) == 0) shared.add(label, &kInProvinces);
        shared.add(label, &kInProvinces);
    }
    if (shared.empty()) return;
    addWarning(report, odcodes::kDuplicate,
               std::string(kProvincesMember) + ": provinces sharing one id: " + shared.describe() +
                   "; a map written from this one holds one province per id, the last of them");
}

void reportUnkept(const Unkept& unkept, Report& report) {
    // Warnings come out in the order of this table, one for each member whose tally is not empty.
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
    // Unknown members and unfit values are tallied before the fields are taken. A missing or
    // non-text field falls back to the default given to jsonStringOr.
    const Json meta = readArchiveJson(archive, kMetadataMember, report);
    tallyUnknownMembers(meta, oneOf(kMetadataKeys), unkept.metadata, nullptr);
    checkMetadataValues(meta, unkept.values);
    world.name = jsonStringOr(meta, kNameKey, kDefaultMapName);
    world.description = jsonStringOr(meta, kMetaDescriptionKey, "");
    world.author = jsonStringOr(meta, kMetaAuthorKey, "");
    world.license = jsonStringOr(meta, kMetaLicenseKey, "");
    // The warning is raised when the date is missing as well as when it cannot be read, since both
    // give parseMonthYear the empty or unreadable text.
    if (!parseMonthYear(jsonStringOr(meta, kMetaMapDateKey, ""), world.date)) {
        addWarning(report, odcodes::kDate, "metadata.json has no readable map_date; defaulting to January 1 AD");
    }
}

bool readRaster(const Archive& archive, World& world) {
    // Without the raster the read fails and readOdmap returns false. This is the only missing
    // member that ends the read.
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

// The parsed country documents, read once in readOdmap and shared by readNations, readRelations,
// readClaims and tallyUnkeptNationEntries.
struct NationMembers {
    Json countries;
    Json relations;
    Json claims;
    Json countryCompass;
    Json research;
    Json startingPolicies;
};

// The key countries.json gives a country: its iso_a3, else its member name.
std::string countryKeyOf(const std::string& memberName, const Json& country) {
    // Both readNations passes derive the key through this function, so the key collected for
    // collision checks and the key given to the nation agree.
    return jsonStringOr(country, kIsoKey, memberName);
}

// `name` is the country's "name", else the key countries.json gives it.
Nation readNation(const ArchiveIndex& archive, const std::string& key, const std::string& name, const Json& country,
                  const JsonMemberIndex& compass, const JsonMemberIndex& research, const JsonMemberIndex& policies,
                  CountryKeys& countryKeys, std::uint64_t& flagBytes) {
    // The treasury defaults to 0. The colour's parse result is not checked; checkCountryValues has
    // already reported a colour that cannot be read.
    Nation nation;
    nation.key = key;
    nation.name = name;
    nation.treasury = jsonNumberOr(country, kTreasuryKey, 0);
    parseHexColor(jsonStringOr(country, kColorKey, kDefaultNationColor), nation.color);

    // A later country with the same integer id overwrites the mapping, as the CountryKeys comment
    // says.
    if (const Json* id = findMember(country, kIdKey); id != nullptr && id->is_number_integer()) {
        countryKeys[integerAsInt64(*id)] = nation.key;
    }
    if (const Json* flag = findMember(country, kFlagActualKey); flag != nullptr && flag->is_object()) {
        nation.flag = jsonStringOr(*flag, kFlagImageKey, "");
        // The flag's size adds to a running sum across every nation of the read. Example: three
        // nations naming one 10 MiB picture add 30 MiB. The length_error is not caught in this
        // file, so it ends readOdmap.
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
    // Members that isCountryMember does not name go into od, and so does this nation's
    // country_compass, research (only when an array) and starting policies entry, each found by
    // the nation's key.
    for (auto it = country.begin(); it != country.end(); ++it) {
        if (!isCountryMember(it.key())) appendNewMember(od, it.key(), *it);
    }
    if (const Json* value = compass.find(nation.key)) od[kNationCompassKey] = *value;
    if (const Json* value = research.find(nation.key); value != nullptr && value->is_array()) {
        od[kNationResearchKey] = *value;
    }
    if (const Json* value = policies.find(nation.key)) od[kNationStartingPoliciesKey] = *value;
    // An empty od is not stored, so a country with nothing extra gets no kExtraOd entry.
    if (!od.empty()) nation.extra[kExtraOd] = std::move(od);
    return nation;
}

// Countries that countries.json gives a key an earlier country has: each is
// read under a key of its own, and owns the provinces that name it by its
// countryId (those that name it by the shared key are the first country's).
class RenamedCountries {
public:
    // The key for the country, a new one when `key` is given already
    // (warning "od.keycollision"). `keys` holds every key countries.json
    // gives, so that a new key is none of them.
    std::string keyFor(const std::string& key, const std::string& name, const Json& country,
                       const std::unordered_set<std::string>& keys, Report& report) {
        // The first country to give a key keeps it. The set of used keys is seeded with every key
        // of countries.json only at the first collision, so a derived key can never equal a key
        // that some country gives.
        if (given_.insert(key).second) return key;
        if (used_.empty()) used_ = keys;
        std::string renamed = deriveNationTagFromSet(name, used_);
        // Recording the derived key means a later collision cannot derive the same key again.
        used_.insert(renamed);
        given_.insert(renamed);
        // Only a renamed country with an integer id can take provinces back from the shared key,
        // through ownProvince.
        if (const Json* id = findMember(country, kIdKey); id != nullptr && id->is_number_integer()) {
            byId_.emplace(integerAsInt64(*id), Renamed{key, renamed});
        }
        addWarning(report, odcodes::kKeyCollision,
                   "two countries of countries.json are both \"" + key + "\"; the later, \"" + name +
                       "\", is read as \"" + renamed + "\", and owns the provinces whose country_id is its id");
        return renamed;
    }

    // Ids more than one country has tell no country apart.
    void countId(const Json& country) {
        // readNations counts every id before any key is given, so idCount_ is complete by the time
        // provinces are owned.
        if (const Json* id = findMember(country, kIdKey); id != nullptr && id->is_number_integer()) {
            ++idCount_[integerAsInt64(*id)];
        }
    }

    // A province that names the shared key and, by its country_id, the
    // renamed country belongs to the renamed one.
    void ownProvince(const Json& value, Province& province) const {
        // Example: countries with id 3 and id 9 both give "FRA", and the second is renamed. A
        // province whose iso_a3 is "FRA" and whose country_id is 9 goes to the renamed country;
        // with country_id 3 it stays with "FRA".
        if (byId_.empty()) return;
        const Json* id = findMember(value, kCountryIdKey);
        if (id == nullptr || !id->is_number_integer()) return;
        const std::int64_t countryId = integerAsInt64(*id);
        const auto renamed = byId_.find(countryId);
        if (renamed == byId_.end() || renamed->second.shared != province.owner) return;
        const auto count = idCount_.find(countryId);
        // An id that two countries share tells them apart from nothing, so such a province keeps
        // the shared key.
        if (count != idCount_.end() && count->second == 1) province.owner = renamed->second.key;
    }

private:
    struct Renamed {
        std::string shared;
        std::string key;
    };
    std::unordered_set<std::string> given_;
    std::unordered_set<std::string> used_;
    std::unordered_map<std::int64_t, Renamed> byId_;
    std::unordered_map<std::int64_t, std::size_t> idCount_;
};

void readNations(const Archive& archive, const NationMembers& members, World& world, CountryKeys& countryKeys,
                 RenamedCountries& renamed, Report& report) {
    // When countries.json is not an object, no nation is read, and the later members find no
    // nation to join.
    if (!members.countries.is_object()) return;
    const JsonMemberIndex compass(members.countryCompass);
    const JsonMemberIndex research(members.research);
    // Starting policies sit inside a wrapper member. When the wrapper is missing, the null `none`
    // is indexed instead, so no nation finds any policies.
    const Json* inner = findMember(members.startingPolicies, kStartingPoliciesWrapperKey);
    const Json none;
    const JsonMemberIndex policies(inner != nullptr ? *inner : none);
    const ArchiveIndex pictures(archive);
    world.nations.reserve(members.countries.size());
    std::uint64_t flagBytes = 0;
    std::unordered_set<std::string> keys;
    keys.reserve(members.countries.size());
    // The first pass gathers every key before any country is read, so a derived key avoids the
    // keys of later countries as well as earlier ones.
    for (auto it = members.countries.begin(); it != members.countries.end(); ++it) {
        keys.insert(countryKeyOf(it.key(), *it));
        renamed.countId(*it);
    }
    // Nations are pushed in countries.json order. readOdmap sorts them by key afterwards.
    for (auto it = members.countries.begin(); it != members.countries.end(); ++it) {
        const std::string shared = countryKeyOf(it.key(), *it);
        const std::string name = jsonStringOr(*it, kNameKey, shared);
        const std::string key = renamed.keyFor(shared, name, *it, keys, report);
        world.nations.push_back(
            readNation(pictures, key, name, *it, compass, research, policies, countryKeys, flagBytes));
    }
}

// Relations are keyed by nation key, and NationIndex answers with the first nation of each key, so
// a renamed country gets no relations from this member.
void readRelations(const Json& relations, const NationIndex& nations, NameTally& unkept) {
    if (!relations.is_object()) return;
    for (auto it = relations.begin(); it != relations.end(); ++it) {
        Nation* nation = nations.find(it.key());
        // The reason is picked in order: an object-less value under a known nation, then an empty
        // key, then a key that no nation has.
        if (nation == nullptr || !it->is_object()) {
            const char* why = nation != nullptr ? "not an object" : it.key().empty() ? kEmptyKey : kNoSuchNation;
            unkept.add(quotedName(it.key()), nullptr, why);
            continue;
        }
        // Each flag that is missing from a partner reads as false. The partner's key is stored as
        // it stands, without checking it against the nations.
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
    // The views point into the nations' keys, which stay unchanged while this function runs. A
    // renamed key therefore counts as a nation's key here too.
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

// Example: "XYZ": [1, "a", 2] with no nation XYZ is tallied once for its non-integer element. The
// ids 1 and 2 still go to the orphans under "XYZ", and those orphans are kept in the sidecar data
// under kOdOrphanClaims.
void readClaims(const Json& claims, const NationIndex& nations, World& world, NameTally& unkept) {
    Json orphans = Json::object();
    if (claims.is_object()) {
        for (auto it = claims.begin(); it != claims.end(); ++it) {
            // A value that is not an array gives no ids at all. A mixed array still gives its
            // integer elements.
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
    // The sidecar entry is written only when at least one claim list found no nation.
    if (!orphans.empty()) odSidecarData(world)[kOdOrphanClaims] = std::move(orphans);
}

// The JsonMemberIndex fields are looked up by provinceKey of a province's id.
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
    // When `take` is set, the value is moved out of the document through const_cast. readProvinces
    // declares the documents that are taken from this way (resources, political compass and
    // minorities) without const, and after this point only reads their keys.
    return take ? std::move(const_cast<Json&>(found)) : found;
}

void readResources(const Json& entry, bool take, Province& province, NameTally& unkept) {
    // Resources are read only from an object entry. The fortification and industry reads below run
    // for any entry.
    if (entry.is_object()) {
        tallyUnknownMembers(entry, isResourceEntryKey, unkept, &kInProvinces);
        for (std::string_view resource : kResourceNames) {
            const std::string name(resource);
            const Json* pair = findMember(entry, name.c_str());
            if (pair == nullptr || !pair->is_object()) continue;
            for (auto it = pair->begin(); it != pair->end(); ++it) {
                // Members of a resource pair other than its two amounts are tallied under the
                // resource's name.
                if (!oneOf(kResourcePairKeys)(it.key())) {
                    unkept.add(quotedName(name) + " member " + quotedName(it.key()), &kInProvinces);
                }
            }
            const double a = jsonNumberOr(*pair, kResourceAKey, 0);
            const double b = jsonNumberOr(*pair, kResourceBKey, 0);
            // A pair with both amounts at zero, or both missing, is not stored. Example: {"a": 0,
            // "b": 0} leaves province.resources without that resource.
            if (a == 0 && b == 0) continue;
            province.resources[name] = ResourcePair{a, b};
        }
    }
    province.fortification = truncateToInt<std::int32_t>(jsonNumberOr(entry, kFortificationKey, 0));
    // The whole industry object is kept in extra beside the level taken from it, so the members
    // the level does not cover are kept too.
    if (const Json* industry = findMember(entry, kIndustryKey); industry != nullptr && industry->is_object()) {
        province.industry = truncateToInt<std::int32_t>(jsonNumberOr(*industry, kLevelKey, 0));
        province.extra[kExtraOdIndustry] = takeOrCopy(*industry, take);
    }
}

// A missing country_id or count reads as 0. Example: a count of 2500 gives a health of 2.5, which
// is the count divided by 1000.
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
    // A numeric "id" member takes precedence over the name. Example: member "12abc" without an id
    // reads as 12.
    const double fromName = std::strtod(memberName.c_str(), nullptr);
    return truncateToInt<std::int64_t>(jsonNumberOr(value, kIdKey, fromName));
}

// Whether no two members of provinces.json read as the same id.
bool provinceIdsUnique(const Json& provinces) {
    // The ids are sorted so equal ids sit next to each other. Example: members "5" and "05" both
    // read as 5, so the result is false and companions are copied rather than moved.
    std::vector<std::int64_t> ids;
    ids.reserve(provinces.size());
    for (auto it = provinces.begin(); it != provinces.end(); ++it) ids.push_back(provinceIdOf(it.key(), *it));
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

Province readProvince(const std::string& memberName, const Json& value, const ProvinceMembers& members,
                      const CountryKeys& countryKeys, Unkept& unkept) {
    Province province;
    // The owner is the province's iso_a3 as written. RenamedCountries::ownProvince may change it
    // once readProvince returns.
    province.id = provinceIdOf(memberName, value);
    province.name = jsonStringOr(value, kNameKey, "");
    province.owner = jsonStringOr(value, kIsoKey, "");
    tallyUnknownMembers(value, oneOf(kProvinceKeys), unkept.provinces, &kInProvinces);

    // Companions are found under the id as read, never under the member name.
    const std::string key = provinceKey(province.id);
    // A population that is not a number is left at the Province default, and checkCompanionValues
    // has already reported its kind.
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
    // An armies entry that is not an array gives no garrison.
    if (const Json* army = members.armies.find(key); army != nullptr && army->is_array()) {
        province.extra[kExtraGarrison] = readGarrison(*army, countryKeys, unkept.armies);
    }
    return province;
}

void readProvinces(const Archive& archive, World& world, Report& report, const CountryKeys& countryKeys,
                   const RenamedCountries& renamed, Unkept& unkept) {
    // The documents are locals of this function, and the member indexes built from them are used
    // only inside it.
    const Json provinces = readArchiveJson(archive, kProvincesMember, report);
    const Json population = readArchiveJson(archive, kPopulationMember, report);
    // Not const: what the provinces take from them is moved out (see ProvinceMembers).
    Json resources = readArchiveJson(archive, kResourcesMember, report);
    const Json ports = readArchiveJson(archive, kPortsMember, report);
    const Json armies = readArchiveJson(archive, kArmiesMember, report);
    Json politicalCompass = readArchiveJson(archive, kPoliticalCompassMember, report);
    Json minorities = readArchiveJson(archive, kMinoritiesMember, report);
    // Kinds and ranges are checked before any province is read, because readProvince may move
    // values out of resources, the political compass and minorities.
    checkProvinceEntryValues(provinces, unkept.values);
    checkCompanionValues(population, resources, ports, armies, countryKeys, unkept.values);
    checkMemberKind(kPoliticalCompassMember, politicalCompass, WantedValue::Object, unkept.values);
    checkMemberKind(kMinoritiesMember, minorities, WantedValue::Object, unkept.values);
    if (provinces.is_object()) {
        // take is set only when every id is unique. Two provinces sharing an id find the same
        // companion values, and the second one would otherwise receive a value already moved away.
        const ProvinceMembers members{provinceIdsUnique(provinces), JsonMemberIndex(population),
                                      JsonMemberIndex(resources),   JsonMemberIndex(ports),
                                      JsonMemberIndex(armies),      JsonMemberIndex(politicalCompass),
                                      JsonMemberIndex(minorities)};
        world.provinces.reserve(provinces.size());
        for (auto it = provinces.begin(); it != provinces.end(); ++it) {
            world.provinces.push_back(readProvince(it.key(), *it, members, countryKeys, unkept));
            // Ownership is settled after readProvince, once the owner has been set from iso_a3.
            renamed.ownProvince(*it, world.provinces.back());
        }
    }

    // Entries under a key no province has are never looked at.
    std::unordered_set<std::string> keys;
    keys.reserve(world.provinces.size());
    // The keys are built from the ids as read, which is also how readProvince looks up companions.
    // A companion entry under any other key is tallied as having no province.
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

void readShips(const Archive& archive, World& world, Report& report, const CountryKeys& countryKeys,
               ValueTally& values) {
    // Runs after readRaster, because every ship is placed on the raster.
    const Json ships = readArchiveJson(archive, kShipsMember, report);
    checkShipValues(ships, countryKeys, values);
    if (!ships.is_array()) return;
    const Raster& raster = world.raster;
    Json placed = Json::array();
    for (const Json& ship : ships) {
        // A ship's missing lat or lon reads as 0. The pixel found from the position gives the
        // province id at that point on the raster.
        const double lat = readDouble(ship, kShipLatKey, 0.0);
        const double lon = readDouble(ship, kShipLonKey, 0.0);
        std::int32_t x = 0;
        std::int32_t y = 0;
        lonLatToPixel(raster.width, raster.height, x, y, lon, lat);
        // Each ship is kept whole, with the owner key and province id added, in the sidecar data
        // under kOdShips.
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
    // byName holds each script's place in world.scripts, and members counts how many archive
    // entries share that name.
    for (ZipEntry& entry : archive) {
        if (entry.is_dir || !startsWith(entry.name, prefix)) continue;
        std::string name = entry.name.substr(prefix.size());
        const auto [found, added] = byName.try_emplace(name, world.scripts.size());
        Script* script = nullptr;
        // The Script pointer is used only within this iteration, before any later emplace_back can
        // move the scripts.
        if (added) {
            world.scripts.emplace_back();
            members.push_back(0);
            script = &world.scripts.back();
            script->name = std::move(name);
        } else {
            script = &world.scripts[found->second];
        }
        ++members[found->second];
        // Each later member of a name overwrites the text and the entrypoint flag, so the last
        // member decides both while the first one's place is kept.
        script->text = bytesToString(entry.bytes);
        // Swapping with an empty Bytes releases the member's storage, not only its contents.
        Bytes().swap(entry.bytes);
        script->entrypoint = script->text.find(kEntryScriptMarker) != std::string::npos;
    }
    for (std::size_t i = 0; i < world.scripts.size(); ++i) {
        // A warning is raised only for names held by two or more members.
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
        // Only the slashed form of a name is compared against the prefixes. A member whose name
        // has no backslash, or that is a directory, is never warned about.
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
    // The descriptor is held in fd for the whole read through the overload below.
    const FileDescriptor fd = openArchiveFile(path);
    return readOdmap(fd.get(), path, switches, world, report);
}

bool readOdmap(int fd, const std::string& path, const ConvertSwitches& switches, World& world, Report& report) {
    ZipDirectory directory;
    std::string error;
    // The failure text from the directory becomes the last error, and the read stops before
    // anything is written to the World.
    if (!directory.open(fd, path, error)) {
        setLastError(error);
        return false;
    }
    return readOdmap(directory, path, switches, world, report);
}

bool readOdmap(ZipDirectory& directory, const std::string& path, const ConvertSwitches& switches, World& world,
               Report& report) {
    // The whole archive is read in here. readScripts later releases the script members' bytes from
    // it.
    Archive archive;
    std::string error;
    if (!readZipArchive(directory, archive, error)) {
        setLastError(error);
        return false;
    }
    world.origin = kFormatOdmap;
    Unkept unkept;
    readMetadata(archive, world, report, unkept);
    // readMetadata has already filled the World by this point, so a false return can leave the
    // name and date set.
    if (!readRaster(archive, world)) return false;

    NationMembers nationMembers;
    nationMembers.countries = readArchiveJson(archive, kCountriesMember, report);
    nationMembers.relations = readArchiveJson(archive, kRelationsMember, report);
    nationMembers.claims = readArchiveJson(archive, kClaimsMember, report);
    nationMembers.countryCompass = readArchiveJson(archive, kCountryCompassMember, report);
    nationMembers.research = readArchiveJson(archive, kResearchMember, report);
    nationMembers.startingPolicies = readArchiveJson(archive, kStartingPoliciesMember, report);

    CountryKeys countryKeys;
    // Every nation document is checked for its kind before readNations reads it.
    checkCountryValues(nationMembers.countries, unkept.values);
    for (const auto& [file, document] : {std::pair{kRelationsMember, &nationMembers.relations},
                                         std::pair{kClaimsMember, &nationMembers.claims},
                                         std::pair{kCountryCompassMember, &nationMembers.countryCompass},
                                         std::pair{kResearchMember, &nationMembers.research},
                                         std::pair{kStartingPoliciesMember, &nationMembers.startingPolicies}}) {
        checkMemberKind(file, *document, WantedValue::Object, unkept.values);
    }
    // The starting policies must hold their wrapper as an object, since readNations looks only
    // inside it.
    unkept.values.checkMember(kStartingPoliciesMember, nationMembers.startingPolicies, kStartingPoliciesWrapperKey,
                              WantedValue::Object, nullptr, {});
    RenamedCountries renamed;
    readNations(archive, nationMembers, world, countryKeys, renamed, report);
    {
        const NationIndex nations(world.nations);
        readRelations(nationMembers.relations, nations, unkept.relations);
        readClaims(nationMembers.claims, nations, world, unkept.claims);
    }
    // Runs after readNations, so renamed keys are known and their entries are not tallied.
    tallyUnkeptNationEntries(nationMembers, world.nations, unkept);
    readProvinces(archive, world, report, countryKeys, renamed, unkept);

    // Provinces are sorted by id, which reportSharedProvinceIds relies on to find shared ids next
    // to each other.
    std::sort(world.provinces.begin(), world.provinces.end(),
              [](const Province& a, const Province& b) { return a.id < b.id; });
    std::sort(world.nations.begin(), world.nations.end(),
              [](const Nation& a, const Nation& b) { return a.key < b.key; });

    readShips(archive, world, report, countryKeys, unkept.values);
    warnBackslashNames(archive, switches.sidecar, report);
    readScripts(archive, world, report);
    // Every tally is reported only here, after all readers have added to it.
    reportUnkept(unkept, report);
    unkept.values.report(report, odcodes::kBadValue);
    reportSharedProvinceIds(world.provinces, report);
    // Exactly one of these two runs: the sidecar data is read back, or the members it would carry
    // are named in a warning.
    if (switches.sidecar) readOdmapCarriedData(archive, world, report);
    if (!switches.sidecar) addUnkeptMembersWarning(archive, report);

    addInfo(report, odcodes::kRead,
            "read " + std::to_string(world.provinces.size()) + " provinces and " +
                std::to_string(world.nations.size()) + " nations from " + path);
    return true;
}

}  // namespace zelvarin
