#pragma once
// The members of an Open Doctrines map archive (.odmap) and the JSON shapes
// they hold: every name the reader and the writer share lives here, so the
// two sides cannot drift apart.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/world.h"

namespace zelvarin::odmap {

// Archive members. Names are zip paths with "/" as separator, compared byte
// for byte.
inline constexpr char kMetadataMember[] = "metadata.json";
inline constexpr char kProvincesPngMember[] = "provinces.png";
inline constexpr char kLandSeaPngMember[] = "land_sea.png";
inline constexpr char kPoliticalPngMember[] = "political.png";
inline constexpr char kProvincesMember[] = "provinces.json";
inline constexpr char kCountriesMember[] = "countries.json";
inline constexpr char kPopulationMember[] = "population.json";
inline constexpr char kResourcesMember[] = "resources.json";
inline constexpr char kPortsMember[] = "ports.json";
inline constexpr char kArmiesMember[] = "armies.json";
inline constexpr char kShipsMember[] = "ships.json";
inline constexpr char kRelationsMember[] = "relations.json";
inline constexpr char kClaimsMember[] = "claims.json";
inline constexpr char kPoliticalCompassMember[] = "political_compass.json";
inline constexpr char kCountryCompassMember[] = "country_compass.json";
inline constexpr char kMinoritiesMember[] = "minorities.json";
inline constexpr char kResearchMember[] = "research.json";
inline constexpr char kStartingPoliciesMember[] = "starting_policies.json";

// Entry scripts are the members under this prefix, named by the rest of the
// member name; a script whose text holds the marker anywhere is an entry point.
inline constexpr char kScriptPrefix[] = "scripts/";
inline constexpr char kEntryScriptMarker[] = "#OD/MapEngine/";

// A nation with flag bytes but no flag path stores its flag here:
// kFlagPrefix + key + kFlagSuffix.
inline constexpr char kFlagPrefix[] = "flags/";
inline constexpr char kFlagSuffix[] = ".png";

// Members the reader never keeps as unknown members, in this order: the ones
// it takes into the model and the pictures it does not read at all.
// starting_policies.json is deliberately absent: the reader keeps the
// source's copy as well, and the writer's own one takes the name first.
inline constexpr std::array<std::string_view, 17> kKnownMembers = {
    kMetadataMember,       kProvincesMember,        kCountriesMember,     kPopulationMember,  kResourcesMember,
    kPortsMember,          kArmiesMember,           kShipsMember,         kRelationsMember,   kClaimsMember,
    kProvincesPngMember,   kLandSeaPngMember,       kResearchMember,      kPoliticalPngMember,
    kPoliticalCompassMember, kCountryCompassMember, kMinoritiesMember,
};
bool isKnownMember(std::string_view name);

// Members shared by several JSON shapes.
inline constexpr char kIdKey[] = "id";
inline constexpr char kNameKey[] = "name";
inline constexpr char kIsoKey[] = "iso_a3";
inline constexpr char kColorKey[] = "color";
inline constexpr char kCountryIdKey[] = "country_id";
inline constexpr char kLevelKey[] = "level";

// metadata.json: one object.
inline constexpr char kMetaDescriptionKey[] = "description";
inline constexpr char kMetaAuthorKey[] = "author";
inline constexpr char kMetaMapDateKey[] = "map_date";
inline constexpr char kMetaLicenseKey[] = "license";
inline constexpr char kMetaHasScriptsKey[] = "has_scripts";
inline constexpr char kDefaultMapName[] = "Untitled";

// countries.json: decimal countryId -> {"id", "iso_a3", "name", "color",
// "flag_actual", "flag_censored", "treasury", then the kept members}.
inline constexpr char kFlagActualKey[] = "flag_actual";
inline constexpr char kFlagCensoredKey[] = "flag_censored";
inline constexpr char kFlagImageKey[] = "image";
inline constexpr char kTreasuryKey[] = "treasury";
inline constexpr char kDefaultNationColor[] = "#808080";
// The countries.json members that map to Nation fields; every other member
// of a country travels in Nation.extra "od".
inline constexpr std::array<std::string_view, 5> kCountryMembers = {kIsoKey, kNameKey, kColorKey, kTreasuryKey,
                                                                    kFlagActualKey};
bool isCountryMember(std::string_view name);

// Members of Nation.extra "od" that live in members of their own rather
// than in the nation's countries.json entry.
inline constexpr char kNationCompassKey[] = "country_compass";
inline constexpr char kNationResearchKey[] = "research";
inline constexpr char kNationStartingPoliciesKey[] = "starting_policies";

// starting_policies.json: {"starting_policies": {nation key: policies}}.
inline constexpr char kStartingPoliciesWrapperKey[] = "starting_policies";

// resources.json: province key -> {each resource: {"a", "b"}, "industry",
// "fortification"}. All five resources are written for every province; the
// reader looks for these five only.
inline constexpr std::array<std::string_view, 5> kResourceNames = {"oil", "gold", "rubber", "gemstones", "metal"};
inline constexpr char kResourceAKey[] = "a";
inline constexpr char kResourceBKey[] = "b";
inline constexpr char kIndustryKey[] = "industry";
inline constexpr char kFortificationKey[] = "fortification";
// The "industry" object written for a province that carries none of its own.
Json defaultIndustryObject(std::int32_t level);

// armies.json: province key -> [{"country_id", "count"}, ...]. The reader
// turns each element into a garrison entry (sidecar/sidecar_document.h).
inline constexpr char kArmyCountKey[] = "count";

// ships.json: an array of ship objects placed by "lat" and "lon" (degrees).
inline constexpr char kShipLatKey[] = "lat";
inline constexpr char kShipLonKey[] = "lon";
// Added by the reader to each kept ship, removed again by the writer: the
// nation key of its "country_id" and the province id under its position.
inline constexpr char kShipOwnerKey[] = "owner";
inline constexpr char kShipProvinceKey[] = "province";

// World.sidecar "od" "zip_order": one record per archive entry, in archive
// order, so a rewritten archive keeps the member order and times.
inline constexpr char kZipOrderNameKey[] = "name";
inline constexpr char kZipOrderDirKey[] = "dir";
inline constexpr char kZipOrderMtimeKey[] = "mtime";

// relations.json: nation key -> partner key -> the set flags, each true, in
// this order.
struct RelationFlagName {
    const char* name;
    bool RelationFlags::*flag;
};
inline constexpr std::array<RelationFlagName, 5> kRelationFlagNames = {{
    {"ally", &RelationFlags::ally},
    {"nonAggression", &RelationFlags::non_aggression},
    {"guarantee", &RelationFlags::guarantee},
    {"truce", &RelationFlags::truce},
    {"atWar", &RelationFlags::at_war},
}};

// The key of a province in provinces.json and every per-province member:
// the decimal id, "-" before a negative one.
std::string provinceKey(std::int64_t id);

// The member a nation's flag is stored under: its flag path, or
// kFlagPrefix + key + kFlagSuffix when it has flag bytes but no path; "" when
// it has neither.
std::string nationFlagPath(const Nation& nation);

}  // namespace zelvarin::odmap
