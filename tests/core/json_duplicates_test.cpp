// Members named twice in one object: the parse tells each, by its JSON
// pointer, and still reads what it always read (the first place, the last
// value), also in objects large enough to be indexed and taken whole.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/json_parse.h"
#include "support/sanitized_build.h"

namespace zelvarin {
namespace {

std::string manyMembers(std::size_t count, const std::string& repeated) {
    std::string text = "{\"big\":{";
    for (std::size_t i = 0; i < count; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    return text + repeated + "}}";
}

TEST(JsonDuplicateMembers, EachIsNamedByItsPointer) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t count;
        std::vector<std::string> first;
    };
    const Case cases[] = {
        {"none", R"({"a":1,"b":{"a":2},"c":[{"a":3},{"a":4}]})", 0, {}},
        {"at the top", R"({"a":1,"b":2,"a":3})", 1, {"/a"}},
        {"inside an array element", R"({"x":[{"b":1},{"b":2,"c":0,"b":3}]})", 1, {"/x/1/b"}},
        {"names escaped", R"({"a/b~":{"c":1,"c":2}})", 1, {"/a~1b~0/c"}},
        // The second "p" is itself a repeat, and its value repeats "q".
        {"a repeat inside a repeat", R"({"o":{"p":{},"r":0,"p":{"q":1,"q":2}}})", 2, {"/o/p", "/o/p/q"}},
        {"a few named, the rest counted", R"({"a":0,"a":1,"a":2,"a":3,"a":4,"a":5,"a":6,"b":0,"b":1})", 7,
         {"/a", "/a", "/a", "/a", "/a"}},
        {"in an object indexed and taken whole", manyMembers(5000, "\"k10\":-1"), 1, {"/big/k10"}},
    };
    for (const Case& c : cases) {
        JsonDuplicateMembers duplicates;
        const Json value = parseJson(c.text, duplicates);
        EXPECT_EQ(duplicates.count, c.count) << c.name;
        EXPECT_EQ(duplicates.first, c.first) << c.name;
        // What is read does not change.
        EXPECT_EQ(value, parseJson(c.text)) << c.name;
    }
    JsonDuplicateMembers duplicates;
    EXPECT_EQ(parseJson(manyMembers(5000, "\"k10\":-1"), duplicates)["big"]["k10"], -1);
}

TEST(JsonDuplicateMembers, ManyRepeatsCostNoMoreThanNewMembers) {
    if (test::kSanitizedBuild) GTEST_SKIP() << "timing";
    constexpr std::size_t kMembers = 200000;
    std::string repeated = "{";
    std::string distinct = "{";
    for (std::size_t i = 0; i < kMembers; ++i) {
        repeated += std::string(i == 0 ? "" : ",") + "\"k" + std::to_string(i % 1000) + "\":{\"a\":[1]}";
        distinct += std::string(i == 0 ? "" : ",") + "\"k" + std::to_string(i) + "\":{\"a\":[1]}";
    }
    repeated += "}";
    distinct += "}";
    const auto time = [](const std::string& text) {
        const auto start = std::chrono::steady_clock::now();
        JsonDuplicateMembers duplicates;
        parseJson(text, duplicates);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    JsonDuplicateMembers duplicates;
    parseJson(repeated, duplicates);
    EXPECT_EQ(duplicates.count, kMembers - 1000);
    EXPECT_LT(time(repeated), 4 * time(distinct) + 0.05);
}

}  // namespace
}  // namespace zelvarin
