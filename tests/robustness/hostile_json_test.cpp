// JSON nested far deeper than any map needs is refused by the parser with a
// clear message, without recursing once per level and within bounded memory.
#include <gtest/gtest.h>

#include <string>

#include "core/report.h"
#include "memory_probe.h"
#include "zelvarin.h"

namespace zelvarin {
namespace {

// A hundred thousand levels is far past the 512-level limit named in the expected error, so every
// case below must be refused at the limit.
constexpr int kDepth = 100000;

// Opens every level before closing any, e.g. depth 2 gives "[[]]", so the innermost array is empty
// and the depth is exactly `depth`.
std::string nestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Wraps the value 1 in `depth` single-key objects, e.g. depth 2 gives {"a":{"a":1}}.
std::string nestedObjects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{\"a\":";
    text += "1";
    text += std::string(depth, '}');
    return text;
}

// The unclosed case never ends its arrays, yet the same nesting error is expected, so the depth
// limit must be hit before the end of input is noticed.
TEST(HostileJson, InterchangeDocumentsNestedAHundredThousandDeepAreRefused) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"arrays at the root", nestedArrays(kDepth)},
        {"objects at the root", nestedObjects(kDepth)},
        {"a province's extra", "{\"provinces\":[{\"id\":1,\"extra\":" + nestedArrays(kDepth) + "}]}"},
        {"unclosed", std::string(kDepth, '[')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setLastError("");
        // Starting from null proves that zv_world_from_json hands back a report even when it
        // refuses the document.
        zv_report* report = nullptr;
        zv_world* world = nullptr;
        // The parse runs inside the probe so its peak memory is measured; when the probe yields no
        // value the memory bound below is skipped.
        const std::optional<long> growth =
            test::peakGrowthKib([&] { world = zv_world_from_json(c.text.c_str(), &report); });
        EXPECT_EQ(world, nullptr);
        ASSERT_NE(report, nullptr);
        zv_report_free(report);
        const std::string error = zv_last_error();
        EXPECT_EQ(error.rfind("could not parse the model: ", 0), 0u) << error;
        EXPECT_NE(error.find("nesting deeper than 512 levels"), std::string::npos) << error;
        if (growth) {
            EXPECT_LT(*growth, test::kBoundedGrowthKib);
        }
        // Frees whatever came back, so a world built against expectation is not left behind.
        zv_world_free(world);
    }
}

// Depth is 504: root object 1, provinces array 2, province object 3, extra object 4, then 500
// arrays, which stays under 512.
TEST(HostileJson, NestingWithinTheLimitIsRead) {
    const std::string text = "{\"provinces\":[{\"id\":1,\"extra\":{\"deep\":" + nestedArrays(500) + "}}]}";
    zv_world* world = zv_world_from_json(text.c_str(), nullptr);
    ASSERT_NE(world, nullptr) << zv_last_error();
    EXPECT_EQ(zv_world_province_count(world), 1);
    // The serialized text is owned by the caller and released with zv_string_free.
    char* json = zv_world_to_json(world);
    ASSERT_NE(json, nullptr);
    zv_string_free(json);
    zv_world_free(world);
}

}  // namespace
}  // namespace zelvarin
