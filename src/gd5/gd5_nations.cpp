#include "gd5/gd5_nations.h"

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/json_object.h"
#include "core/text.h"
#include "gd5/gd5_codes.h"
#include "gd5/gd5_layout.h"
#include "raster/image.h"
#include "sidecar/sidecar_document.h"
#include "translate/gd5_events.h"

namespace zelvarin {

namespace nm = gd5::nationMembers;

namespace {

// Sets a member only when the object does not hold one of that name yet.
void setIfAbsent(Json& object, const char* key, Json value) {
    if (!object.contains(key)) object[key] = std::move(value);
}

Json colorBytes(std::uint32_t color) {
    return Json::array({static_cast<int>((color >> 16) & 255), static_cast<int>((color >> 8) & 255),
                        static_cast<int>(color & 255)});
}

Json defaultScenarioSettings(bool hasEvents) {
    Json settings = Json::object();
    settings[gd5::scenarioMembers::kFogOfWar] = true;
    settings[gd5::scenarioMembers::kCasusBelliRequired] = true;
    settings[gd5::scenarioMembers::kDaysPerTurn] = gd5::values::kDaysPerTurnDefault;
    settings[gd5::scenarioMembers::kUseScriptedEvents] = hasEvents;
    settings[gd5::scenarioMembers::kAiDisabled] = false;
    return settings;
}

// Whether a nation carries GD5 scripted events a read without translation
// kept as they were, which a write puts back.
bool carriesUntranslatedEvents(const World& world) {
    for (const Nation& nation : world.nations) {
        if (!nation.extra.is_object()) continue;
        const auto gd5 = nation.extra.find(kExtraGd5);
        if (gd5 == nation.extra.end() || !gd5->is_object()) continue;
        const auto events = gd5->find(nm::kScriptedEvents);
        if (events != gd5->end() && events->is_array() && !events->empty()) return true;
    }
    return false;
}

// One warning for the relations GD5 cannot hold: pacts and guarantees are
// named together, as they always were, and truces beside them.
void addUnwrittenRelationsWarning(const RelationFlags& unwritten, bool sidecar, Report& report) {
    const bool pacts = unwritten.non_aggression || unwritten.guarantee;
    if (!pacts && !unwritten.truce) return;
    const std::string named = !unwritten.truce ? "non-aggression pacts and guarantees"
                              : pacts          ? "non-aggression pacts, guarantees and truces"
                                               : "truces";
    addWarning(report, gd5codes::kRelations,
               named + " have no GD5 counterpart and were not written into the map; " +
                   (sidecar ? "they are preserved in the sidecar and return intact"
                            : "with the sidecar switch off they are lost"));
}

}  // namespace

std::string gd5OwnOceanKey(const World& world) {
    std::unordered_set<std::string_view> candidates;
    for (const Nation& nation : world.nations) {
        if (nation.name != gd5::values::kOceanNation || nation.key.empty() || !nation.extra.is_object()) continue;
        const auto carried = nation.extra.find(kExtraGd5);
        if (carried != nation.extra.end() && carried->is_object()) candidates.insert(nation.key);
    }
    if (candidates.empty()) return "";
    std::string_view owning;
    for (const Province& province : world.provinces) {
        if (!province.is_sea) continue;
        // An unowned sea is written as owned by "Ocean" too, and would come
        // back as the nation's.
        if (province.owner.empty()) return "";
        if (owning.empty() && candidates.count(province.owner) != 0) owning = province.owner;
    }
    return std::string(owning);
}

Gd5NameMap assignGd5NationNames(const World& world, Report& report, const std::string& ownOceanKey) {
    Gd5NameMap names;
    // The owners of unowned sea and land: a nation written under one of
    // them would take every such province when the map is read.
    std::set<std::string> taken = {gd5::values::kOceanNation, gd5::values::kUnclaimed};
    // A number never makes the name of another nation of the map.
    std::unordered_set<std::string> own;
    own.reserve(world.nations.size());
    for (const Nation& nation : world.nations) own.insert(nation.name.empty() ? nation.key : nation.name);
    std::unordered_map<std::string, std::uint64_t> nextNumber;
    bool oceanGiven = false;
    for (const Nation& nation : world.nations) {
        const std::string& base = nation.name.empty() ? nation.key : nation.name;
        std::string name = base;
        const bool ownOcean = !oceanGiven && !ownOceanKey.empty() && nation.key == ownOceanKey &&
                              base == gd5::values::kOceanNation;
        if (ownOcean) {
            oceanGiven = true;
        } else if (taken.count(name) != 0) {
            // The numbers tried for this name before stay taken: the next
            // nation of that name starts after the last one given.
            std::uint64_t& n = nextNumber.try_emplace(base, 2).first->second;
            for (;; ++n) {
                name = base + " (" + std::to_string(n) + ")";
                if (taken.count(name) == 0 && own.count(name) == 0) break;
            }
            ++n;
            if (gd5::values::isGd5NoOwnerName(base)) {
                addWarning(report, gd5codes::kNameCollision,
                           "GD5 reads the owner \"" + base + "\" as no owner at all; the nation " + nation.key +
                               " called so is written as \"" + name + "\"");
            } else {
                addWarning(report, gd5codes::kNameCollision,
                           "two nations are both called \"" + base + "\"; the second is written as \"" + name +
                               "\" because GD5 identifies a nation by its name");
            }
        }
        taken.insert(name);
        names[nation.key] = std::move(name);
    }
    return names;
}

Json buildGd5Meta(const World& world) {
    namespace mm = gd5::metaMembers;
    Json meta = Json::object();
    if (world.sidecar.is_object()) {
        const auto gd5 = world.sidecar.find(kSidecarGd5);
        if (gd5 != world.sidecar.end() && gd5->is_object()) {
            const auto carried = gd5->find(kGd5Meta);
            if (carried != gd5->end() && carried->is_object()) meta = *carried;
        }
    }

    Json date = Json::object();
    date[gd5::dateMembers::kDay] = world.date.day;
    // GD5 counts months from 0.
    date[gd5::dateMembers::kMonth] = static_cast<std::int64_t>(world.date.month) - 1;
    date[gd5::dateMembers::kYear] = world.date.year;
    date[gd5::dateMembers::kTotalTurns] = world.date.turn;
    meta[mm::kDate] = std::move(date);

    setIfAbsent(meta, mm::kLoopMap, true);
    setIfAbsent(meta, mm::kPlayerCountry, gd5::values::kPlayerCountryNone);
    setIfAbsent(meta, mm::kActivePlayers, Json::array());
    setIfAbsent(meta, mm::kCurrentPlayerIndex, 0);

    const bool hasEvents = !world.events.empty() || carriesUntranslatedEvents(world);
    if (!meta.contains(mm::kScenarioSettings)) {
        meta[mm::kScenarioSettings] = defaultScenarioSettings(hasEvents);
    } else if (hasEvents) {
        // A null value becomes an object here; any other non-object kind
        // makes the JSON library throw, which ends the write.
        meta[mm::kScenarioSettings][gd5::scenarioMembers::kUseScriptedEvents] = true;
    }

    // Holds its place in the member order until the research step fills it.
    setIfAbsent(meta, mm::kDefaultResearch, nullptr);
    return meta;
}

Json gd5FlagData(const Nation& nation, const Json& carriedNation, Report& report) {
    if (nation.flag_bytes.empty()) {
        const auto carried = carriedNation.find(nm::kFlagData);
        if (carried != carriedNation.end()) return *carried;
        return gd5::values::kDefaultPicture;
    }
    Image picture;
    if (decodePng(nation.flag_bytes, picture) && picture.width > 0 && picture.height > 0) {
        if (picture.width == gd5::values::kFlagWidth && picture.height == gd5::values::kFlagHeight) {
            return base64Encode(picture.pixels);
        }
        return base64Encode(
            resizeImageBilinear(picture, gd5::values::kFlagWidth, gd5::values::kFlagHeight).pixels);
    }
    addWarning(report, gd5codes::kFlag,
               "the flag for " + nation.name + " could not be decoded, so GD5 will draw its default one");
    return gd5::values::kDefaultPicture;
}

Json buildGd5NationData(const World& world, const Gd5NameMap& gd5Names, const ConvertSwitches& switches,
                        Report& report) {
    Json nationData = Json::object();
    // Nations that share a key share a name: the later takes the earlier's place.
    JsonObjectBuilder byName(nationData);
    RelationFlags unwritten;
    struct {
        std::size_t nations = 0;
        std::size_t events = 0;
    } replaced;
    for (const Nation& nation : world.nations) {
        const std::string& name = gd5Names.at(nation.key);

        Json object = Json::object();
        if (nation.extra.is_object()) {
            const auto carried = nation.extra.find(kExtraGd5);
            if (carried != nation.extra.end() && carried->is_object()) object = *carried;
        }

        setIfAbsent(object, nm::kName, name);
        object[nm::kAdjective] = nation.adjective;
        object[nm::kColor] = colorBytes(nation.color);
        object[nm::kLeaderName] = nation.leader_name;
        object[nm::kLeaderTitle] = nation.leader_title;
        object[nm::kIsPlayable] = nation.playable;
        setIfAbsent(object, nm::kManpower, 0);
        object[nm::kMaterials] = nation.treasury;
        setIfAbsent(object, nm::kFuel, 0);
        setIfAbsent(object, nm::kPendingDiplomacy, Json::object());
        setIfAbsent(object, nm::kRelations, Json::object());
        setIfAbsent(object, nm::kPortraitData, gd5::values::kDefaultPicture);
        object[nm::kFlagData] = gd5FlagData(nation, object, report);

        Json atWar = Json::array();
        Json allied = Json::array();
        for (const auto& [partner, flags] : nation.relations) {
            unwritten.non_aggression = unwritten.non_aggression || flags.non_aggression;
            unwritten.guarantee = unwritten.guarantee || flags.guarantee;
            unwritten.truce = unwritten.truce || flags.truce;
            // A partner that is no nation of the map is written by its key,
            // as owners and cores are, so that the reference comes back.
            const auto written = gd5Names.find(partner);
            const std::string& partnerName =
                written != gd5Names.end() && !written->second.empty() ? written->second : partner;
            if (flags.at_war) atWar.push_back(partnerName);
            if (flags.ally) allied.push_back(partnerName);
        }
        object[nm::kAtWarWith] = std::move(atWar);
        object[nm::kAlliedWith] = std::move(allied);
        object[nm::kClaims] = nation.claims;
        // Events a GD5 read carried untranslated go back as they came,
        // unless the translation writes the World's own events in their
        // place, which the warning below then says.
        const auto raw = object.find(nm::kScriptedEvents);
        if (raw == object.end() || (switches.translate_scripts && !world.events.empty())) {
            if (raw != object.end() && raw->is_array() && !raw->empty()) {
                ++replaced.nations;
                replaced.events += raw->size();
            }
            object[nm::kScriptedEvents] = Json::array();
        }

        byName[name] = std::move(object);
    }

    if (switches.translate_scripts && !world.events.empty()) {
        // Only the scripts the sidecar keeps bring back an event GD5 cannot hold.
        writeGd5Events(world.events, gd5Names, nationData, report, switches.sidecar ? &world.scripts : nullptr);
    }
    if (replaced.events != 0) {
        addWarning(report, gd5codes::kUntranslated,
                   std::to_string(replaced.events) + " GD5 scripted event(s) of " + std::to_string(replaced.nations) +
                       " nation(s), carried as GD5 had them, were not written: the map's own " +
                       std::to_string(world.events.size()) + " event(s) are written in their place");
    }
    addUnwrittenRelationsWarning(unwritten, switches.sidecar != 0, report);
    return nationData;
}

void settleGd5ScriptedEventsSetting(Json& meta, const Json& nationData) {
    bool written = false;
    for (const Json& nation : nationData) {
        if (!nation.is_object()) continue;
        const auto events = nation.find(nm::kScriptedEvents);
        if (events != nation.end() && events->is_array() && !events->empty()) {
            written = true;
            break;
        }
    }
    const auto settings = meta.find(gd5::metaMembers::kScenarioSettings);
    if (settings == meta.end() || !settings->is_object()) return;
    const auto flag = settings->find(gd5::scenarioMembers::kUseScriptedEvents);
    const bool on = flag != settings->end() && flag->is_boolean() && flag->get<bool>();
    if (written || on) (*settings)[gd5::scenarioMembers::kUseScriptedEvents] = written;
}

bool addOceanNation(Json& nationData, const std::vector<std::int64_t>& synthesizedIds) {
    if (synthesizedIds.empty() || nationData.contains(gd5::values::kOceanNation)) return false;
    const auto& c = gd5::values::kOceanNationColor;
    Json ocean = Json::object();
    ocean[nm::kName] = gd5::values::kOceanNation;
    ocean[nm::kAdjective] = "";
    ocean[nm::kColor] = Json::array({c[0], c[1], c[2]});
    ocean[nm::kLeaderName] = "";
    ocean[nm::kLeaderTitle] = "";
    ocean[nm::kIsPlayable] = false;
    ocean[nm::kManpower] = 0;
    ocean[nm::kMaterials] = 0;
    ocean[nm::kFuel] = 0;
    ocean[nm::kAtWarWith] = Json::array();
    ocean[nm::kAlliedWith] = Json::array();
    ocean[nm::kClaims] = Json::array();
    ocean[nm::kRelations] = Json::object();
    ocean[nm::kPendingDiplomacy] = Json::object();
    ocean[nm::kFlagData] = gd5::values::kDefaultPicture;
    ocean[nm::kPortraitData] = gd5::values::kDefaultPicture;
    ocean[nm::kScriptedEvents] = Json::array();
    nationData[gd5::values::kOceanNation] = std::move(ocean);
    return true;
}

}  // namespace zelvarin
