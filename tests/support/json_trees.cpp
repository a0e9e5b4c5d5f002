#include "support/json_trees.h"

#include <cstdint>
#include <utility>

#include "core/json_object.h"

namespace zelvarin::test {

namespace {

// Long enough to live outside the string object.
std::string longText(int i) { return "a text too long to be stored inline, number " + std::to_string(i); }

// Nested `depth` levels, arrays and objects taking turns; every level has
// leaves before and after the way down, so each level is entered with
// members still to free.
Json nested(int depth) {
    Json inner = Json::array({1, longText(0)});
    for (int level = 1; level < depth; ++level) {
        Json outer;
        if (level % 2 == 0) {
            outer = Json::array({level, longText(level)});
            outer.push_back(std::move(inner));
            outer.push_back(nullptr);
        } else {
            // With room for its members: a growing object copies them.
            outer = reservedObject(3);
            outer["before"] = longText(level);
            outer["down"] = std::move(inner);
            outer["after"] = level;
        }
        inner = std::move(outer);
    }
    return inner;
}

// Every member of every level a container of its own down to `depth`.
Json branching(int depth, int width) {
    if (depth == 0) return Json(longText(width));
    Json node = depth % 2 == 0 ? Json::array() : Json::object();
    for (int i = 0; i < width; ++i) {
        Json child = branching(depth - 1, width);
        if (node.is_array())
            node.push_back(std::move(child));
        else
            node["m" + std::to_string(i)] = std::move(child);
    }
    return node;
}

}  // namespace

std::vector<JsonTree> jsonTreesOfEveryShape() {
    std::vector<JsonTree> trees;
    Json numbers = Json::array();
    for (int i = 0; i < 1000; ++i) numbers.push_back(i * 0.5);
    trees.push_back({"a flat array of numbers", std::move(numbers)});

    Json texts = Json::object();
    for (int i = 0; i < 1000; ++i) texts["member " + std::to_string(i)] = longText(i);
    trees.push_back({"a flat object of texts", std::move(texts)});

    Json leaves = Json::array({nullptr, true, -1, std::uint64_t{1} << 63, 2.5, longText(1), Json::array(),
                               Json::object(), Json::binary({1, 2, 3}, 7)});
    trees.push_back({"an array of every kind of leaf", std::move(leaves)});

    Json onlyContainers = Json::array();
    Json single = Json::array({Json::array({Json::object({{"k", Json::array({Json::object()})}})})});
    for (int i = 0; i < 100; ++i) onlyContainers.push_back(single);
    trees.push_back({"containers holding only containers", std::move(onlyContainers)});

    trees.push_back({"nested 200,000 levels deep", nested(200000)});
    trees.push_back({"every member a container, 8 levels of 4", branching(8, 4)});
    return trees;
}

}  // namespace zelvarin::test
