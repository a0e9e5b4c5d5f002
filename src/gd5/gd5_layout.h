#pragma once
// The GD5 map directory as the reader and the writer both see it: its files,
// the text that keys a province, and every member name of its JSON files.
// Nothing else in the library spells these names, so reader and writer
// cannot drift apart. The two names research crosses through come from the
// research translation, and terrain names are the World's (translate/terrain.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/json.h"
#include "translate/research.h"

namespace zelvarin::gd5 {

// Pixels of no nation in political.png and cores.png, as 0xRRGGBB; a nation
// of this colour is painted a step off it.
inline constexpr std::uint32_t kNoNationColor = 0xFF00FF;

// The files at the top of a map directory, in the order the writer writes them.
namespace files {
inline constexpr char kIdMap[] = "id_map.png";
inline constexpr char kPolitical[] = "political.png";
inline constexpr char kCores[] = "cores.png";
inline constexpr char kTerrain[] = "terrain.png";
inline constexpr char kMapData[] = "map_data.json";
inline constexpr char kMeta[] = "meta.json";
inline constexpr char kHistory[] = "history.json";
// GD5's tech tree, looked for at the map directory and its nearest ancestors.
inline constexpr char kResearchTemplate[] = "data/json/research_template.json";
}  // namespace files

// A province object of map_data.json, members in written order. The history
// entry of meta.json "provinces" reuses the names from kOwner on.
namespace provinceMembers {
inline constexpr char kId[] = "id";
inline constexpr char kName[] = "name";
inline constexpr char kTerrain[] = "terrain";
inline constexpr char kIsCoastal[] = "is_coastal";
inline constexpr char kCenter[] = "center";
inline constexpr char kNeighbors[] = "neighbors";
inline constexpr char kOwner[] = "owner";
inline constexpr char kCores[] = "cores";
inline constexpr char kUnits[] = "units";
inline constexpr char kBuildingQueue[] = "building_queue";
inline constexpr char kUnitQueue[] = "unit_queue";
inline constexpr char kOrders[] = "orders";
inline constexpr char kBuildings[] = "buildings";
inline constexpr char kResources[] = "resources";
inline constexpr char kJsonKey[] = "json_key";
inline constexpr char kMapColor[] = "map_color";
}  // namespace provinceMembers

// The province members the reader maps to Province fields or drops; every
// other member travels in Province.extra "gd5".
inline constexpr std::array<const char*, 12> kProvinceSkipKeys = {
    provinceMembers::kId,        provinceMembers::kName,    provinceMembers::kTerrain,
    provinceMembers::kIsCoastal, provinceMembers::kCenter,  provinceMembers::kNeighbors,
    provinceMembers::kOwner,     provinceMembers::kCores,   provinceMembers::kBuildings,
    provinceMembers::kUnits,     provinceMembers::kJsonKey, provinceMembers::kMapColor,
};

// A unit object of a province's "units", members in written order.
namespace unitMembers {
inline constexpr char kType[] = "type";
inline constexpr char kOwner[] = "owner";
inline constexpr char kHealth[] = "health";
inline constexpr char kMaxHealth[] = "max_health";
inline constexpr char kSpeed[] = "speed";
inline constexpr char kAttack[] = "attack";
inline constexpr char kDefense[] = "defense";
inline constexpr char kLevel[] = "level";
inline constexpr char kOrder[] = "order";
inline constexpr char kCustomName[] = "custom_name";
inline constexpr char kNavalUnit[] = "naval_unit";
// Members of the unit's "order" object.
inline constexpr char kOrderType[] = "type";
inline constexpr char kOrderPath[] = "path";
}  // namespace unitMembers

// meta.json, members in written order.
namespace metaMembers {
inline constexpr char kDate[] = "date";
inline constexpr char kLoopMap[] = "loop_map";
inline constexpr char kPlayerCountry[] = "player_country";
inline constexpr char kActivePlayers[] = "active_players";
inline constexpr char kCurrentPlayerIndex[] = "current_player_index";
inline constexpr char kScenarioSettings[] = "scenario_settings";
inline constexpr char kDefaultResearch[] = "default_research";
inline constexpr char kNationData[] = "nation_data";
inline constexpr char kProvinces[] = "provinces";
}  // namespace metaMembers

// meta.json "date"; the month counts from 0.
namespace dateMembers {
inline constexpr char kDay[] = "day";
inline constexpr char kMonth[] = "month";
inline constexpr char kYear[] = "year";
inline constexpr char kTotalTurns[] = "total_turns";
}  // namespace dateMembers

// meta.json "scenario_settings".
namespace scenarioMembers {
inline constexpr char kFogOfWar[] = "fog_of_war";
inline constexpr char kCasusBelliRequired[] = "casus_belli_required";
inline constexpr char kDaysPerTurn[] = "days_per_turn";
inline constexpr char kUseScriptedEvents[] = "use_scripted_events";
inline constexpr char kAiDisabled[] = "ai_disabled";
}  // namespace scenarioMembers

// A nation object of meta.json "nation_data", members in written order.
namespace nationMembers {
inline constexpr char kName[] = "name";
inline constexpr char kAdjective[] = "adjective";
inline constexpr char kColor[] = "color";
inline constexpr char kLeaderName[] = "leader_name";
inline constexpr char kLeaderTitle[] = "leader_title";
inline constexpr char kIsPlayable[] = "is_playable";
inline constexpr char kManpower[] = "manpower";
inline constexpr char kMaterials[] = "materials";
inline constexpr char kFuel[] = "fuel";
inline constexpr char kPendingDiplomacy[] = "pending_diplomacy";
inline constexpr char kRelations[] = "relations";
inline constexpr char kPortraitData[] = "portrait_data";
inline constexpr char kFlagData[] = "flag_data";
inline constexpr char kAtWarWith[] = "at_war_with";
inline constexpr char kAlliedWith[] = "allied_with";
inline constexpr char kClaims[] = "claims";
inline constexpr char kScriptedEvents[] = "scripted_events";
inline constexpr const auto& kResearch = kGd5ResearchMember;
}  // namespace nationMembers

// The nation members the reader maps to Nation fields or drops; every other
// member (a "name" among them) travels in Nation.extra "gd5".
inline constexpr std::array<const char*, 11> kNationSkipKeys = {
    nationMembers::kAdjective,  nationMembers::kColor,     nationMembers::kLeaderName,
    nationMembers::kLeaderTitle, nationMembers::kIsPlayable, nationMembers::kMaterials,
    nationMembers::kFlagData,   nationMembers::kAtWarWith, nationMembers::kAlliedWith,
    nationMembers::kClaims,     nationMembers::kScriptedEvents,
};

// GD5's tech tree, data/json/research_template.json: the entry members used.
namespace techMembers {
inline constexpr const auto& kMaxLvl = kGd5MaxLvlMember;
inline constexpr char kYears[] = "years";
inline constexpr char kCategory[] = "category";
}  // namespace techMembers

// The record the writer leaves in World.sidecar "gd5" "synthetic_ocean" when
// it invents seas: the ids of the invented provinces and, when it added one,
// the name of the nation that owns them.
namespace syntheticOceanMembers {
inline constexpr char kProvinces[] = "provinces";
inline constexpr char kNation[] = "nation";
}  // namespace syntheticOceanMembers

// Fixed values GD5 gives a meaning to.
namespace values {
inline constexpr char kOceanNation[] = "Ocean";          // owner of unowned sea
inline constexpr char kUnclaimed[] = "Unclaimed";        // owner of unowned land
inline constexpr char kDefaultPicture[] = "DEFAULT";     // flag_data, portrait_data
inline constexpr char kPlayerCountryNone[] = "None";
inline constexpr char kDaysPerTurnDefault[] = "Default";
inline constexpr char kUnitTypePrefix[] = "Infantry Type ";  // followed by the year
inline constexpr char kOrderMove[] = "MOVE";
inline constexpr char kBasicFactory[] = "Basic Factory";
inline constexpr char kFactoryWord[] = "Factory";        // any building holding it counts as industry
inline constexpr char kFortPrefix[] = "Fort Lvl ";       // followed by the level 1..20
inline constexpr char kInfantryCategory[] = "INFANTRY";
// The basic land units of the tech tree, which start from nothing unless
// their years say otherwise.
inline constexpr std::array<const char*, 2> kBasicLandUnits = {"infantry_type", "cavalry"};
inline constexpr std::int32_t kUnlimitedMaxLvl = 9999;
// A flag is 60 x 40 pixels, RGBA (9600 bytes) or, when read, RGB (7200 bytes).
inline constexpr std::int32_t kFlagWidth = 60;
inline constexpr std::int32_t kFlagHeight = 40;
inline constexpr std::size_t kFlagRgbaBytes = 9600;
inline constexpr std::size_t kFlagRgbBytes = 7200;
// Colour of the "Ocean" nation the writer adds for invented sea provinces.
inline constexpr std::array<int, 3> kOceanNationColor = {10, 20, 40};

// Whether GD5 reads the name as "no owner": the owner names the writer puts
// on unowned sea and land, which no nation of a written map is called.
inline bool isGd5NoOwnerName(const std::string& name) { return name == kOceanNation || name == kUnclaimed; }
}  // namespace values

}  // namespace zelvarin::gd5

namespace zelvarin {

// The three colour bytes of an id in id_map.png: R = id & 255,
// G = (id >> 8) & 255, B = (id >> 16) & 255. Higher bits do not travel.
std::array<int, 3> gd5ColorBytes(std::int64_t id);

// The text naming a province in map_data.json and meta.json "provinces":
// its colour bytes as "(R, G, B)", so id 258 is "(2, 1, 0)".
std::string gd5ProvinceKey(std::int64_t id);

// The province's "map_color" value, [R, G, B].
Json gd5MapColor(std::int64_t id);

}  // namespace zelvarin
