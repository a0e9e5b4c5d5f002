// Whole conversions through the public header: an Open Doctrines map to GD5
// and back, a GD5 map to Open Doctrines and back, and the round-trip check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/odmap_fixture.h"
#include "support/temp_dir.h"
#include "zelvarin.h"

namespace {

using zelvarin::test::OdmapFixture;
using zelvarin::test::TempDir;

// What a caller sees of a map through the accessors. The field-by-field
// comparison (less what the formats derive) is zv_roundtrip_check's job.
std::string summary(const std::string& path) {
    // Format 0 leaves the format to be detected from the path. A path that is neither kind fails,
    // with the message that ThreadsSeeOnlyTheirOwnLastError expects.
    zv_world* world = zv_load(path.c_str(), 0, nullptr, nullptr);
    // A failed load becomes part of the summary string, so a failing EXPECT_EQ prints the
    // library's error instead of the test dereferencing a null world.
    if (world == nullptr) return std::string("load failed: ") + zv_last_error();
    // The name, province count, nation count and origin's format name are joined by " | ", for
    // example "Fixture Map | 3 provinces | 2 nations | odmap". All of it is copied into out before
    // the world is freed below.
    const std::string out = std::string(zv_world_name(world)) + " | " + std::to_string(zv_world_province_count(world)) +
                            " provinces | " + std::to_string(zv_world_nation_count(world)) + " nations | " +
                            zv_format_name(zv_world_origin(world));
    zv_world_free(world);
    return out;
}

// Scans the report's codes in order and stops at the first match. A report with no entries gives
// false.
bool hasCode(zv_report* report, const std::string& code) {
    for (int i = 0; i < zv_report_count(report); ++i) {
        if (code == zv_report_code(report, i)) return true;
    }
    return false;
}

// The fixture goes to GD5 and back to .odmap. Each file must be detected as its own format, and
// all three summaries must agree on name and counts. The round-trip check must pass and say so
// with "roundtrip.ok".
TEST(Conversion, OpenDoctrinesToGd5AndBack) {
    TempDir dir;
    const std::string source = OdmapFixture().write(dir.file("source.odmap"));
    const std::string gd5 = dir.file("gd5map");
    const std::string back = dir.file("back.odmap");
    ASSERT_EQ(zv_detect(source.c_str()), ZV_FORMAT_ODMAP);

    zv_report* report = nullptr;
    // zv_convert returns 0 on success. The report of this conversion must name both the read of
    // the source and the write of the target.
    ASSERT_EQ(zv_convert(source.c_str(), gd5.c_str(), ZV_FORMAT_GD5, nullptr, &report), 0) << zv_last_error();
    EXPECT_TRUE(hasCode(report, "od.read"));
    EXPECT_TRUE(hasCode(report, "gd5.write"));
    zv_report_free(report);
    EXPECT_EQ(zv_detect(gd5.c_str()), ZV_FORMAT_GD5);

    ASSERT_EQ(zv_convert(gd5.c_str(), back.c_str(), ZV_FORMAT_ODMAP, nullptr, nullptr), 0) << zv_last_error();
    EXPECT_EQ(zv_detect(back.c_str()), ZV_FORMAT_ODMAP);

    EXPECT_EQ(summary(source), "Fixture Map | 3 provinces | 2 nations | odmap");
    EXPECT_EQ(summary(gd5), "Fixture Map | 3 provinces | 2 nations | gd5");
    // The map that comes back must match the source, origin included, since both are .odmap files.
    EXPECT_EQ(summary(back), summary(source));

    report = nullptr;
    // A passing check returns 1. An unknown target gives -1, as UnknownTargetFailsAfterTheRead
    // shows.
    EXPECT_EQ(zv_roundtrip_check(source.c_str(), ZV_FORMAT_GD5, nullptr, &report), 1) << zv_last_error();
    EXPECT_TRUE(hasCode(report, "roundtrip.ok"));
    zv_report_free(report);
}

// The GD5 map is made from the .odmap fixture, because the test has no GD5 writer of its own. Its
// round-trip check through .odmap must pass, and GD5 to .odmap to GD5 must keep the summary.
TEST(Conversion, Gd5ToOpenDoctrinesAndBack) {
    TempDir dir;
    const std::string odmap = OdmapFixture().write(dir.file("seed.odmap"));
    const std::string gd5 = dir.file("gd5map");
    ASSERT_EQ(zv_convert(odmap.c_str(), gd5.c_str(), ZV_FORMAT_GD5, nullptr, nullptr), 0) << zv_last_error();
    EXPECT_EQ(zv_roundtrip_check(gd5.c_str(), ZV_FORMAT_ODMAP, nullptr, nullptr), 1) << zv_last_error();

    const std::string od = dir.file("as.odmap");
    const std::string again = dir.file("again");
    ASSERT_EQ(zv_convert(gd5.c_str(), od.c_str(), ZV_FORMAT_ODMAP, nullptr, nullptr), 0) << zv_last_error();
    ASSERT_EQ(zv_convert(od.c_str(), again.c_str(), ZV_FORMAT_GD5, nullptr, nullptr), 0) << zv_last_error();
    EXPECT_EQ(summary(again), summary(gd5));
}

// Neither 0 nor 3 is an output format. zv_convert returns 1, yet its report still holds "od.read",
// so the source is read before the target is refused, and no output file is left behind.
TEST(Conversion, UnknownTargetFailsAfterTheRead) {
    TempDir dir;
    const std::string source = OdmapFixture().write(dir.file("source.odmap"));
    for (int target : {0, 3}) {
        zv_report* report = nullptr;
        EXPECT_EQ(zv_convert(source.c_str(), dir.file("out").c_str(), target, nullptr, &report), 1);
        EXPECT_STREQ(zv_last_error(), "no such output format");
        EXPECT_TRUE(hasCode(report, "od.read"));
        zv_report_free(report);
        // The round-trip check refuses the same target with -1 rather than 0, and sets the same
        // last error.
        EXPECT_EQ(zv_roundtrip_check(source.c_str(), target, nullptr, nullptr), -1);
        EXPECT_STREQ(zv_last_error(), "no such output format");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
}

// Four threads each convert, then each fails a load on its own missing path. Every thread must
// read back the message naming its own path, so zv_last_error is kept per thread.
TEST(Conversion, ThreadsSeeOnlyTheirOwnLastError) {
    TempDir dir;
    const std::string source = OdmapFixture().write(dir.file("source.odmap"));
    std::vector<std::string> errors(4);
    std::vector<int> results(4, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // All captures are by reference, but the vectors are sized before any thread starts and
        // thread t writes only slot t.
        threads.emplace_back([&, t] {
            const std::string out = dir.file("out" + std::to_string(t));
            results[t] = zv_convert(source.c_str(), out.c_str(), ZV_FORMAT_GD5, nullptr, nullptr);
            // Each thread then fails in its own way.
            const std::string missing = dir.file("missing" + std::to_string(t));
            // The load of a path that does not exist fails; the return value is not needed, only
            // the error it leaves.
            zv_load(missing.c_str(), 0, nullptr, nullptr);
            errors[t] = zv_last_error();
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(results[t], 0);
        EXPECT_EQ(errors[t],
                  dir.file("missing" + std::to_string(t)) + " is neither an Open Doctrines .odmap nor a GD5 map directory");
    }
}

// Saving an .odmap world as GD5 must leave the caller's world as it was: its script count and
// origin are the same afterwards.
TEST(Conversion, SaveBridgesOnlyInItsCopy) {
    TempDir dir;
    const std::string source = OdmapFixture().write(dir.file("source.odmap"));
    zv_world* world = zv_load(source.c_str(), 0, nullptr, nullptr);
    ASSERT_NE(world, nullptr) << zv_last_error();
    const int before = zv_world_script_count(world);
    EXPECT_EQ(zv_save(world, dir.file("gd5").c_str(), ZV_FORMAT_GD5, nullptr, nullptr), 0) << zv_last_error();
    EXPECT_EQ(zv_world_script_count(world), before);
    EXPECT_EQ(zv_world_origin(world), ZV_FORMAT_ODMAP);
    zv_world_free(world);
}

}  // namespace

namespace {

// A message quoting a path that is not UTF-8 is printed with U+FFFD in
// place of the bad byte; the printed Report is JSON all the same.
TEST(Conversion, ReportQuotingAPathThatIsNotUtf8StillPrints) {
    TempDir dir;
    // The 0xFF byte makes the path invalid as UTF-8.
    const std::string source = OdmapFixture().write(dir.file("map\xff.odmap"));
    zv_report* report = nullptr;
    zv_world* world = zv_load(source.c_str(), 0, nullptr, &report);
    ASSERT_NE(world, nullptr) << zv_last_error();
    zv_world_free(world);
    ASSERT_TRUE(hasCode(report, "od.read"));
    char* json = zv_report_to_json(report);
    ASSERT_NE(json, nullptr);
    const std::string text = json;
    zv_string_free(json);
    zv_report_free(report);
    // EF BF BD is U+FFFD in UTF-8. The quote that follows shows the name closes the JSON string
    // there.
    EXPECT_NE(text.find("map\xEF\xBF\xBD.odmap\""), std::string::npos) << text;
    EXPECT_EQ(text.find('\xff'), std::string::npos);
    // The printed Report is a JSON array of entries.
    EXPECT_EQ(text.front(), '[');
}

}  // namespace
