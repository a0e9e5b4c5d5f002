#include "gd5/gd5_research.h"

#include <cstddef>
#include <vector>

#include "core/json_object.h"
#include "core/json_read.h"
#include "gd5/gd5_codes.h"
#include "gd5/gd5_layout.h"
#include "gd5/gd5_shared.h"
#include "sidecar/sidecar_document.h"
#include "translate/research.h"

namespace zelvarin {

namespace {

namespace tm = gd5::techMembers;

// The Open Doctrines research nodes a nation carries: the texts of its
// extra "od" "research" array, other elements skipped.
std::vector<std::string> odResearchNodes(const Nation& nation) {
    std::vector<std::string> nodes;
    if (!nation.extra.is_object()) return nodes;
    const auto od = nation.extra.find(kExtraOd);
    if (od == nation.extra.end() || !od->is_object()) return nodes;
    const auto research = od->find("research");
    if (research == od->end() || !research->is_array()) return nodes;
    for (const Json& node : *research) {
        if (node.is_string()) nodes.push_back(node.get<std::string>());
    }
    return nodes;
}

}  // namespace

Json dateResearch(const Json& techTree, std::int32_t year) {
    Json levels = Json::object();
    // The names of a parsed or built object are unique.
    for (const auto& [name, entry] : techTree.items()) {
        if (!entry.is_object()) continue;
        const bool unlimited =
            entry.contains(tm::kMaxLvl) && readInt32(entry, tm::kMaxLvl, 0) == gd5::values::kUnlimitedMaxLvl;
        appendNewMember(levels, name, unlimited ? 1800 : 0);
    }
    JsonObjectBuilder byName(levels);
    // The basic land units start from nothing unless their years say otherwise.
    for (const char* basic : gd5::values::kBasicLandUnits) {
        if (Json* level = byName.find(basic)) *level = 0;
    }
    for (const auto& [name, entry] : techTree.items()) {
        if (!entry.is_object()) continue;
        const auto years = entry.find(tm::kYears);
        if (years == entry.end() || !years->is_array()) continue;
        const bool infantry = readString(entry, tm::kCategory, "") == gd5::values::kInfantryCategory;
        std::int64_t count = 0;
        for (const Json& y : *years) {
            if (!y.is_number()) continue;
            const std::int32_t listed = asInt32(y);
            if (infantry ? listed <= year : listed < year) ++count;
        }
        if (count > 0) byName[name] = count;
    }
    return levels;
}

bool hasGd5Research(const Json& nationObject) {
    if (!nationObject.is_object()) return false;
    const auto research = nationObject.find(gd5::nationMembers::kResearch);
    return research != nationObject.end() && research->is_object() && !research->empty();
}

void assignGd5Research(Json& nationData, Json& meta, const World& world, const Gd5NameMap& gd5Names,
                       const std::string& dest, Report& report) {
    std::size_t without = 0;
    for (const auto& member : nationData.items()) {
        if (!hasGd5Research(member.value())) ++without;
    }
    if (without == 0) return;

    // Found and read in one step, below the folder it was found in: the
    // file found is the file read.
    std::string path;
    Bytes bytes;
    // A damaged or unreadable tech tree belongs to the installation, not to
    // this map: its diagnostics are not the map's. A tree passed over
    // because another user could have put it there is said, as the tree
    // this map's research then does not come from.
    Report scratch;
    const bool read = readResearchTemplateBytes(dest, path, bytes, scratch, -1, &report);
    if (path.empty()) {
        addWarning(report, gd5codes::kResearch,
                   std::to_string(without) +
                       " nation(s) have no research, and GD5's tech tree was not found beside the destination "
                       "(data/json/research_template.json). They will start at level zero in everything. Convert "
                       "into a GD5 installation, or set research in GD5's own research editor.");
        return;
    }
    const Json techTree = read ? parseGd5JsonBytes(path, bytes, scratch) : Json();
    if (!techTree.is_object() || techTree.empty()) {
        addWarning(report, gd5codes::kResearch, "GD5's tech tree at " + path + " could not be read");
        return;
    }

    const Json byDate = dateResearch(techTree, world.date.year);

    // The first World nation written under each GD5 name.
    std::map<std::string, const Nation*> nationByName;
    for (const Nation& nation : world.nations) {
        const auto name = gd5Names.find(nation.key);
        nationByName.emplace(name == gd5Names.end() ? std::string() : name->second, &nation);
    }

    std::size_t translated = 0;
    for (auto& [name, object] : nationData.items()) {
        if (hasGd5Research(object)) continue;
        Json research = byDate;
        const auto nation = nationByName.find(name);
        if (nation != nationByName.end()) {
            const std::vector<std::string> nodes = odResearchNodes(*nation->second);
            if (!nodes.empty()) {
                const Json fromNodes = gd5ResearchFromOd(nodes, techTree);
                if (fromNodes.is_object() && !fromNodes.empty()) {
                    for (const auto& [tech, level] : fromNodes.items()) research[tech] = level;
                    ++translated;
                }
            }
        }
        object[gd5::nationMembers::kResearch] = std::move(research);
    }

    if (translated > 0) {
        addInfo(report, gd5codes::kResearch,
                "translated the research of " + std::to_string(translated) +
                    " nation(s) from the nodes carried in the map, rather than from its date");
    }
    const auto carried = meta.find(gd5::metaMembers::kDefaultResearch);
    if (carried == meta.end() || carried->is_null()) meta[gd5::metaMembers::kDefaultResearch] = byDate;
    addInfo(report, gd5codes::kResearch,
            "gave " + std::to_string(without) + " nation(s) the research level GD5's own tech tree puts at " +
                std::to_string(world.date.year) + ", across " + std::to_string(techTree.size()) +
                " technologies. Open Doctrines does not store research in a map -- its tree is compiled into the "
                "game and seeded by ISO code.");
}

}  // namespace zelvarin
