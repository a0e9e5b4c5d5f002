#include "core/json.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/json_trees.h"

namespace zelvarin {
namespace {

using test::JsonTree;
using test::jsonTreesOfEveryShape;

// A value dies inside a live one in two ways: taken out, or overwritten.
// Either way its whole tree is freed (the sanitizer build sees a member freed
// twice or left behind) and the values around it stay as they were. The
// deepest tree is far deeper than a recursive free could go.
TEST(JsonFreeing, AValueOfAnyShapeDiesInsideALiveOneAndLeavesTheRestAsItWas) {
    for (JsonTree& tree : jsonTreesOfEveryShape()) {
        SCOPED_TRACE(tree.shape);
        if (tree.shape.find("deep") == std::string::npos) {
            // Copied only where a copy does not recurse too deep.
            Json erased = Json::array({Json::object({{"before", 1}})});
            erased.push_back(tree.value);
            erased.push_back(Json::array({"after"}));
            erased.erase(1);
            EXPECT_EQ(erased.dump(), R"([{"before":1},["after"]])");
        }
        Json overwritten = Json::object();
        overwritten["before"] = Json::array({1, 2});
        overwritten["tree"] = nullptr;
        overwritten["after"] = "after";
        overwritten["tree"] = std::move(tree.value);
        overwritten["tree"] = 7;
        EXPECT_EQ(overwritten.dump(), R"({"before":[1,2],"tree":7,"after":"after"})");
    }
}

// A tree is freed from any of its members too: a branch taken out of a deep
// tree, and then the rest of the tree.
TEST(JsonFreeing, ABranchOfADeepTreeDiesBeforeTheTree) {
    std::vector<JsonTree> trees = jsonTreesOfEveryShape();
    for (JsonTree& tree : trees) {
        if (tree.shape.find("deep") == std::string::npos) continue;
        Json* level = &tree.value;
        for (int i = 0; i < 1000; ++i) level = level->is_array() ? &(*level)[2] : &(*level)["down"];
        Json branch = std::move(*level);
        ASSERT_TRUE(branch.is_array() || branch.is_object());
        *level = "cut";
        branch = nullptr;
        tree.value = nullptr;
        EXPECT_TRUE(tree.value.is_null());
    }
}

}  // namespace
}  // namespace zelvarin
