// The interface as a C++ caller sees it: only the public header.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "zelvarin.h"

namespace {

std::string takeText(char* text) {
    std::string out = text == nullptr ? "<null>" : text;
    zv_string_free(text);
    return out;
}

TEST(Interface, VersionAndNames) {
    EXPECT_STREQ(zv_version_string(), "0.4.1");
    EXPECT_EQ(zv_version_major(), 0);
    EXPECT_EQ(zv_version_minor(), 4);
    EXPECT_EQ(zv_version_patch(), 1);
    EXPECT_EQ(zv_abi_version(), 2);
    EXPECT_STREQ(zv_format_name(0), "unknown");
    EXPECT_STREQ(zv_format_name(-1), "unknown");
    EXPECT_STREQ(zv_format_name(3), "unknown");
    EXPECT_STREQ(zv_format_name(1), "odmap");
    EXPECT_STREQ(zv_format_name(2), "gd5");
}

TEST(Interface, OptionDefaults) {
    zv_options_defaults(nullptr);
    ConvertOptions o{0, 5, 0, 9, 9, 0};
    zv_options_defaults(&o);
    EXPECT_EQ(o.sidecar, 1);
    EXPECT_EQ(o.derive_geometry, 1);
    EXPECT_EQ(o.translate_scripts, 1);
    EXPECT_EQ(o.strict, 0);
    EXPECT_EQ(o.redraw_terrain, 0);
    EXPECT_EQ(o.synthesize_ocean, 1);
}

TEST(Interface, NullHandlesAreHarmless) {
    EXPECT_EQ(zv_report_count(nullptr), 0);
    EXPECT_EQ(zv_report_severity(nullptr, 0), -1);
    EXPECT_STREQ(zv_report_code(nullptr, 0), "");
    EXPECT_STREQ(zv_report_message(nullptr, 0), "");
    EXPECT_EQ(zv_report_worst(nullptr), 0);
    EXPECT_EQ(takeText(zv_report_to_json(nullptr)), "[]");
    zv_report_free(nullptr);
    zv_string_free(nullptr);
    EXPECT_EQ(zv_world_province_count(nullptr), 0);
    EXPECT_EQ(zv_world_nation_count(nullptr), 0);
    EXPECT_EQ(zv_world_script_count(nullptr), 0);
    EXPECT_STREQ(zv_world_name(nullptr), "");
    EXPECT_EQ(zv_world_origin(nullptr), 0);
    zv_world_free(nullptr);
    EXPECT_EQ(takeText(zv_world_to_json(nullptr)), "{}");
    EXPECT_EQ(zv_detect(nullptr), 0);
}

// Each reporting call with a missing argument: the caller's place receives
// an empty Report even though the call fails, and the last error names it.
TEST(Interface, MissingArgumentsStillHandBackAReport) {
    struct Case {
        const char* name;
        std::function<bool(zv_report**)> call;  // true when the call failed
        const char* error;
    };
    const Case cases[] = {
        {"convert", [](zv_report** r) { return zv_convert(nullptr, "out", 2, nullptr, r) == 1; },
         "zv_convert needs an input and an output path"},
        {"convert-output", [](zv_report** r) { return zv_convert("in", nullptr, 2, nullptr, r) == 1; },
         "zv_convert needs an input and an output path"},
        {"load", [](zv_report** r) { return zv_load(nullptr, 0, nullptr, r) == nullptr; }, "zv_load needs a path"},
        {"save", [](zv_report** r) { return zv_save(nullptr, "out", 2, nullptr, r) == 1; },
         "zv_save needs a world and a path"},
        {"from_json", [](zv_report** r) { return zv_world_from_json(nullptr, r) == nullptr; },
         "zv_world_from_json needs a document"},
        {"roundtrip", [](zv_report** r) { return zv_roundtrip_check(nullptr, 2, nullptr, r) == -1; },
         "zv_roundtrip_check needs a path"},
    };
    for (const Case& c : cases) {
        zv_report* report = reinterpret_cast<zv_report*>(0x1);
        EXPECT_TRUE(c.call(&report)) << c.name;
        ASSERT_NE(report, nullptr) << c.name;
        EXPECT_EQ(zv_report_count(report), 0) << c.name;
        EXPECT_EQ(zv_report_worst(report), 0) << c.name;
        EXPECT_STREQ(zv_last_error(), c.error) << c.name;
        EXPECT_EQ(takeText(zv_report_to_json(report)), "[]");
        EXPECT_EQ(zv_report_severity(report, 0), -1);
        EXPECT_STREQ(zv_report_code(report, -1), "");
        zv_report_free(report);
        // Without a place nothing is left allocated (the sanitizer build checks).
        EXPECT_TRUE(c.call(nullptr)) << c.name;
    }
}

TEST(Interface, LoadWithAnUnknownFormatDoesNotLookAtThePath) {
    zv_report* report = nullptr;
    EXPECT_EQ(zv_load("/no/such/path", 3, nullptr, &report), nullptr);
    EXPECT_STREQ(zv_last_error(), "/no/such/path is neither an Open Doctrines .odmap nor a GD5 map directory");
    EXPECT_EQ(zv_report_count(report), 0);
    zv_report_free(report);
}

TEST(Interface, DetectSetsNoLastError) {
    zv_load("/first/failure", 3, nullptr, nullptr);
    const std::string before = zv_last_error();
    EXPECT_EQ(zv_detect("/definitely/not/here"), 0);
    EXPECT_EQ(zv_last_error(), before);
}

TEST(Interface, LastErrorBelongsToItsThread) {
    zv_load(nullptr, 0, nullptr, nullptr);
    std::string other = "unset";
    std::thread([&] { other = zv_last_error(); }).join();
    EXPECT_EQ(other, "");
    std::thread([] { zv_save(nullptr, nullptr, 2, nullptr, nullptr); }).join();
    EXPECT_STREQ(zv_last_error(), "zv_load needs a path");
}

TEST(Interface, AReportMadeOnOneThreadIsFreedOnAnother) {
    zv_report* report = nullptr;
    std::thread([&] { zv_convert(nullptr, nullptr, 0, nullptr, &report); }).join();
    ASSERT_NE(report, nullptr);
    std::thread([&] { zv_report_free(report); }).join();
}

}  // namespace
