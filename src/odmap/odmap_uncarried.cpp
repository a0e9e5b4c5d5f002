#include "odmap/odmap_uncarried.h"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/json_read.h"
#include "odmap/odmap_carried.h"
#include "odmap/odmap_codes.h"
#include "sidecar/sidecar_document.h"
#include "sidecar/uncarried.h"
#include "translate/research.h"

namespace zelvarin {

namespace {

// The condition kinds an entry script can test; any other is written as a
// comment, which reads back as nothing.
bool scriptsCanTest(const std::string& kind) {
    return kind == "always" || kind == "turn" || kind == "variable" || kind == "at_war_with" ||
           kind == "in_faction_with";
}

bool nonEmptyObject(const Json* value) { return value != nullptr && value->is_object() && !value->empty(); }
bool nonEmpty(const Json* value) {
    return value != nullptr && !value->is_null() && !((value->is_object() || value->is_array()) && value->empty());
}

// Members of the GD5 nation object the model does not hold, besides its
// research levels (a kind of their own), that differ from what a GD5 write
// gives a nation of its own accord: those would come back anyway.
bool hasGd5NationMembers(const Nation& nation) {
    const Json* gd5 = findMember(nation.extra, kExtraGd5);
    if (!nonEmptyObject(gd5)) return false;
    static const Json kWrittenAnyway = Json::parse(
        R"({"manpower":0,"fuel":0,"pending_diplomacy":{},"relations":{},"portrait_data":"DEFAULT",)"
        R"("flag_data":"DEFAULT","scripted_events":[]})");
    for (auto it = gd5->begin(); it != gd5->end(); ++it) {
        if (it.key() == kGd5ResearchMember) continue;
        // GD5's name of the nation is its name in the World too.
        if (it.key() == "name" && it.value().is_string() && it.value().get_ref<const std::string&>() == nation.name) {
            continue;
        }
        const Json* standard = findMember(kWrittenAnyway, it.key());
        if (standard == nullptr || *standard != it.value()) return true;
    }
    return false;
}

// Any member that is more than an empty value: a GD5 write gives every
// province empty queues of its own accord.
bool hasNonEmptyMember(const Json* object) {
    if (object == nullptr || !object->is_object()) return nonEmpty(object);
    for (auto it = object->begin(); it != object->end(); ++it) {
        if (nonEmpty(&it.value())) return true;
    }
    return false;
}

// GD5 research levels reach research.json only through GD5's tech tree,
// which only the sidecar brings along: without it, or when no level
// unlocks a technology, they are gone.
bool losesGd5Research(const Nation& nation, const Json* techTree) {
    const Json* gd5 = findMember(nation.extra, kExtraGd5);
    const Json* levels = gd5 != nullptr ? findMember(*gd5, kGd5ResearchMember) : nullptr;
    if (!nonEmptyObject(levels)) return false;
    return !nonEmptyObject(techTree) || odResearchFromGd5(*levels, *techTree).empty();
}

bool hasGd5ProvinceMembers(const Province& province) {
    if (hasNonEmptyMember(findMember(province.extra, kExtraGd5)) ||
        nonEmpty(findMember(province.extra, kExtraGd5Buildings))) {
        return true;
    }
    // armies.json holds a unit's owner and count only.
    const Json* garrison = findMember(province.extra, kExtraGarrison);
    if (garrison == nullptr || !garrison->is_array()) return false;
    for (const Json& unit : *garrison) {
        if (nonEmpty(findMember(unit, garrisonMembers::kGd5)) || findMember(unit, garrisonMembers::kNaval) != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace

void addOdmapUncarriedWarnings(const World& world, const ConvertSwitches& switches, Report& report) {
    std::size_t terrain = 0;
    std::size_t sea = 0;
    std::size_t cores = 0;
    std::size_t gd5Provinces = 0;
    for (const Province& province : world.provinces) {
        if (!province.terrain.empty()) ++terrain;
        if (province.is_sea) ++sea;
        if (!province.cores.empty()) ++cores;
        if (hasGd5ProvinceMembers(province)) ++gd5Provinces;
    }
    const Json* gd5Data = findMember(world.sidecar, kSidecarGd5);
    const Json* techTree = gd5Data != nullptr ? findMember(*gd5Data, kGd5TechTree) : nullptr;
    std::size_t details = 0;
    std::size_t research = 0;
    std::size_t gd5Nations = 0;
    for (const Nation& nation : world.nations) {
        if (!nation.adjective.empty() || !nation.leader_name.empty() || !nation.leader_title.empty() ||
            !nation.playable) {
            ++details;
        }
        if (losesGd5Research(nation, techTree)) ++research;
        if (hasGd5NationMembers(nation)) ++gd5Nations;
    }

    UncarriedList list;
    list.add("province terrain", terrain, "province");
    list.add("the sea flag", sea, "sea province", "each reads back as land");
    list.add("cores", cores, "province");
    // The entry scripts made from events hold their game logic only; with
    // the translation off the bridging names the events themselves.
    if (switches.translate_scripts) {
        std::size_t names = 0;
        std::size_t triggers = 0;
        std::size_t untestable = 0;
        for (const Event& event : world.events) {
            if (!event.name.empty()) ++names;
            if (!event.trigger.empty() && event.trigger != "both") ++triggers;
            for (const Condition& condition : event.conditions) {
                if (!scriptsCanTest(condition.kind)) ++untestable;
            }
        }
        list.add("event names", names, "event");
        list.add("AI-only and player-only event triggers", triggers, "event");
        list.add("conditions an entry script cannot test", untestable, "condition");
    }
    list.add("GD5 research levels", research, "nation");
    list.add("nation adjectives, leaders and playable flags", details, "nation");
    list.add("GD5 members of nations the model does not hold", gd5Nations, "nation");
    list.add("GD5 members of provinces the model does not hold (buildings, units, queues)", gd5Provinces,
             "province");
    const MapDate& date = world.date;
    list.add("the day and turn of the map date", date.day != 1 || date.turn != 0 ? 1 : 0, "",
             "day " + std::to_string(date.day) + ", turn " + std::to_string(date.turn));
    const bool terrainPicture = world.sidecar_blobs.count(kTerrainBlob) != 0;
    list.add("GD5's own files (the rest of meta.json, history.json, the tech tree, terrain.png)",
             nonEmptyObject(gd5Data) || terrainPicture ? 1 : 0, "");
    reportUncarried(list, odcodes::kUncarried, "an .odmap", report);
}

void addUnkeptMembersWarning(const Archive& archive, Report& report) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const ZipEntry& entry : archive) {
        if (!entry.is_dir && isKeptMemberName(entry.name) && seen.insert(entry.name).second) names.push_back(entry.name);
    }
    if (names.empty()) return;
    addWarning(report, odcodes::kUncarried,
               "with the sidecar switch off, members the model does not hold are not kept: " + namesWithCount(names) +
                   "; a map written from this one leaves them out");
}

}  // namespace zelvarin
