// An Open Doctrines map read, written again and read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/json_parse.h"
#include "core/text.h"
#include "odmap/odmap_reader.h"
#include "odmap/odmap_writer.h"
#include "raster/color_coding.h"
#include "raster/image.h"
#include "sidecar/roundtrip.h"
#include "support/odmap_fixture.h"
#include "support/temp_dir.h"
#include "zelvarin.h"

namespace zelvarin {
namespace {

using test::OdmapFixture;

ConvertSwitches withoutSidecar() {
    ConvertSwitches switches;
    switches.sidecar = 0;
    return switches;
}

// The industry object of a province as the game writes it.
const char kIndustry[] =
    R"("industry":{"level":2,"income":1.5,"specialization":"steel","resourceIncome":0.0,"popIncome":0.25,)"
    R"("popModifier":1.0,"fortification":0})";

std::string resourcesOf(const char* gold, int fortification) {
    return std::string(R"({"oil":{"a":0.0,"b":0.0},"gold":)") + gold +
           R"(,"rubber":{"a":0.0,"b":0.0},"gemstones":{"a":0.0,"b":0.0},"metal":{"a":0.0,"b":0.0},)" + kIndustry +
           R"(,"fortification":)" + std::to_string(fortification) + "}";
}

// A source archive whose members are all in the shapes the writer produces,
// in an order of its own, with a directory, a flag, an entry script, kept
// members of both kinds and a picture the writer does not carry.
OdmapFixture sourceMap() {
    OdmapFixture fixture;  // metadata, provinces.png, provinces.json, countries.json, population.json
    fixture.json("metadata.json")["has_scripts"] = true;
    fixture.json("countries.json") = parseJson(
        R"({"1":{"id":1,"iso_a3":"AAA","name":"Aland","color":"#112233",)"
        R"("flag_actual":{"image":"flags/AAA.png"},"flag_censored":{"image":"flags/AAA.png"},"treasury":100.0,)"
        R"("ideology":"x"},)"
        R"("2":{"id":2,"iso_a3":"BBB","name":"Bland","color":"#445566","treasury":50.0}})");
    fixture.addDirectory("flags/");
    fixture.setBytes("flags/AAA.png", {1, 2, 3});
    fixture.json("resources.json") = parseJson("{\"1\":" + resourcesOf(R"({"a":1.5,"b":0.0})", 1) +
                                               ",\"2\":" + resourcesOf(R"({"a":0.0,"b":0.0})", 0) +
                                               ",\"3\":" + resourcesOf(R"({"a":0.0,"b":2.0})", 3) + "}");
    fixture.json("ports.json") = parseJson(R"({"2":{"level":3}})");
    fixture.json("armies.json") = parseJson(R"({"1":[{"country_id":2,"count":1500}]})");
    fixture.json("ships.json") = parseJson(R"([{"name":"Fleet","lat":10.0,"lon":20.0,"country_id":1}])");
    fixture.json("relations.json") = parseJson(R"({"AAA":{"BBB":{"ally":true,"atWar":true}}})");
    fixture.json("claims.json") = parseJson(R"({"AAA":[2],"ZZZ":[3]})");
    fixture.json("political_compass.json") = parseJson(R"({"1":{"x":1}})");
    fixture.json("country_compass.json") = parseJson(R"({"AAA":{"e":1}})");
    fixture.json("minorities.json") = parseJson(R"({"2":["m"]})");
    fixture.json("research.json") = parseJson(R"({"AAA":["ind1"]})");
    fixture.json("starting_policies.json") = parseJson(R"({"starting_policies":{"BBB":{"p":1}}})");
    fixture.setBytes("land_sea.png",
                     encodePng(landSeaImageFromRaster({1, 1, 2, 2, 3, 3, 0, 0}, 4, 2, std::set<std::uint32_t>())));
    fixture.setText("political.png", "not carried");
    fixture.setText("scripts/main.txt", "#OD/MapEngine/\nprint(1)\n");
    fixture.setText("notes.txt", "hello");
    fixture.json("extra.json") = parseJson(R"({"k":[1]})");
    return fixture;
}

// The source archive on disk, each member with a time of its own.
std::string writeSource(const OdmapFixture& fixture, const std::string& path) {
    Archive archive = fixture.archive();
    for (std::size_t i = 0; i < archive.size(); ++i) {
        archive[i].mtime = 1262304000 + static_cast<std::int64_t>(i) * 86402;  // from 2010 on, a day apart
    }
    std::string error;
    EXPECT_TRUE(writeZipArchive(path, archive, error)) << error;
    return path;
}

Archive readArchive(const std::string& path) {
    Archive archive;
    std::string error;
    EXPECT_TRUE(readZipArchive(path, archive, error)) << error;
    return archive;
}

World readMap(const std::string& path, const ConvertSwitches& switches) {
    World world;
    Report report;
    EXPECT_TRUE(readOdmap(path, switches, world, report)) << lastError();
    return world;
}

void expectSameView(const World& first, const World& last) {
    const Json a = roundtripView(first);
    const Json b = roundtripView(last);
    std::string difference;
    EXPECT_TRUE(diffJson(a, b, difference)) << difference;
    EXPECT_EQ(a, b);
}

TEST(OdmapRoundTrip, MembersComeBackInTheirOrderWithTheirTimes) {
    test::TempDir dir;
    const std::string source = writeSource(sourceMap(), dir.file("source.odmap"));
    const World first = readMap(source, ConvertSwitches());
    const std::string written = dir.file("written.odmap");
    Report report;
    ASSERT_TRUE(writeOdmap(written, first, ConvertSwitches(), report)) << lastError();

    const Archive before = readArchive(source);
    const Archive after = readArchive(written);
    std::size_t at = 0;
    for (const ZipEntry& entry : before) {
        if (entry.name == "political.png") continue;  // never written
        ASSERT_LT(at, after.size()) << entry.name;
        const ZipEntry& back = after[at++];
        EXPECT_EQ(back.name, entry.name);
        EXPECT_EQ(back.is_dir, entry.is_dir) << entry.name;
        EXPECT_EQ(back.mtime, entry.mtime) << entry.name;
        EXPECT_EQ(bytesToString(back.bytes), bytesToString(entry.bytes)) << entry.name;
    }
    // Then what the source did not have: the sidecar, stamped now. The kept
    // members are not repeated in it: they come back from the archive.
    std::vector<std::string> added;
    for (; at < after.size(); ++at) {
        added.push_back(after[at].name);
        EXPECT_GT(after[at].mtime, before.back().mtime) << after[at].name;
    }
    EXPECT_EQ(added, (std::vector<std::string>{"zelvarin/sidecar.json"}));

    expectSameView(first, readMap(written, ConvertSwitches()));
}

TEST(OdmapRoundTrip, WithoutTheSidecarTheModelledMembersStillComeBack) {
    test::TempDir dir;
    const std::string source = writeSource(sourceMap(), dir.file("source.odmap"));
    const World first = readMap(source, withoutSidecar());
    const std::string written = dir.file("written.odmap");
    Report report;
    ASSERT_TRUE(writeOdmap(written, first, withoutSidecar(), report)) << lastError();

    const Archive after = readArchive(written);
    for (const ZipEntry& entry : readArchive(source)) {
        // The picture the writer never writes, and what only the sidecar keeps.
        if (entry.name == "political.png" || entry.name == "notes.txt" || entry.name == "extra.json" ||
            entry.is_dir)
            continue;
        const ZipEntry* back = findArchiveEntry(after, entry.name);
        ASSERT_NE(back, nullptr) << entry.name;
        EXPECT_EQ(bytesToString(back->bytes), bytesToString(entry.bytes)) << entry.name;
    }
    EXPECT_EQ(findArchiveEntry(after, "notes.txt"), nullptr);
    EXPECT_EQ(findArchiveEntry(after, "zelvarin/sidecar.json"), nullptr);

    expectSameView(first, readMap(written, withoutSidecar()));
}

// A map written twice from what it read keeps the same members, the
// sidecar's included.
TEST(OdmapRoundTrip, WritingAgainChangesNothing) {
    test::TempDir dir;
    const std::string source = writeSource(sourceMap(), dir.file("source.odmap"));
    const std::string once = dir.file("once.odmap");
    const std::string twice = dir.file("twice.odmap");
    Report report;
    ASSERT_TRUE(writeOdmap(once, readMap(source, ConvertSwitches()), ConvertSwitches(), report)) << lastError();
    const World again = readMap(once, ConvertSwitches());
    ASSERT_TRUE(writeOdmap(twice, again, ConvertSwitches(), report)) << lastError();

    const Archive first = readArchive(once);
    const Archive second = readArchive(twice);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].name, first[i].name);
        EXPECT_EQ(second[i].mtime, first[i].mtime) << first[i].name;
        if (first[i].name != "zelvarin/sidecar.json") {
            EXPECT_EQ(bytesToString(second[i].bytes), bytesToString(first[i].bytes)) << first[i].name;
        }
    }
    expectSameView(again, readMap(twice, ConvertSwitches()));
}

// The same through the library's interface: the check reads the map, writes
// it, reads it, writes and reads it once more and compares.
TEST(OdmapRoundTrip, InterfaceCheckThroughOpenDoctrinesPasses) {
    test::TempDir dir;
    const std::string source = writeSource(sourceMap(), dir.file("source.odmap"));
    zv_report* report = nullptr;
    EXPECT_EQ(zv_roundtrip_check(source.c_str(), 1, nullptr, &report), 1) << zv_last_error();
    const int count = zv_report_count(report);
    ASSERT_GT(count, 0);
    EXPECT_STREQ(zv_report_code(report, count - 1), "roundtrip.ok");
    EXPECT_STREQ(zv_report_message(report, count - 1),
                 "the map returned from odmap with every modelled field and the province raster unchanged");
    zv_report_free(report);
}

// Arrays nested `depth` levels deep.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Members as deep as a reader takes them stand some levels deeper in the
// sidecar that carries them through GD5; it must still be read back.
TEST(OdmapRoundTrip, MembersNestedToTheLimitComeBackThroughGd5) {
    test::TempDir dir;
    OdmapFixture fixture;
    fixture.setText("deep.json", nested(kMaxJsonDepth));
    fixture.setText("country_compass.json", "{\"AAA\":" + nested(kMaxJsonDepth - 1) + "}");
    const std::string source = fixture.write(dir.file("deep.odmap"));
    zv_report* report = nullptr;
    EXPECT_EQ(zv_roundtrip_check(source.c_str(), ZV_FORMAT_GD5, nullptr, &report), 1) << zv_last_error();
    const int count = zv_report_count(report);
    ASSERT_GT(count, 0);
    EXPECT_STREQ(zv_report_code(report, count - 1), "roundtrip.ok") << zv_report_message(report, count - 1);
    zv_report_free(report);
}

}  // namespace
}  // namespace zelvarin
