/*
 * Carries research both ways through a fixed table whose rows pair an ordered line of Open
 * Doctrines nodes with GD5 technologies. From GD5, a row's share is the largest level-to-max_lvl
 * fraction among its multi-level technologies, and that share of the row's nodes, rounded up, is
 * taken from the front; a researched single-level technology only guarantees the first node. Back
 * to GD5, the deepest held node fixes the share, and each multi-level technology gets max_lvl
 * times it, rounded down.
 */
#include "translate/research.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "core/json_read.h"

namespace zelvarin {

namespace {

// Nodes are taken as a prefix, so their order within a row is their rank; every technology of the
// row shares the one fraction.
struct BridgeRow {
    std::vector<std::string_view> nodes;
    std::vector<std::string_view> technologies;
};

const std::array<BridgeRow, 4>& researchBridge() {
    static const std::array<BridgeRow, 4> rows = {{
        {{"ind1", "ind2", "ind3", "ind4", "ind5", "ind6", "ind7", "ind8", "ind9", "ind10"},
         {"factory", "fuel_refining", "resource_refining", "bergius_process", "basic_factory"}},
        {{"navy1", "navy2", "navy3", "navy4", "navy5", "navy6", "navy7", "navy8", "navy9", "navy10"},
         {"destroyer", "submarine", "aircraft_carrier", "battleship", "dreadnought"}},
        {{"arty1", "arty2", "arty3"}, {"artillery"}},
        {{"conscript1", "conscript2", "conscript3", "conscript4", "conscript5", "conscript6"},
         {"general_recruitment", "recruitment_buildings", "basic_recruitment"}},
    }};
    return rows;
}

// A positive level in either technology adds the single node "basic_training"; gd5ResearchFromOd
// has no row for it, so nothing is written back for it.
constexpr std::array<std::string_view, 2> kBasicTrainingSources = {"infantry_type", "militia"};

// 2^63: the first double past the 64-bit integer range.
constexpr double kIntegerLimit = 9223372036854775808.0;

// A level or a maximum that is not a number counts as nothing. Huge and
// infinite values are kept: a ratio of two of them is exact, and only a
// value that becomes an integer is held inside the integer range.
double numberOrZero(double value) { return std::isnan(value) ? 0 : value; }

// Clamps before casting, since converting a double outside the 64-bit range is undefined; -2^63
// itself fits and is cast directly.
std::int64_t toInteger(double value) {
    if (std::isnan(value)) return 0;
    if (value >= kIntegerLimit) return std::numeric_limits<std::int64_t>::max();
    if (value < -kIntegerLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

}  // namespace

double techMaxLevel(const Json& techTree, const std::string& technology) {
    if (!techTree.is_object()) return 0;
    const auto entry = techTree.find(technology);
    if (entry == techTree.end() || !entry->is_object()) return 0;
    return readDouble(*entry, kGd5MaxLvlMember, 0);
}

double researchLevel(const Json& research, const std::string& technology) {
    if (!research.is_object()) return 0;
    const auto level = research.find(technology);
    if (level == research.end() || !level->is_number()) return 0;
    return level->get<double>();
}

std::vector<std::string> odResearchFromGd5(const Json& research, const Json& techTree) {
    std::vector<std::string> nodes;
    if (!research.is_object() || research.empty()) return nodes;

    for (const BridgeRow& row : researchBridge()) {
        double share = 0;
        bool reached = false;
        for (std::string_view technology : row.technologies) {
            const std::string name(technology);
            const double maxLevel = numberOrZero(techMaxLevel(techTree, name));
            // A technology the tree lacks, or bounds at zero or less, says nothing about the row.
            if (maxLevel <= 0) continue;
            const double level = numberOrZero(researchLevel(research, name));
            // Example: level 3 of max_lvl 5 gives a share of 0.6; the row keeps the largest share
            // of its technologies.
            if (maxLevel > 1) {
                // Capped at 1 before dividing, so that an infinite level of an
                // infinite maximum is all of it rather than no number.
                share = std::max(share, level >= maxLevel ? 1.0 : std::max(level, 0.0) / maxLevel);
            } else if (level > 0) {
                // A technology that is either researched or not.
                reached = true;
            }
        }
        if (share <= 0 && !reached) continue;
        const double n = static_cast<double>(row.nodes.size());
        // Example: a row of 10 nodes at share 0.6 takes 6 nodes, ind1..ind6; at 0.61 the ceiling
        // takes 7. The min keeps the count within the row.
        std::size_t count = static_cast<std::size_t>(std::min(std::ceil(n * share), n));
        // A researched on/off technology with no share still gives the row's first node.
        if (reached) count = std::max<std::size_t>(count, 1);
        for (std::size_t i = 0; i < count; ++i) nodes.emplace_back(row.nodes[i]);
    }

    for (std::string_view source : kBasicTrainingSources) {
        if (researchLevel(research, std::string(source)) > 0) {
            nodes.emplace_back("basic_training");
            break;
        }
    }

    // Sorting then removing adjacent repeats gives byte order with each node once.
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    return nodes;
}

Json gd5ResearchFromOd(const std::vector<std::string>& nodes, const Json& techTree) {
    Json levels = Json::object();
    if (nodes.empty() || !techTree.is_object()) return levels;

    const std::unordered_set<std::string_view> held(nodes.begin(), nodes.end());
    for (const BridgeRow& row : researchBridge()) {
        std::size_t hit = 0;
        // hit is one past the deepest held node, so gaps are ignored: holding only "ind3" of ten
        // gives 3 and a share of 0.3.
        for (std::size_t i = 0; i < row.nodes.size(); ++i) {
            if (held.count(row.nodes[i]) != 0) hit = i + 1;
        }
        if (hit == 0) continue;
        const double share = static_cast<double>(hit) / static_cast<double>(row.nodes.size());
        for (std::string_view technology : row.technologies) {
            const std::string name(technology);
            const double maxLevel = numberOrZero(techMaxLevel(techTree, name));
            // Single-level technologies are never written back; from GD5 they only ever forced a
            // first node.
            if (maxLevel <= 1) continue;
            // Example: share 0.6 of max_lvl 5 gives 3, the level that produced 6 of 10 nodes; 0.3
            // of 5 gives floor(1.5) = 1.
            levels[name] = toInteger(std::floor(maxLevel * share));
        }
    }
    return levels;
}

}  // namespace zelvarin
