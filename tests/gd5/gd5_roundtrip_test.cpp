// A GD5 map written by the GD5 writer and read back by the GD5 reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/text.h"
#include "gd5/gd5_reader.h"
#include "gd5/gd5_writer.h"
#include "sidecar/roundtrip.h"
#include "support/gd5_fixture.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"
#include "zelvarin.h"

namespace zelvarin {
namespace {

using test::Gd5Fixture;
using test::TempDir;

World readMap(const std::string& dir, Report& report) {
    World world;
    EXPECT_TRUE(readGd5Map(dir, {}, world, report)) << lastError();
    return world;
}

World writeAndRead(const World& world, const std::string& dir, Report& report) {
    EXPECT_TRUE(writeGd5Map(dir, world, {}, report)) << lastError();
    return readMap(dir, report);
}

// The comparison the round-trip check makes, and beyond it the views must
// be identical, member order included.
void expectSameView(const World& before, const World& after) {
    const Json a = roundtripView(before);
    const Json b = roundtripView(after);
    std::string difference;
    EXPECT_TRUE(diffJson(a, b, difference)) << difference;
    EXPECT_EQ(a, b) << a.dump(1) << "\n---\n" << b.dump(1);
}

// The default map with something of every kind the reader takes.
Gd5Fixture richFixture() {
    Gd5Fixture f;
    Json& germany = f.nation("Germany");
    germany["leader_name"] = "Otto";
    germany["leader_title"] = "Kanzler";
    germany["manpower"] = 5000;
    germany["flag_data"] = base64Encode(test::flagPixels(200, 10, 20, 128));
    germany["at_war_with"] = {"France"};
    germany["claims"] = {2};
    germany["scripted_events"] = Json::parse(R"([{"name":"Rise","trigger_type":"Player Only","fire_once":false,
        "conditions":[{"type":"Turn Number","operator":">=","value":"5","chain":"AND"},
                      {"type":"Has Building","operator":"==","value":"Port","chain":"OR"}],
        "actions":[{"type":"Declare War","target":"France"},{"type":"Spawn Unit","target":"Germany","count":3}]}])");
    germany["research"] = {{"factory", 3}};
    f.nation("France")["allied_with"] = {"Germany"};
    f.nation("France")["is_playable"] = false;
    f.nation("Zork Empire") = f.nation("France");
    f.nation("Zork Empire")["name"] = "Zork Empire";
    f.meta["scenario_settings"]["use_scripted_events"] = true;

    Json& alpha = f.province(1);
    alpha["buildings"] = {"Basic Factory", "Port", "Fort Lvl 8"};
    alpha["units"] = Json::parse(R"([{"type":"Infantry Type 1936","owner":"Germany","health":0.5,"max_health":1,
        "speed":1,"attack":100,"defense":0,"level":0,"order":{"type":"MOVE","path":[]},"custom_name":"",
        "naval_unit":false},{"owner":"Atlantis","health":2}])");
    alpha["resources"] = {{"oil", 2.5}};
    alpha["custom"] = {{"kept", true}};
    f.province(2)["owner"] = "Zork Empire";
    f.province(2)["cores"] = {"Zork Empire", "France"};
    f.history = Json::parse(R"({"log":[1,2]})");
    f.terrain = stringToBytes("a terrain picture, carried byte for byte");
    return f;
}

TEST(Gd5RoundTrip, AGd5MapSurvivesTheWriterAndTheReader) {
    TempDir tmp;
    richFixture().write(tmp.file("source"));
    Report report;
    const World source = readMap(tmp.file("source"), report);
    ASSERT_EQ(source.events.size(), 1u);
    ASSERT_FALSE(source.nations[0].flag_bytes.empty());

    Report again;
    const World back = writeAndRead(source, tmp.file("back"), again);
    expectSameView(source, back);
    // The name comes back from the carried model, not from the new folder.
    EXPECT_EQ(back.name, "source");
    EXPECT_EQ(back.raster.pixels, source.raster.pixels);
    EXPECT_EQ(back.nations[0].flag_bytes, source.nations[0].flag_bytes);
}

TEST(Gd5RoundTrip, TheRoundTripCheckFindsAGd5MapUnchanged) {
    TempDir tmp;
    richFixture().write(tmp.file("source"));
    zv_report* report = nullptr;
    EXPECT_EQ(zv_roundtrip_check(tmp.file("source").c_str(), kFormatGd5, nullptr, &report), 1) << zv_last_error();
    ASSERT_NE(report, nullptr);
    std::vector<std::string> codes;
    for (int i = 0; i < zv_report_count(report); ++i) codes.push_back(zv_report_code(report, i));
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), "roundtrip.ok");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "gd5.read"), 3);
    zv_report_free(report);
}

std::vector<std::string> nationKeys(const World& world) {
    std::vector<std::string> keys;
    for (const Nation& n : world.nations) keys.push_back(n.key + "=" + n.name);
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST(Gd5RoundTrip, NationKeysComeBackFromTheSidecar) {
    // GD5 knows nations by name only. "Germany" would get DEU from the code
    // table and the rest derived tags; the sidecar brings the keys back. A
    // nation of the map called "Ocean" is no invented one and stays.
    TempDir tmp;
    World world = test::makeSampleWorld();
    world.nations[0].name = "Germany";
    world.nations[2].name = "Ocean";
    Report report;
    const World back = writeAndRead(world, tmp.file("map"), report);
    EXPECT_EQ(nationKeys(back), nationKeys(world));
    EXPECT_EQ(nationKeys(back), (std::vector<std::string>{"CAR=Ocean", "GAU=Gaul", "ROM=Germany"}));
}

TEST(Gd5RoundTrip, InventedSeaIsTakenOutAgainAndTheMapThenStaysTheSame) {
    // The sample World's water is unprovinced: the writer divides it into a
    // sea province owned by an invented "Ocean", which the reader removes.
    TempDir tmp;
    const World sample = test::makeSampleWorld();
    Report first;
    const World once = writeAndRead(sample, tmp.file("once"), first);
    EXPECT_EQ(once.provinces.size(), sample.provinces.size());
    EXPECT_EQ(once.nations.size(), sample.nations.size());
    EXPECT_EQ(once.raster.pixels, sample.raster.pixels);
    const bool removed = std::any_of(first.diagnostics.begin(), first.diagnostics.end(), [](const Diagnostic& d) {
        return d.code == "gd5.ocean" && startsWith(d.message, "removed the 1 ");
    });
    EXPECT_TRUE(removed);

    // What came back is a GD5 map; it survives the next trip unchanged.
    Report second;
    const World twice = writeAndRead(once, tmp.file("twice"), second);
    expectSameView(once, twice);
}

}  // namespace
}  // namespace zelvarin
