// A number in a map must not make a writer build that many things: an
// industry level of two billion gives GD5 a bounded list of factories and a
// warning, quickly, whichever way the map came in.
#include <gtest/gtest.h>

#include <string>

#include "core/files.h"
#include "core/json.h"
#include "core/json_parse.h"
#include "gd5/gd5_provinces.h"
#include "support/odmap_fixture.h"
#include "support/temp_dir.h"
#include "zelvarin.h"

namespace zelvarin {
namespace {

// Looks for an exact code match among the report's entries; an empty report gives false.
bool reportHas(const zv_report* report, const std::string& code) {
    for (int i = 0; i < zv_report_count(report); ++i)
        if (code == zv_report_code(report, i)) return true;
    return false;
}

// The "buildings" of every province of a written map_data.json, each checked
// to hold at most the limit of factories.
void expectBoundedBuildings(const std::string& dir) {
    Bytes bytes;
    ASSERT_TRUE(readFileBytes(dir + "/map_data.json", bytes));
    // Reads map_data.json back through the project's JSON parser; the file must be an object keyed
    // by province.
    const Json mapData = parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(mapData.is_object());
    // seen keeps the check from passing when no province has a buildings list at all.
    bool seen = false;
    for (const auto& [key, province] : mapData.items()) {
        if (!province.contains("buildings")) continue;
        seen = true;
        // However large the industry level, each province's factory list must stay within
        // kMostFactoriesWritten.
        EXPECT_LE(province["buildings"].size(), std::size_t(kMostFactoriesWritten)) << key;
    }
    EXPECT_TRUE(seen);
}

TEST(HostileAmplification, IndustryLevelOfTwoBillionFromAnInterchangeDocument) {
    test::TempDir dir;
    // 2147483647, the largest 32-bit int, as the province's industry level in an interchange
    // document.
    zv_world* world = zv_world_from_json(R"({"provinces":[{"id":1,"name":"A","industry":2147483647}]})", nullptr);
    ASSERT_NE(world, nullptr) << zv_last_error();
    zv_report* report = nullptr;
    const std::string out = dir.file("out_gd5");
    ASSERT_EQ(zv_save(world, out.c_str(), ZV_FORMAT_GD5, nullptr, &report), 0) << zv_last_error();
    EXPECT_TRUE(reportHas(report, "gd5.industry"));
    zv_report_free(report);
    zv_world_free(world);
    expectBoundedBuildings(out);
}

TEST(HostileAmplification, IndustryLevelOfTwoBillionFromAnArchive) {
    test::TempDir dir;
    test::OdmapFixture fixture;
    // A level of two billion reaching the writer through resources.json of an .odmap archive,
    // keyed by province id 1.
    fixture.json("resources.json") = {{"1", {{"industry", {{"level", 2000000000}}}}}};
    const std::string in = fixture.write(dir.file("in.odmap"));
    const std::string out = dir.file("out_gd5");
    zv_report* report = nullptr;
    ASSERT_EQ(zv_convert(in.c_str(), out.c_str(), ZV_FORMAT_GD5, nullptr, &report), 0) << zv_last_error();
    // The save must still succeed, and the report must carry the gd5.industry warning for the cut.
    EXPECT_TRUE(reportHas(report, "gd5.industry"));
    zv_report_free(report);
    expectBoundedBuildings(out);
}

TEST(HostileAmplification, IndustryAtTheLimitIsWrittenWhole) {
    test::TempDir dir;
    // Industry exactly at the cap must give no warning and exactly that many buildings, so the
    // limit is inclusive.
    const std::string text = R"({"provinces":[{"id":1,"name":"A","industry":)" +
                             std::to_string(kMostFactoriesWritten) + "}]}";
    zv_world* world = zv_world_from_json(text.c_str(), nullptr);
    ASSERT_NE(world, nullptr);
    zv_report* report = nullptr;
    const std::string out = dir.file("out_gd5");
    ASSERT_EQ(zv_save(world, out.c_str(), ZV_FORMAT_GD5, nullptr, &report), 0) << zv_last_error();
    EXPECT_FALSE(reportHas(report, "gd5.industry"));
    zv_report_free(report);
    zv_world_free(world);
    Bytes bytes;
    ASSERT_TRUE(readFileBytes(out + "/map_data.json", bytes));
    const Json mapData = parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // One province went in, so map_data.json must hold exactly one entry.
    ASSERT_EQ(mapData.size(), 1u);
    EXPECT_EQ(mapData.begin()->at("buildings").size(), std::size_t(kMostFactoriesWritten));
}

}  // namespace
}  // namespace zelvarin
