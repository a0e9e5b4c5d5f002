/*
 * Checks that writeGd5Map turns a World into a GD5 map directory: four PNG pictures,
 * map_data.json, meta.json, history.json and a zelvarin_sidecar directory. Each test builds a
 * WriteScene, which puts a tech tree under a temporary root and aims the writer at maps/sample
 * beneath it. The test may then change the world or switches, writes, and reads the output back
 * through the scene's helpers. Assertions compare exact JSON dumps and member order, pixel
 * colours, the order, codes and severities of report diagnostics, refusals that come before any
 * file is written, strict mode, and that the caller's World is left unchanged.
 */
#include "gd5/gd5_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include "api/dispatch.h"
#include "core/files.h"
#include "core/json_parse.h"
#include "core/text.h"
#include "gd5/gd5_nations.h"
#include "gd5/gd5_provinces.h"
#include "raster/image.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"

namespace zelvarin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A map directory one level below a GD5 installation's data folder.
struct WriteScene {
    // Members are initialised in declaration order, so root must stay above dest, whose
    // initialiser calls root.file.
    TempDir root;
    std::string dest = root.file("maps/sample");
    // Each scene gets its own sample world, so a test can change it without touching other cases.
    World world = test::makeSampleWorld();
    // Default switches; tests set synthesize_ocean, derive_geometry, sidecar, strict and
    // redraw_terrain to 0 or 1 to reach other paths.
    ConvertSwitches switches;
    // Collects the writer's diagnostics; the strict-mode test puts a warning here before writing,
    // to stand for an earlier step of the same call.
    Report report;

    // Every scene starts with a tech tree installed, so the default expectations are two
    // gd5.research infos rather than the single warning of the "missing tech tree" case.
    WriteScene() { installTechTree(); }
    void installTechTree() {
        // The path is under root, not under dest; the gd5.research warning names this same
        // relative path as where the tree is looked for beside the destination.
        EXPECT_TRUE(writeFileText(root.file("data/json/research_template.json"), test::sampleTechTreeJson()));
    }
    // Removes the whole data folder, so no trace of the tech tree remains.
    void removeTechTree() { fs::remove_all(root.file("data")); }
    // Passes the scene's world as an lvalue; the first test checks that this World is the same
    // after the call.
    bool write() { return writeGd5Map(dest, world, switches, report); }
    std::string file(const std::string& name) const { return joinPath(dest, name); }
    // Reads raw bytes and parses them; a failed read is reported with the file name, and parsing
    // still runs on whatever bytes were read.
    Json json(const std::string& name) const {
        Bytes bytes;
        EXPECT_TRUE(readFileBytes(file(name), bytes)) << name;
        return parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // The sidecar file wraps its content in a top-level "data" member; tests look inside that
    // member, for example at data.gd5.synthetic_ocean.
    Json sidecarData() const {
        Bytes bytes;
        EXPECT_TRUE(readFileBytes(file("zelvarin_sidecar/sidecar.json"), bytes));
        return parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))["data"];
    }
};

// Keeps report order, since several tests compare the exact sequence of codes.
std::vector<std::string> codes(const Report& report) {
    std::vector<std::string> out;
    for (const Diagnostic& d : report.diagnostics) out.push_back(d.code);
    return out;
}

// Checks a written picture pixel by pixel: each row character is looked up
// in `colors` (0xRRGGBB); every pixel is opaque.
void expectPicture(const std::string& path, const std::vector<std::string>& rows,
                   const std::map<char, std::uint32_t>& colors) {
    Bytes bytes;
    ASSERT_TRUE(readFileBytes(path, bytes)) << path;
    Image image;
    ASSERT_TRUE(decodePng(bytes, image)) << path;
    // The file must be three-channel, while the decoded buffer is walked four bytes per pixel with
    // alpha last.
    EXPECT_EQ(image.channels, 3) << path;
    ASSERT_EQ(image.height, static_cast<std::int32_t>(rows.size())) << path;
    // Width comes from the first row, so rows must be non-empty and all the same length.
    ASSERT_EQ(image.width, static_cast<std::int32_t>(rows[0].size())) << path;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            // at() throws for a row character with no colour in the map, which ends the test
            // instead of comparing against a default.
            const std::uint32_t want = colors.at(rows[y][x]);
            // Offset is (y * width + x) * 4; for example pixel (2, 1) of an 8-wide picture starts
            // at byte 40.
            const std::uint8_t* p = &image.pixels[(y * rows[y].size() + x) * 4];
            // Packs R, G and B into 0xRRGGBB to match the colours table; a pixel of 18, 52, 86
            // becomes 0x123456.
            const std::uint32_t got = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
            EXPECT_EQ(got, want) << path << " at (" << x << ", " << y << ")";
            EXPECT_EQ(p[3], 255) << path;
        }
    }
}

// The sample map as written: province 4 is the sea made of its water.
const std::vector<std::string> kWrittenRows = {"11244444", "11244444", "33244444", "33444444"};

// The research written as default_research and given to Gaul, which has none of its own; it is
// compared as a dumped string, so key order counts.
const char* kResearchByDate = R"({"factory":1,"basic_factory":1800,"infantry_type":1,"cavalry":0})";

// Builds a 60 by 40 RGBA picture of one colour, 9600 bytes, and base64-encodes it to match how
// flag_data is expected to appear for Rome.
std::string flagOf(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    Bytes pixels;
    for (int i = 0; i < 60 * 40; ++i) pixels.insert(pixels.end(), {r, g, b, a});
    return base64Encode(pixels);
}

TEST(Gd5Writer, WritesEveryFileOfTheSampleMap) {
    WriteScene s;
    // Copied before writing so the end of the test can show that the write changed nothing in
    // s.world.
    const World before = s.world;
    ASSERT_TRUE(s.write()) << lastError();

    std::set<std::string> entries;
    // Only the top-level names are collected, so the sidecar directory counts as one entry
    // whatever it holds.
    for (const auto& entry : fs::directory_iterator(s.dest)) entries.insert(entry.path().filename().string());
    EXPECT_EQ(entries, (std::set<std::string>{"id_map.png", "political.png", "cores.png", "terrain.png",
                                              "map_data.json", "meta.json", "history.json", "zelvarin_sidecar"}));

    // A province id goes into the red channel, so id 1 is 0x010000, the same value as its key "(1,
    // 0, 0)" and its map_color [1,0,0].
    expectPicture(s.file("id_map.png"), kWrittenRows,
                  {{'1', 0x010000}, {'2', 0x020000}, {'3', 0x030000}, {'4', 0x040000}});
    // Rome's colour [18,52,86] is 0x123456; Gaul's province 2 is 0xFE00FF, one below the 0xFF00FF
    // that unowned province 3 and the sea get.
    expectPicture(s.file("political.png"), kWrittenRows,
                  {{'1', 0x123456}, {'2', 0xFE00FF}, {'3', 0xFF00FF}, {'4', 0xFF00FF}});
    // Same colours as the political picture for this sample, although province 2 lists both Gaul
    // and Rome as cores.
    expectPicture(s.file("cores.png"), kWrittenRows,
                  {{'1', 0x123456}, {'2', 0xFE00FF}, {'3', 0xFF00FF}, {'4', 0xFF00FF}});
    // Colours are chosen by terrain: hills, volcano and plains, and the invented coastal_sea;
    // volcano and plains share a colour.
    expectPicture(s.file("terrain.png"), kWrittenRows,
                  {{'1', 0xFFFF00}, {'2', 0x90EE90}, {'3', 0x90EE90}, {'4', 0x0085FF}});

    // Every province in this sample has empty queues and orders, so the fragment is spliced into
    // each expected dump.
    const std::string noQueues = R"("building_queue":[],"unit_queue":[],"orders":[],)";
    const std::string unit =
        R"({"type":"Infantry Type 1936","owner":"Rome","health":0.5,"max_health":1,"speed":1,"attack":100,)"
        R"("defense":0,"level":0,"order":{"type":"MOVE","path":[]},"custom_name":"","naval_unit":false})";
    // Keys are the "(r, g, b)" text of each id's colour, one per province, including the invented
    // sea.
    const Json mapData = s.json("map_data.json");
    ASSERT_EQ(mapData.size(), 4u);
    EXPECT_EQ(mapData["(1, 0, 0)"].dump(),
              R"({"id":1,"name":"Roma","terrain":"hills","is_coastal":true,"center":[0,1],"neighbors":[2,3],)"
              R"("owner":"Rome","cores":["Rome"],"units":[)" +
                  unit + "]," + noQueues +
                  R"("buildings":["Basic Factory","Basic Factory","Fort Lvl 4"],"resources":{"iron":3.5},)"
                  R"J("json_key":"(1, 0, 0)","map_color":[1,0,0]})J");
    // Massilia lists neighbours 1, 3 and 4, and the volcano terrain is written by name even though
    // its picture colour is shared with plains.
    EXPECT_EQ(mapData["(2, 0, 0)"].dump(),
              R"({"id":2,"name":"Massilia","terrain":"volcano","is_coastal":true,"center":[2,1],)"
              R"("neighbors":[1,3,4],"owner":"Gaul","cores":["Gaul","Rome"],"units":[],)" +
                  noQueues + R"J("buildings":[],"resources":{},"json_key":"(2, 0, 0)","map_color":[2,0,0]})J");
    // Province 3 has no "name" member at all, and its owner is written as "Unclaimed"; its terrain
    // "plains" is filled in even though the World's terrain is empty.
    EXPECT_EQ(mapData["(3, 0, 0)"].dump(),
              R"({"id":3,"terrain":"plains","is_coastal":true,"center":[1,3],"neighbors":[1,2,4],)"
              R"("owner":"Unclaimed","cores":[],"units":[],)" +
                  noQueues + R"J("buildings":[],"resources":{},"json_key":"(3, 0, 0)","map_color":[3,0,0]})J");
    // The invented sea is owned by "Ocean", with terrain coastal_sea, is_coastal false, and a
    // centre derived from its 21 pixels.
    EXPECT_EQ(mapData["(4, 0, 0)"].dump(),
              R"({"id":4,"terrain":"coastal_sea","is_coastal":false,"center":[5,2],"neighbors":[1,2,3],)"
              R"("owner":"Ocean","cores":[],"units":[],)" +
                  noQueues + R"J("buildings":[],"resources":{},"json_key":"(4, 0, 0)","map_color":[4,0,0]})J");
    EXPECT_EQ(mapData.begin().key(), "(1, 0, 0)");

    const Json meta = s.json("meta.json");
    std::vector<std::string> members;
    for (const auto& item : meta.items()) members.push_back(item.key());
    // The order of meta.json members is fixed when no meta is carried in the sidecar.
    EXPECT_EQ(members, (std::vector<std::string>{"date", "loop_map", "player_country", "active_players",
                                                 "current_player_index", "scenario_settings", "default_research",
                                                 "nation_data", "provinces"}));
    // total_turns is written beside the date.
    EXPECT_EQ(meta["date"].dump(), R"({"day":15,"month":2,"year":1936,"total_turns":4})");
    EXPECT_EQ(meta["loop_map"], true);
    EXPECT_EQ(meta["player_country"], "None");
    EXPECT_EQ(meta["active_players"].dump(), "[]");
    EXPECT_EQ(meta["current_player_index"], 0);
    EXPECT_EQ(meta["scenario_settings"].dump(),
              R"({"fog_of_war":true,"casus_belli_required":true,"days_per_turn":"Default",)"
              R"("use_scripted_events":true,"ai_disabled":false})");
    EXPECT_EQ(meta["default_research"].dump(), kResearchByDate);

    const Json& nations = meta["nation_data"];
    std::vector<std::string> names;
    for (const auto& item : nations.items()) names.push_back(item.key());
    // The World's nations come first in their order, then the writer's own Ocean.
    EXPECT_EQ(names, (std::vector<std::string>{"Rome", "Gaul", "Carthage", "Ocean"}));
    // materials is written as 250.0, a float, while manpower and fuel stay integers; Rome's own
    // research replaces the default.
    EXPECT_EQ(nations["Rome"].dump(),
              R"({"name":"Rome","adjective":"Roman","color":[18,52,86],"leader_name":"Augustus",)"
              R"("leader_title":"Imperator","is_playable":true,"manpower":0,"materials":250.0,"fuel":0,)"
              R"("pending_diplomacy":{},"relations":{},"portrait_data":"DEFAULT","flag_data":")" +
                  flagOf(200, 10, 20, 255) +
                  R"(","at_war_with":["Gaul"],"allied_with":[],"claims":[2],"scripted_events":[{"name":"Rise",)"
                  R"("trigger_type":"Player Only","fire_once":true,"conditions":[{"type":"Turn Number",)"
                  R"("operator":">=","value":"5","chain":"AND"}],"actions":[{"type":"Declare War",)"
                  R"("target":"Gaul"}]}],"research":{"factory":5,"basic_factory":4999,"infantry_type":1,)"
                  R"("cavalry":0}})");
    // Gaul has no research of its own, so it receives kResearchByDate; its flag is the base64 of
    // the 60 by 40 pattern.
    EXPECT_EQ(nations["Gaul"].dump(),
              R"({"name":"Gaul","adjective":"","color":[255,0,255],"leader_name":"","leader_title":"",)"
              R"("is_playable":false,"manpower":0,"materials":0.0,"fuel":0,"pending_diplomacy":{},)"
              R"("relations":{},"portrait_data":"DEFAULT","flag_data":")" +
                  base64Encode(test::patternPixels(60, 40, 128)) +
                  R"(","at_war_with":[],"allied_with":["Carthage"],"claims":[],"scripted_events":[],)"
                  R"("research":)" +
                  kResearchByDate + "}");
    // Carthage's own manpower and research lead its members and stay as given, with no default
    // research added; an empty flag is written as "DEFAULT".
    EXPECT_EQ(nations["Carthage"].dump(),
              R"({"manpower":5000,"research":{"factory":3},"name":"Carthage","adjective":"",)"
              R"("color":[10,11,12],"leader_name":"","leader_title":"","is_playable":true,"materials":0.0,)"
              R"("fuel":0,"pending_diplomacy":{},"relations":{},"portrait_data":"DEFAULT",)"
              R"("flag_data":"DEFAULT","at_war_with":[],"allied_with":[],"claims":[],"scripted_events":[]})");
    // The invented Ocean differs from the World's nations in member order and in materials being 0
    // rather than 0.0.
    EXPECT_EQ(nations["Ocean"].dump(),
              R"({"name":"Ocean","adjective":"","color":[10,20,40],"leader_name":"","leader_title":"",)"
              R"("is_playable":false,"manpower":0,"materials":0,"fuel":0,"at_war_with":[],"allied_with":[],)"
              R"("claims":[],"relations":{},"pending_diplomacy":{},"flag_data":"DEFAULT",)"
              R"("portrait_data":"DEFAULT","scripted_events":[]})");

    // meta.json's "provinces" repeats each province's state without id, name, terrain, centre or
    // neighbours.
    const Json& history = meta["provinces"];
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history["(1, 0, 0)"].dump(),
              R"({"owner":"Rome","cores":["Rome"],"is_coastal":true,"units":[)" + unit + "]," + noQueues +
                  R"("resources":{"iron":3.5},"buildings":["Basic Factory","Basic Factory","Fort Lvl 4"]})");
    EXPECT_EQ(history["(4, 0, 0)"].dump(),
              R"({"owner":"Ocean","cores":[],"is_coastal":false,"units":[],)" + noQueues +
                  R"("resources":{},"buildings":[]})");

    // With no history carried, history.json is an empty object.
    EXPECT_EQ(s.json("history.json").dump(), "{}");
    // The sidecar records which provinces and which nation name the writer invented, so a later
    // read can remove them.
    EXPECT_EQ(s.sidecarData()["gd5"]["synthetic_ocean"].dump(), R"({"provinces":[4],"nation":"Ocean"})");

    // Two gd5.research infos are expected here, while the "missing tech tree" case shows a single
    // research warning instead.
    ASSERT_EQ(codes(s.report), (std::vector<std::string>{"gd5.derived", "gd5.ocean", "gd5.relations",
                                                         "gd5.research", "gd5.research", "gd5.write"}));
    EXPECT_EQ(s.report.diagnostics[0].message,
              "computed province adjacency and centres from the province raster, because Open Doctrines derives "
              "both at load rather than storing them");
    // The 21 pixels are the count of '4' in kWrittenRows: 5 + 5 + 5 + 6.
    EXPECT_EQ(s.report.diagnostics[1].message,
              "divided the water into 1 sea provinces covering 21 pixels, because Open Doctrines leaves its oceans "
              "unpainted and GD5 cannot draw or sail across what is not a province. They are recorded in the "
              "sidecar and removed again on the way back.");
    EXPECT_EQ(s.report.diagnostics[5].severity, kInfo);
    EXPECT_EQ(s.report.diagnostics[5].message, "wrote 4 provinces to " + s.dest);

    // The World the caller holds is the same afterwards.
    ASSERT_EQ(s.world.provinces.size(), before.provinces.size());
    EXPECT_EQ(s.world.raster.pixels, before.raster.pixels);
    EXPECT_EQ(s.world.provinces[0].terrain, "hills");
    EXPECT_EQ(s.world.provinces[2].terrain, "");
    EXPECT_FALSE(s.world.provinces[1].has_center);
    EXPECT_EQ(s.world.nations.size(), before.nations.size());
    EXPECT_EQ(s.world.sidecar.dump(), before.sidecar.dump());
}

TEST(Gd5Writer, DiagnosticsInTheirOrder) {
    struct Case {
        const char* label;
        // Captureless lambdas convert to this plain function pointer, which lets the case table be
        // a const array.
        void (*prepare)(WriteScene&);
        std::vector<std::pair<std::string, std::int32_t>> expected;  // code, severity
        // When a code appears more than once, only the first diagnostic with that code is checked
        // against message.
        const char* messageCode;  // the first diagnostic with this code has `message`
        std::string message;
    };
    const Case cases[] = {
        {"name collision",
         [](WriteScene& s) { s.world.nations.push_back(test::makeNation("RMA", "Rome", 1)); },
         {{"gd5.namecollision", kWarning},
          {"gd5.derived", kInfo},
          {"gd5.ocean", kInfo},
          {"gd5.relations", kWarning},
          {"gd5.research", kInfo},
          {"gd5.research", kInfo},
          {"gd5.write", kInfo}},
         "gd5.namecollision",
         "two nations are both called \"Rome\"; the second is written as \"Rome (2)\" because GD5 identifies a "
         "nation by its name"},
        {"no sea",
         [](WriteScene& s) { s.switches.synthesize_ocean = 0; },
         {{"gd5.derived", kInfo},
          {"gd5.nosea", kWarning},
          {"gd5.relations", kWarning},
          {"gd5.research", kInfo},
          {"gd5.research", kInfo},
          {"gd5.write", kInfo}},
         "gd5.nosea",
         "this map has no sea provinces, because Open Doctrines does not divide water into any, and ocean "
         "synthesis is switched off. GD5 will load it, but no fleet can move and the sea will render black. Ship "
         "positions are preserved in the sidecar and return intact."},
        {"no geometry",
         [](WriteScene& s) { s.switches.derive_geometry = 0; },
         {{"gd5.nogeometry", kWarning},
          {"gd5.ocean", kInfo},
          {"gd5.relations", kWarning},
          {"gd5.research", kInfo},
          {"gd5.research", kInfo},
          {"gd5.write", kInfo}},
         "gd5.nogeometry",
         "province neighbours and centres are missing and derivation is switched off; GD5 will not be able to "
         "move units on this map"},
        {"missing tech tree",
         [](WriteScene& s) { s.removeTechTree(); },
         {{"gd5.derived", kInfo},
          {"gd5.ocean", kInfo},
          {"gd5.relations", kWarning},
          {"gd5.research", kWarning},
          {"gd5.write", kInfo}},
         "gd5.research",
         "2 nation(s) have no research, and GD5's tech tree was not found beside the destination "
         "(data/json/research_template.json). They will start at level zero in everything. Convert into a GD5 "
         "installation, or set research in GD5's own research editor."},
        {"undecodable flag and an event GD5 cannot hold",
         [](WriteScene& s) {
             // Bytes that are not a picture make Rome's flag fall back to GD5's default, with a
             // gd5.flag warning.
             s.world.nations[0].flag_bytes = stringToBytes("not a picture");
             Event dated;
             dated.name = "Dated";
             dated.owner = "ROM";
             // A condition of type "date" yields script.condition and script.dropped warnings just
             // after the flag warning.
             dated.conditions.push_back(Condition{"date", "", "1940", "", ""});
             s.world.events.push_back(dated);
         },
         {{"gd5.derived", kInfo},
          {"gd5.ocean", kInfo},
          {"gd5.flag", kWarning},
          {"script.condition", kWarning},
          {"script.dropped", kWarning},
          {"gd5.relations", kWarning},
          {"gd5.research", kInfo},
          {"gd5.research", kInfo},
          {"gd5.write", kInfo}},
         "gd5.flag",
         "the flag for Rome could not be decoded, so GD5 will draw its default one"},
        {"forts above GD5's highest",
         [](WriteScene& s) {
             // Levels 7 and 2147483647 exceed 5 while 5 does not, hence "2 province(s)" in the
             // expected message.
             s.world.provinces[0].fortification = 7;
             s.world.provinces[1].fortification = 5;  // GD5's highest itself is written as it is
             s.world.provinces[2].fortification = 2147483647;
         },
         {{"gd5.derived", kInfo},
          {"gd5.ocean", kInfo},
          {"gd5.fortification", kWarning},
          {"gd5.relations", kWarning},
          {"gd5.research", kInfo},
          {"gd5.research", kInfo},
          {"gd5.write", kInfo}},
         "gd5.fortification",
         "2 province(s) have a fortification level above 5; GD5 gets its highest fort (Fort Lvl 20) in each of "
         "them, and the sidecar carries their levels back"},
        {"forts above GD5's highest without the sidecar",
         [](WriteScene& s) {
             s.world.provinces[0].fortification = 6;
             // With the sidecar off, three gd5.uncarried warnings come before everything else, and
             // the message says the levels are lost.
             s.switches.sidecar = 0;
         },
         // First what a GD5 map has no place for, which nothing carries now.
         {{"gd5.uncarried", kWarning},
          {"gd5.uncarried", kWarning},
          {"gd5.uncarried", kWarning},
          {"gd5.derived", kInfo},
          {"gd5.ocean", kInfo},
          {"gd5.fortification", kWarning},
          {"gd5.relations", kWarning},
          {"gd5.research", kInfo},
          {"gd5.research", kInfo},
          {"gd5.write", kInfo}},
         "gd5.fortification",
         "1 province(s) have a fortification level above 5; GD5 gets its highest fort (Fort Lvl 20) in each of "
         "them, and with the sidecar switch off their levels are lost"},
    };
    // A fresh scene per case keeps one case's changes from reaching the next.
    for (const Case& c : cases) {
        WriteScene s;
        c.prepare(s);
        ASSERT_TRUE(s.write()) << c.label << ": " << lastError();
        std::vector<std::pair<std::string, std::int32_t>> got;
        for (const Diagnostic& d : s.report.diagnostics) got.emplace_back(d.code, d.severity);
        EXPECT_EQ(got, c.expected) << c.label;
        // find_if returns the first match, which matters for codes such as gd5.research that
        // appear twice.
        const auto own = std::find_if(s.report.diagnostics.begin(), s.report.diagnostics.end(),
                                      [&](const Diagnostic& d) { return d.code == c.messageCode; });
        ASSERT_NE(own, s.report.diagnostics.end()) << c.label;
        EXPECT_EQ(own->message, c.message) << c.label;
    }
}

// Strict mode should fail on any warning in the report, whether from the write or from an earlier
// step, yet still write every file first.
TEST(Gd5Writer, StrictModeFailsAfterWritingEverything) {
    struct Case {
        const char* label;
        bool writeWarns;
        bool loadWarned;
        bool ok;
    };
    const Case cases[] = {
        {"the write warns", true, false, false},
        {"only the load warned", false, true, false},
        {"infos only", false, false, true},
    };
    for (const Case& c : cases) {
        WriteScene s;
        s.switches.strict = 1;
        if (!c.writeWarns) {
            // In the sample, Rome's relation with CAR is the only source of a warning
            // (gd5.relations); erasing it leaves the write with infos only.
            s.world.nations[0].relations.erase("CAR");  // no pact left to warn about
        }
        // A warning already in the report before the write also makes strict mode fail.
        if (c.loadWarned) addWarning(s.report, "gd5.badjson", "an earlier step of the same call warned");
        // A sentinel shows that a successful write leaves lastError as it was.
        setLastError("untouched");
        EXPECT_EQ(s.write(), c.ok) << c.label;
        EXPECT_EQ(lastError(), c.ok ? "untouched" : "strict mode: the translation produced warnings") << c.label;
        // All eight files exist even when strict mode fails, so the failure comes after writing.
        for (const char* name : {"id_map.png", "political.png", "cores.png", "terrain.png", "map_data.json",
                                 "meta.json", "history.json", "zelvarin_sidecar/sidecar.json"}) {
            EXPECT_TRUE(pathExists(s.file(name))) << c.label << ": " << name;
        }
        // gd5.write stays the last diagnostic in every case, whether the write succeeds or not.
        EXPECT_EQ(s.report.diagnostics.back().code, "gd5.write") << c.label;
    }
}

TEST(Gd5Writer, DestinationThatCannotBeCreated) {
    TempDir root;
    const std::string dest = root.file("taken");
    // A regular file occupies the destination path, so the directory cannot be created, and the
    // write fails before any diagnostic is added.
    ASSERT_TRUE(writeFileText(dest, "a file"));
    Report report;
    // Passes a temporary World, which the writer can receive as an rvalue.
    EXPECT_FALSE(writeGd5Map(dest, test::makeSampleWorld(), ConvertSwitches{}, report));
    EXPECT_EQ(lastError(), "could not create " + dest);
    EXPECT_TRUE(report.diagnostics.empty());
}

// A directory where a map file belongs cannot be replaced, nor one where the
// file is staged or its old version kept while the map is written: refused
// before anything is built or written, naming the directory.
TEST(Gd5Writer, FileThatCannotBeWrittenFailsTheWrite) {
    for (const char* name : {"id_map.png", "terrain.png", "meta.json", "history.json"}) {
        WriteScene s;
        // Creates a directory at the path where the map file belongs.
        ASSERT_TRUE(makeDirectories(s.file(name)));
        EXPECT_FALSE(s.write()) << name;
        EXPECT_EQ(lastError(), "will not replace " + s.file(name) +
                                   ": it is a directory, and a map file is only written over a regular file");
        EXPECT_TRUE(s.report.diagnostics.empty()) << name;
        // No sidecar directory appears, showing that the refusal comes before anything is written.
        EXPECT_FALSE(pathExists(s.file("zelvarin_sidecar"))) << name;
    }
    // The same refusal covers the staging name and the name the old version is kept under.
    for (const char* suffix : {".zelvarin-tmp", ".zelvarin-old"}) {
        for (const char* name : {"id_map.png", "map_data.json", "meta.json", "history.json"}) {
            WriteScene s;
            const std::string blocked = s.file(std::string(name) + suffix);
            // The blocking directory has content, and the test checks afterwards that the content
            // is still there.
            ASSERT_TRUE(makeDirectories(blocked + "/inside"));
            EXPECT_FALSE(s.write()) << blocked;
            EXPECT_EQ(lastError(), "will not replace " + blocked + ": it is a directory, and " + name +
                                       " is kept under that name while the map is written");
            EXPECT_TRUE(s.report.diagnostics.empty()) << blocked;
            EXPECT_FALSE(pathExists(s.file("zelvarin_sidecar"))) << blocked;
            // Even id_map.png, the first picture, is missing, so nothing was staged or written
            // before the refusal.
            EXPECT_FALSE(pathExists(s.file("id_map.png"))) << blocked;
            EXPECT_TRUE(pathExists(blocked + "/inside")) << blocked;
        }
    }
}

TEST(Gd5Writer, TextThatIsNotUtf8EndsTheWriteBeforeAnyFile) {
    WriteScene s;
    // A file not belonging to the map must survive a write that throws.
    ASSERT_TRUE(writeFileText(s.file("notes.txt"), "mine"));
    // The byte 0xFF never appears in valid UTF-8, so dumping this name as JSON throws.
    s.world.provinces[1].name = "Mass\xffilia";
    EXPECT_THROW(s.write(), Json::type_error);
    // Neither pictures nor JSON exist, so the exception comes before any map file is written.
    EXPECT_FALSE(pathExists(s.file("terrain.png")));
    EXPECT_FALSE(pathExists(s.file("map_data.json")));
    EXPECT_TRUE(pathExists(s.file("notes.txt")));
}

// The JSON error of a text that is not UTF-8 comes where the whole file is
// printed: after every phase that builds the map, so that a JSON error met
// while building wins, and the diagnostics of the later phases are there.
TEST(Gd5Writer, TextThatIsNotUtf8FailsAfterTheLaterPhases) {
    WriteScene bad;
    bad.world.provinces[0].name = "Ro\xffma";
    // A garrison whose owner is the number 7 sets up a JSON error while the map is being built.
    bad.world.provinces[2].extra["garrison"] = Json::array({Json{{"owner", 7}}});
    try {
        bad.write();
        ADD_FAILURE() << "the write went through";
    } catch (const Json::type_error& e) {
        // The building error, id 302, is expected to arrive instead of the dump's UTF-8 error.
        EXPECT_EQ(e.id, 302) << e.what();
    }

    WriteScene flag;
    flag.world.provinces[0].name = "Ro\xffma";
    flag.world.nations[0].flag_bytes = stringToBytes("not a picture");
    try {
        flag.write();
        ADD_FAILURE() << "the write went through";
    } catch (const Json::type_error& e) {
        // Without a building error, the dump's UTF-8 error (id 316) is thrown, and by then the
        // flag and research diagnostics of the later phases are in the report.
        EXPECT_EQ(e.id, 316) << e.what();
    }
    const std::vector<std::string> met = codes(flag.report);
    EXPECT_NE(std::find(met.begin(), met.end(), "gd5.flag"), met.end());
    EXPECT_NE(std::find(met.begin(), met.end(), "gd5.research"), met.end());
    // map_data.json is still absent, so the throw comes before any file is written.
    EXPECT_FALSE(pathExists(flag.file("map_data.json")));
}

// map_data.json and meta.json hold exactly the bytes their trees dump as:
// provinces sharing a key, texts beyond ASCII, floats, empty lists and
// objects, and a carried meta.json whose "provinces" stands among its other
// members.
TEST(Gd5Writer, JsonFilesAreTheirTreesDumped) {
    WriteScene s;
    // Synthesis is off, so only the World's own provinces are written.
    s.switches.synthesize_ocean = 0;
    s.world.nations[1].name = "Gaulé 😀";
    Province& roma = s.world.provinces[0];
    // Quotes and U+2028 test escaping; the file must match the dump exactly.
    roma.name = "Roma \"caput\" mundi\u2028";
    roma.resources["coal"] = ResourcePair{0.1, 0};
    roma.resources["oil"] = ResourcePair{1e-7, 0};
    roma.resources["zinc"] = ResourcePair{1e300, 0};
    roma.extra["gd5"] = Json{{"terrain", "carried"}, {"empty_list", Json::array()}, {"empty", Json::object()},
                             {"deep", Json{{"x", Json::array({Json::object(), 2.5, nullptr})}}}};
    // The id 2^24 + 2 has the same low 24 bits as Massilia's 2, so both map to key "(2, 0, 0)" and
    // map_data holds three entries, not four.
    Province shared = test::makeProvince((std::int64_t{1} << 24) + 2, "Neue Massilia", "ROM");
    s.world.provinces.push_back(shared);
    // Carried meta members lead in their own order; the stale "provinces" and the null nation_data
    // are replaced where they stand.
    s.world.sidecar["gd5"]["meta"] =
        Json{{"loop_map", false}, {"provinces", Json{{"stale", 1}}}, {"zeta", "ü"}, {"nation_data", nullptr}};
    ASSERT_TRUE(s.write()) << lastError();

    // Rebuilds the province tables from the same world through the writer's own steps, with a
    // separate report, to get the exact trees expected.
    Report scratch;
    const Gd5Geometry geometry = completeProvinceGeometry(s.world.provinces, s.world.raster.pixels,
                                                          s.world.raster.width, s.world.raster.height, s.switches,
                                                          scratch);
    const Gd5ProvinceTables tables =
        buildGd5Provinces(s.world.provinces, geometry, assignGd5NationNames(s.world, scratch), s.world);
    Bytes mapData;
    ASSERT_TRUE(readFileBytes(s.file("map_data.json"), mapData));
    // The file's bytes must equal the tree's dump, not just parse to an equal value.
    EXPECT_EQ(bytesToString(mapData), tables.mapData.dump());
    EXPECT_EQ(tables.mapData.size(), 3u);

    Bytes metaBytes;
    ASSERT_TRUE(readFileBytes(s.file("meta.json"), metaBytes));
    const Json meta = s.json("meta.json");
    EXPECT_EQ(bytesToString(metaBytes), meta.dump());
    std::vector<std::string> names;
    for (auto it = meta.begin(); it != meta.end(); ++it) names.push_back(it.key());
    EXPECT_EQ(names, (std::vector<std::string>{"loop_map", "provinces", "zeta", "nation_data", "date",
                                               "player_country", "active_players", "current_player_index",
                                               "scenario_settings", "default_research"}));
    // "provinces" keeps its carried position but holds the freshly built history.
    EXPECT_EQ(meta["provinces"].dump(), tables.history.dump());
    EXPECT_EQ(meta["nation_data"]["Gaulé 😀"]["name"], "Gaulé 😀");
}

TEST(Gd5Writer, OwnsItsSidecarDirectoryAndLeavesOtherFiles) {
    for (const bool sidecar : {false, true}) {
        WriteScene s;
        s.switches.sidecar = sidecar;
        // An older write's blob in the sidecar directory must be gone afterwards, with the sidecar
        // switch on or off.
        ASSERT_TRUE(writeFileText(s.file("zelvarin_sidecar/blobs/gd5/terrain.png"), "old map's terrain"));
        ASSERT_TRUE(writeFileText(s.file("zelvarin_sidecar/sidecar.json"), "{}"));
        ASSERT_TRUE(writeFileText(s.file("notes.txt"), "mine"));
        ASSERT_TRUE(writeFileText(s.file("map_data.json"), "old"));
        ASSERT_TRUE(s.write()) << lastError();
        // With the sidecar off, the whole zelvarin_sidecar directory is removed; with it on, the
        // directory is written again.
        EXPECT_EQ(pathExists(s.file("zelvarin_sidecar")), sidecar);
        EXPECT_FALSE(pathExists(s.file("zelvarin_sidecar/blobs/gd5/terrain.png")));
        if (sidecar) {
            EXPECT_TRUE(s.sidecarData()["gd5"].contains("synthetic_ocean"));
        }
        Bytes notes;
        ASSERT_TRUE(readFileBytes(s.file("notes.txt"), notes));
        // Files that are not part of the map are left as they are.
        EXPECT_EQ(bytesToString(notes), "mine");
        // The old map_data.json is replaced by the four provinces of this write.
        EXPECT_EQ(s.json("map_data.json").size(), 4u);
    }
}

TEST(Gd5Writer, CarriedTerrainHistoryAndMeta) {
    WriteScene s;
    // The blob is written back unchanged and never decoded as a picture.
    const Bytes carried = stringToBytes("carried terrain bytes, never decoded");
    s.world.sidecar_blobs["gd5/terrain.png"] = carried;
    s.world.sidecar["gd5"]["history"] = Json{{"1936", Json::array({"start"})}};
    s.world.sidecar["gd5"]["meta"] = Json{{"loop_map", false}, {"default_research", Json{{"a", 1}}}};
    ASSERT_TRUE(s.write());
    Bytes terrain;
    ASSERT_TRUE(readFileBytes(s.file("terrain.png"), terrain));
    EXPECT_EQ(terrain, carried);
    EXPECT_EQ(s.json("history.json").dump(), R"({"1936":["start"]})");
    const Json meta = s.json("meta.json");
    // Carried meta members come first, and their values override the defaults.
    EXPECT_EQ(meta.begin().key(), "loop_map");
    EXPECT_EQ(meta["loop_map"], false);
    EXPECT_EQ(meta["default_research"].dump(), R"({"a":1})");

    WriteScene redraw;
    redraw.world.sidecar_blobs["gd5/terrain.png"] = carried;
    // A null carried history is written as an empty object.
    redraw.world.sidecar["gd5"]["history"] = nullptr;
    // With redraw on, the terrain picture is drawn from the provinces and the carried blob is
    // ignored.
    redraw.switches.redraw_terrain = 1;
    ASSERT_TRUE(redraw.write());
    expectPicture(redraw.file("terrain.png"), kWrittenRows,
                  {{'1', 0xFFFF00}, {'2', 0x90EE90}, {'3', 0x90EE90}, {'4', 0x0085FF}});
    EXPECT_EQ(redraw.json("history.json").dump(), "{}");
}

TEST(Gd5Writer, RecordsOnlyWhatItInvented) {
    // A World nation called "Ocean" takes another name, since GD5 reads that
    // owner as none: the Ocean that owns the invented sea is the writer's.
    WriteScene real;
    // A World nation named Ocean is renamed "Ocean (2)", keeping its colour 0x000080, that is
    // [0,0,128], so the name "Ocean" stays with the writer's own nation.
    real.world.nations.push_back(test::makeNation("OCE", "Ocean", 0x000080));
    ASSERT_TRUE(real.write());
    const Json nations = real.json("meta.json")["nation_data"];
    EXPECT_EQ(nations.size(), 5u);
    EXPECT_EQ(nations["Ocean (2)"]["color"].dump(), "[0,0,128]");
    EXPECT_EQ(nations["Ocean"]["color"].dump(), "[10,20,40]");
    EXPECT_EQ(real.sidecarData()["gd5"]["synthetic_ocean"].dump(), R"({"provinces":[4],"nation":"Ocean"})");

    // The record of an earlier write must not survive a write that invents
    // nothing: its ids would remove this map's provinces on reading.
    WriteScene stale;
    stale.switches.synthesize_ocean = 0;
    // A stale record names provinces 2 and 3, which a later read would remove from this map if the
    // record were kept.
    stale.world.sidecar["gd5"]["synthetic_ocean"] = Json{{"provinces", Json::array({2, 3})}, {"nation", "Ocean"}};
    ASSERT_TRUE(stale.write());
    // The stale record is replaced by an empty province list with no nation member.
    EXPECT_EQ(stale.sidecarData()["gd5"]["synthetic_ocean"].dump(), R"({"provinces":[]})");
    // With nothing invented, meta.json has no Ocean nation.
    EXPECT_FALSE(stale.json("meta.json")["nation_data"].contains("Ocean"));

    // Nothing invented and nothing carried: no record at all.
    WriteScene none;
    none.switches.synthesize_ocean = 0;
    ASSERT_TRUE(none.write());
    // With nothing carried or invented, the sidecar data has no gd5 member.
    EXPECT_FALSE(none.sidecarData().contains("gd5"));
}

TEST(Gd5Writer, RasterWithoutPixelsGivesEmptyPictures) {
    WriteScene s;
    // Sizes stay set while the pixel buffer is empty.
    s.world.raster.pixels.clear();  // as read from interchange JSON: sizes only
    ASSERT_TRUE(s.write());
    for (const char* name : {"id_map.png", "political.png", "cores.png", "terrain.png"}) {
        // The buffer starts with one byte, so an empty result shows that the read replaced it.
        Bytes bytes{1};
        ASSERT_TRUE(readFileBytes(s.file(name), bytes)) << name;
        EXPECT_TRUE(bytes.empty()) << name;
    }
    // With no pixels there is no geometry to derive and no water to divide, so gd5.derived is
    // absent and gd5.nosea replaces gd5.ocean.
    EXPECT_EQ(codes(s.report), (std::vector<std::string>{"gd5.nosea", "gd5.relations", "gd5.research",
                                                         "gd5.research", "gd5.write"}));
    const Json massilia = s.json("map_data.json")["(2, 0, 0)"];
    // Without pixels the centre falls to [0,0], the neighbour list is empty, and the province is
    // not coastal.
    EXPECT_EQ(massilia["center"].dump(), "[0,0]");
    EXPECT_EQ(massilia["neighbors"].dump(), "[]");
    EXPECT_EQ(massilia["is_coastal"], false);
}

TEST(Gd5Writer, ProvinceIdsDifferingAbove24BitsAreWarnedOf) {
    WriteScene s;
    Province twin = s.world.provinces.front();
    // Adding 2^24 keeps the low 24 bits, so the twin of province 1 (id 16777217) also gets key
    // "(1, 0, 0)".
    twin.id += std::int64_t{1} << 24;
    twin.name = "Twin";
    s.world.provinces.push_back(twin);
    ASSERT_TRUE(s.write());
    const std::vector<std::string> found = codes(s.report);
    // Exactly one collision warning is expected for the one pair of clashing ids.
    EXPECT_EQ(std::count(found.begin(), found.end(), "gd5.idcollision"), 1);
    const std::string key = "(" + std::to_string(twin.id & 0xFF) + ", " + std::to_string((twin.id >> 8) & 0xFF) +
                            ", " + std::to_string((twin.id >> 16) & 0xFF) + ")";
    // The key is rebuilt from the id's three low bytes; Twin, written later, holds the shared key.
    EXPECT_EQ(s.json("map_data.json")[key]["name"], "Twin");
}

TEST(Gd5Writer, WriteDispatchRoutesGd5HereAndCountsSynthesizedSeas) {
    WriteScene s;
    // The dispatch with kFormatGd5 reaches this writer, so the same final message, counting four
    // provinces including the invented sea, is expected.
    ASSERT_TRUE(writeWorld(s.world, s.dest, kFormatGd5, s.switches, s.report)) << lastError();
    EXPECT_EQ(s.report.diagnostics.back().message, "wrote 4 provinces to " + s.dest);
    EXPECT_TRUE(pathExists(s.file("map_data.json")));
}

// Every file in a directory tree by its path relative to the tree.
std::map<std::string, Bytes> filesBelow(const std::string& root) {
    std::map<std::string, Bytes> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        Bytes bytes;
        EXPECT_TRUE(readFileBytes(entry.path().string(), bytes));
        files[fs::relative(entry.path(), root).string()] = std::move(bytes);
    }
    return files;
}

// A World given up to the writer is painted in place, and the map is the
// one the World kept by the caller gives, sidecar included, byte for byte.
TEST(Gd5Writer, AWorldGivenUpWritesTheSameFiles) {
    WriteScene s;
    ASSERT_TRUE(s.write()) << lastError();
    // Copied after the first write; the first test shows the world is unchanged by that write, so
    // the copy equals the original.
    World given = s.world;
    Report report;
    const std::string other = s.root.file("maps/given");
    // The moved overload may paint the World in place, yet must give the same output.
    ASSERT_TRUE(writeGd5Map(other, std::move(given), s.switches, report)) << lastError();
    const std::map<std::string, Bytes> kept = filesBelow(s.dest);
    // Four pictures, three JSON files and sidecar.json make 8.
    EXPECT_EQ(kept.size(), 8u);
    EXPECT_TRUE(kept == filesBelow(other));
    // Both calls must also report the same diagnostics in the same order.
    EXPECT_EQ(codes(report), codes(s.report));
}

}  // namespace
}  // namespace zelvarin
