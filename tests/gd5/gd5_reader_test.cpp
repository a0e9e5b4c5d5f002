/*
 * Checks the GD5 map reader from end to end. Each test builds a Gd5Fixture in memory and changes
 * one of its JSON documents, pictures or sidecar members. It then writes the fixture into a
 * temporary directory and passes that directory to readGd5Map, or to loadWorld. The resulting
 * World is compared field by field or through its interchange JSON, and the Report through its
 * diagnostic codes, messages and severities. A failure shows up in one of three ways: a false
 * return with lastError set, a warning while the map is still read, or a JSON library exception
 * that failureOf catches.
 */
#include "gd5/gd5_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api/dispatch.h"
#include "core/files.h"
#include "core/interchange.h"
#include "core/text.h"
#include "gd5/gd5_layout.h"
#include "raster/image.h"
#include "support/gd5_fixture.h"
#include "support/temp_dir.h"

namespace zelvarin {
namespace {

namespace fs = std::filesystem;
using test::Gd5Fixture;
using test::TempDir;

// Keeps the codes in report order, so comparing the whole vector checks the order and also that no
// unexpected diagnostic was added.
std::vector<std::string> codes(const Report& report) {
    std::vector<std::string> out;
    for (const Diagnostic& d : report.diagnostics) out.push_back(d.code);
    return out;
}

// Builds "key=name" strings in the order the World holds its nations. Every expected list in these
// tests is sorted by key, not by the order of names in the file.
std::vector<std::string> nationKeys(const World& world) {
    std::vector<std::string> keys;
    for (const Nation& n : world.nations) keys.push_back(n.key + "=" + n.name);
    return keys;
}

// Writes the fixture into a directory named "map" and reads it.
struct ReadResult {
    // True only when readGd5Map returned success; on false, lastError() holds the reason the tests
    // print.
    bool ok = false;
    World world;
    Report report;
    // The exact path handed to the reader, which the "gd5.read" message repeats.
    std::string dir;
};

// The directory is named "map", which is why ReadsTheDefaultMap expects that World name. Default
// switches read the sidecar and translate scripts; tests pass switches with those members set to 0
// to turn them off.
ReadResult readFixture(const TempDir& tmp, const Gd5Fixture& fixture, ConvertSwitches switches = {}) {
    ReadResult r;
    r.dir = tmp.file("map");
    fixture.write(r.dir);
    r.ok = readGd5Map(r.dir, switches, r.world, r.report);
    return r;
}

// The interchange form of one province or nation, for whole-record checks.
Json provinceJson(const World& world, std::size_t index) { return worldToJson(world)["provinces"][index]; }
// Each call converts the whole World, and the index must be in range. Comparing the result with a
// literal also proves that no unexpected member was written.
Json nationJson(const World& world, std::size_t index) { return worldToJson(world)["nations"][index]; }

TEST(Gd5Reader, ReadsTheDefaultMap) {
    TempDir tmp;
    ReadResult r = readFixture(tmp, Gd5Fixture());
    ASSERT_TRUE(r.ok) << lastError();

    EXPECT_EQ(r.world.origin, kFormatGd5);
    EXPECT_EQ(r.world.name, "map");
    EXPECT_EQ(r.world.date.year, 1936);
    // The reader adds one to the stored month. In Dates, a stored 2 becomes 3 and a stored 12
    // becomes 13, with no wrap into the next year.
    EXPECT_EQ(r.world.date.month, 3);
    EXPECT_EQ(r.world.date.day, 1);
    EXPECT_EQ(r.world.date.turn, 5);
    EXPECT_TRUE(r.world.date.ad);
    EXPECT_EQ(r.world.raster.width, 3);
    EXPECT_EQ(r.world.raster.height, 2);
    // Row-major 3 by 2 raster of province ids: the first row is 1 1 2 and the second 3 3 2.
    // RemovesTheInventedSea shows the 3s turning into 0.
    EXPECT_EQ(r.world.raster.pixels, (std::vector<std::uint32_t>{1, 1, 2, 3, 3, 2}));

    ASSERT_EQ(r.world.provinces.size(), 3u);
    // The owner and cores, stored as nation names, come back as keys. The cores are sorted. The
    // empty building, queue, order and resource members are still written under extra.
    EXPECT_EQ(provinceJson(r.world, 0), Json::parse(R"({
        "id":1,"name":"Alpha","owner":"DEU","is_sea":false,"is_coastal":false,"terrain":"plains",
        "population":0,"industry":0,"fortification":0,"port_level":0,"center":[0,0],"neighbors":[2,3],
        "cores":["DEU","FRA"],
        "extra":{"gd5_buildings":[],"gd5":{"building_queue":[],"unit_queue":[],"orders":[],"resources":{}}}})"));
    // "Ocean" names no nation of the map, so the sea province has no owner.
    EXPECT_EQ(r.world.provinces[2].owner, "");
    // Sea-ness comes from the terrain, not from the missing owner; SeaTerrains lists which
    // terrains count.
    EXPECT_TRUE(r.world.provinces[2].is_sea);

    EXPECT_EQ(nationKeys(r.world), (std::vector<std::string>{"DEU=Germany", "FRA=France"}));
    // The nation's original GD5 name and its untouched members such as portrait_data stay under
    // extra.gd5, while mapped members such as the colour become World fields.
    EXPECT_EQ(nationJson(r.world, 0), Json::parse(R"({
        "key":"DEU","name":"Germany","adjective":"German","color":"#282828","treasury":100.0,
        "leader_name":"","leader_title":"","playable":true,"flag_bytes":0,
        "extra":{"gd5":{"name":"Germany","manpower":0,"fuel":0,"pending_diplomacy":{},"relations":{},
                        "portrait_data":"DEFAULT"}}})"));

    // Meta members with no World field are carried under sidecar.gd5.meta. The date is not
    // carried, because it was turned into world.date.
    EXPECT_EQ(r.world.sidecar, Json::parse(R"({"gd5":{
        "meta":{"loop_map":true,"player_country":"None","active_players":[],"current_player_index":0,
                "scenario_settings":{"fog_of_war":true,"casus_belli_required":true,"days_per_turn":"Default",
                                     "use_scripted_events":false,"ai_disabled":false},
                "default_research":null},
        "history":{}}})"));
    EXPECT_TRUE(r.world.sidecar_blobs.empty());
    EXPECT_TRUE(r.world.events.empty());

    // A plain map yields only the closing summary, whose counts are taken after all filtering.
    ASSERT_EQ(codes(r.report), (std::vector<std::string>{"gd5.read"}));
    EXPECT_EQ(r.report.diagnostics[0].message, "read 3 provinces and 2 nations from " + r.dir);
}

// The name is whatever follows the last separator, so a trailing separator gives an empty name.
// The summary message quotes the path exactly as passed.
TEST(Gd5Reader, NameIsTheLastPathComponent) {
    TempDir tmp;
    Gd5Fixture().write(tmp.file("maps/europe"));
    for (const auto& [path, name] : std::vector<std::pair<std::string, std::string>>{
             {tmp.file("maps/europe"), "europe"}, {tmp.file("maps/europe/"), ""}}) {
        World world;
        Report report;
        ASSERT_TRUE(readGd5Map(path, {}, world, report)) << lastError();
        EXPECT_EQ(world.name, name) << path;
        EXPECT_EQ(report.diagnostics.back().message, "read 3 provinces and 2 nations from " + path);
    }
}

// Each case turns the fixture into an unreadable map and expects a false return, a fixed lastError
// text and an empty World.
TEST(Gd5Reader, RefusesWhatIsNoReadableMap) {
    TempDir tmp;
    const std::string dir = tmp.file("map");
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string path;  // as passed to the reader
        std::string error;
        // True when the reader got past the directory check: the World is marked GD5 before
        // id_map.png is looked for, and the mark stays after that later failure.
        bool originSet;
    };
    // A path that is not a directory is refused before anything is read. A missing or undecodable
    // id_map.png is refused after the directory check. An empty file and a GIF header both fail
    // decoding alike.
    const Case cases[] = {
        {"a regular file", [&] { ASSERT_TRUE(writeFileText(tmp.file("file"), "x")); }, tmp.file("file"),
         tmp.file("file") + " is not a directory, so it is not a GD5 map", false},
        {"a missing path", [] {}, tmp.file("nowhere"),
         tmp.file("nowhere") + " is not a directory, so it is not a GD5 map", false},
        {"no id_map.png", [&] { fs::remove(dir + "/id_map.png"); }, dir, "no id_map.png in " + dir, true},
        {"no id_map.png, path with a separator", [&] { fs::remove(dir + "/id_map.png"); }, dir + "/",
         "no id_map.png in " + dir + "/", true},
        {"id_map.png a directory",
         [&] {
             // Swapping the file for a directory of the same name makes the reader treat it as
             // missing for lastError. The gd5.unreadable diagnostic still names it.
             fs::remove(dir + "/id_map.png");
             fs::create_directory(dir + "/id_map.png");
         },
         dir, "no id_map.png in " + dir, true},
        {"id_map.png empty", [&] { ASSERT_TRUE(writeFileText(dir + "/id_map.png", "")); }, dir,
         "id_map.png could not be decoded", true},
        {"id_map.png not a picture", [&] { ASSERT_TRUE(writeFileText(dir + "/id_map.png", "GIF89a")); }, dir,
         "id_map.png could not be decoded", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases delete or replace files, so the map is rebuilt from scratch each time. The
        // two non-directory cases point elsewhere and ignore it.
        fs::remove_all(dir);
        Gd5Fixture().write(dir);
        c.damage();
        // lastError is shared state; clearing it keeps a message left by an earlier case from
        // passing this check.
        setLastError("");
        World world;
        Report report;
        EXPECT_FALSE(readGd5Map(c.path, {}, world, report));
        EXPECT_EQ(lastError(), c.error);
        // An id_map.png that is there but no file to read is named.
        if (std::string(c.what) == "id_map.png a directory") {
            ASSERT_EQ(codes(report), std::vector<std::string>{"gd5.unreadable"});
            EXPECT_EQ(report.diagnostics[0].message, dir + "/id_map.png was not read: it is a directory");
        } else {
            // Apart from the directory case, a refused map adds no diagnostics, not even the
            // summary.
            EXPECT_TRUE(report.diagnostics.empty());
        }
        EXPECT_EQ(world.origin, c.originSet ? kFormatGd5 : kFormatUnknown);
        // A refused read leaves no partial provinces or nations behind.
        EXPECT_TRUE(world.provinces.empty());
        EXPECT_TRUE(world.nations.empty());
    }
}

// Unlike id_map.png, the JSON files are optional, so damage to them never makes the read fail.
TEST(Gd5Reader, DamagedOrMissingJsonFilesCountAsAbsent) {
    TempDir tmp;
    const std::string dir = tmp.file("map");
    struct Case {
        const char* file;
        const char* content;  // nullptr: a directory of that name, named in "gd5.unreadable"
        // Whether a gd5.badjson warning is expected. Only text that fails to parse warns.
        bool warns;
        std::size_t provinces;
        std::size_t nations;
    };
    // Text that does not parse, including JSON with a trailing comment, warns and counts as
    // absent. Valid JSON of the wrong top-level kind, or an empty file, counts as absent silently.
    // Without map_data.json there are no provinces, and without meta.json there are no nations,
    // because nation_data sits in meta.
    const Case cases[] = {
        {"map_data.json", "{", true, 0, 2},
        {"map_data.json", nullptr, false, 0, 2},
        {"map_data.json", "[1,2]", false, 0, 2},
        {"map_data.json", "", false, 0, 2},
        {"meta.json", "[1,", true, 3, 0},
        {"meta.json", "\"text\"", false, 3, 0},
        {"meta.json", nullptr, false, 3, 0},
        {"history.json", "{} // note", true, 3, 2},
        {"history.json", nullptr, false, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + (c.content ? c.content : "<dir>"));
        fs::remove_all(dir);
        Gd5Fixture().write(dir);
        // The same joined path appears verbatim in the warning messages checked below.
        const std::string path = joinPath(dir, c.file);
        if (c.content != nullptr) {
            ASSERT_TRUE(writeFileText(path, c.content));
        } else {
            fs::remove(path);
            // A directory where the file should be gives the gd5.unreadable warning instead of
            // badjson.
            fs::create_directory(path);
        }
        World world;
        Report report;
        ASSERT_TRUE(readGd5Map(dir, {}, world, report)) << lastError();
        EXPECT_EQ(world.provinces.size(), c.provinces);
        EXPECT_EQ(world.nations.size(), c.nations);
        if (std::string(c.file) == "meta.json") {
            // Without nations, the owners of the land name none.
            ASSERT_GE(report.diagnostics.size(), 2u);
            // With no nations, the owner warning comes just before the summary. It is checked here
            // and erased, so the code checks below see the same sequences as for the other files.
            const Diagnostic owners = report.diagnostics[report.diagnostics.size() - 2];
            EXPECT_EQ(owners.code, "gd5.owner");
            EXPECT_EQ(owners.message,
                      "2 province(s) name an owner that is no nation of this map, so they were read without an "
                      "owner: \"Germany\" (1), \"France\" (1)");
            report.diagnostics.erase(report.diagnostics.end() - 2);
        }
        if (c.warns) {
            ASSERT_EQ(codes(report), (std::vector<std::string>{"gd5.badjson", "gd5.read"}));
            EXPECT_TRUE(startsWith(report.diagnostics[0].message, path + " is not valid JSON and was skipped: "))
                << report.diagnostics[0].message;
            EXPECT_EQ(report.diagnostics[0].severity, kWarning);
        } else if (c.content == nullptr) {
            ASSERT_EQ(codes(report), (std::vector<std::string>{"gd5.unreadable", "gd5.read"}));
            EXPECT_EQ(report.diagnostics[0].message, path + " was not read: it is a directory");
            EXPECT_EQ(report.diagnostics[0].severity, kWarning);
        } else {
            EXPECT_EQ(codes(report), (std::vector<std::string>{"gd5.read"}));
        }
        if (std::string(c.file) == "meta.json") {
            // A missing meta gives the same defaults as a meta with no date: year 1, month 1.
            EXPECT_EQ(world.date.year, 1);
            EXPECT_EQ(world.date.month, 1);
            EXPECT_EQ(world.sidecar["gd5"]["meta"], Json::object());
            // Without nations no owner or core is known by its key.
            EXPECT_EQ(world.provinces[0].owner, "");
            // With no nations, the cores stay as the raw names, sorted as text.
            EXPECT_EQ(world.provinces[0].cores, (std::vector<std::string>{"France", "Germany"}));
        }
        if (std::string(c.file) == "history.json") {
            ASSERT_TRUE(world.sidecar["gd5"].contains("history"));
            // A missing history is stored as null, which differs from the empty object a present
            // but empty history gives.
            EXPECT_TRUE(world.sidecar["gd5"]["history"].is_null());
        }
    }
}

// Returns the what() text of the first std::exception the read throws, or "<no error>". The reader
// does not catch these library errors, so they reach the caller.
std::string failureOf(const Gd5Fixture& fixture) {
    TempDir tmp;
    try {
        readFixture(tmp, fixture);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// Values of the wrong JSON kind are not skipped. The library's own exception escapes with its
// standard message, which each case matches exactly.
TEST(Gd5Reader, ValuesOfTheWrongKindRaiseTheJsonError) {
    const std::string s302 = "[json.exception.type_error.302] ";
    const std::string s306 = "[json.exception.type_error.306] ";
    // Raised when an overlay entry that is a non-empty array or a plain value is walked as an
    // object by its keys.
    const std::string s207 = "[json.exception.invalid_iterator.207] cannot use key() for non-object iterators";
    struct Case {
        const char* what;
        std::function<void(Gd5Fixture&)> change;
        std::string error;
    };
    // Error 306 comes from value() on something that is not an object, as with province, nation,
    // unit and event entries. Error 302 comes from reading a member as the wrong type. One nested
    // bad value is enough to stop the whole read.
    const Case cases[] = {
        {"province entry", [](Gd5Fixture& f) { f.province(1) = 5; }, s306 + "cannot use value() with number"},
        {"nation entry", [](Gd5Fixture& f) { f.nation("Germany") = Json::array(); },
         s306 + "cannot use value() with array"},
        {"unit", [](Gd5Fixture& f) { f.province(1)["units"] = {1}; }, s306 + "cannot use value() with number"},
        {"province name", [](Gd5Fixture& f) { f.province(1)["name"] = 5; },
         s302 + "type must be string, but is number"},
        {"owner", [](Gd5Fixture& f) { f.province(1)["owner"] = true; }, s302 + "type must be string, but is boolean"},
        {"owner in the overlay", [](Gd5Fixture& f) { f.historyEntry(2)["owner"] = Json::array(); },
         s302 + "type must be string, but is array"},
        {"terrain", [](Gd5Fixture& f) { f.province(3)["terrain"] = nullptr; },
         s302 + "type must be string, but is null"},
        {"coastal flag", [](Gd5Fixture& f) { f.province(3)["is_coastal"] = 1; },
         s302 + "type must be boolean, but is number"},
        {"flag_data", [](Gd5Fixture& f) { f.nation("France")["flag_data"] = 1; },
         s302 + "type must be string, but is number"},
        {"id", [](Gd5Fixture& f) { f.province(2)["id"] = "2"; }, s302 + "type must be number, but is string"},
        {"year", [](Gd5Fixture& f) { f.meta["date"]["year"] = "1936"; }, s302 + "type must be number, but is string"},
        {"materials", [](Gd5Fixture& f) { f.nation("Germany")["materials"] = "a lot"; },
         s302 + "type must be number, but is string"},
        {"colour element", [](Gd5Fixture& f) { f.nation("Germany")["color"] = {"red", 0, 0}; },
         s302 + "type must be number, but is string"},
        {"centre element", [](Gd5Fixture& f) { f.province(1)["center"] = {0, nullptr}; },
         s302 + "type must be number, but is null"},
        {"unit health", [](Gd5Fixture& f) { f.province(1)["units"] = Json::parse(R"([{"health":"full"}])"); },
         s302 + "type must be number, but is string"},
        {"overlay entry, an array", [](Gd5Fixture& f) { f.historyEntry(1) = {1}; }, s207},
        {"overlay entry, a single value", [](Gd5Fixture& f) { f.historyEntry(1) = "owner"; }, s207},
        {"scripted event", [](Gd5Fixture& f) { f.nation("France")["scripted_events"] = {1}; },
         s306 + "cannot use value() with number"},
    };
    for (const Case& c : cases) {
        Gd5Fixture fixture;
        c.change(fixture);
        // A fresh fixture per case, so each change is the only fault in its map.
        EXPECT_EQ(failureOf(fixture), c.error) << c.what;
    }
}

// Unlike the cases above, these mismatches are tolerated: unusable elements are dropped quietly
// and the read succeeds.
TEST(Gd5Reader, HarmlessOverlayEntriesAndElementsOfOtherKinds) {
    Gd5Fixture fixture;
    // A null overlay entry and an empty array are skipped. The empty array has no element to walk,
    // so the 207 error above never happens.
    fixture.historyEntry(1) = nullptr;
    fixture.historyEntry(2) = Json::array();
    // Only integer neighbours are kept: 2.5, "3" and null are dropped, leaving 2 and 3. Claims are
    // filtered the same way.
    fixture.province(1)["neighbors"] = Json::parse(R"([2, 2.5, "3", null, 3])");
    fixture.province(1)["cores"] = Json::parse(R"(["Germany", 5, null])");
    fixture.nation("Germany")["claims"] = Json::parse(R"([3, 1.5, "x", 2])");
    // Non-text partners are dropped, and "France" becomes the key FRA, so exactly one relation is
    // left.
    fixture.nation("Germany")["at_war_with"] = Json::parse(R"([5, null, "France"])");
    TempDir tmp;
    ReadResult r = readFixture(tmp, fixture);
    ASSERT_TRUE(r.ok) << lastError();
    EXPECT_EQ(r.world.provinces[0].neighbors, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(r.world.provinces[0].cores, (std::vector<std::string>{"DEU"}));
    // Province 2's overlay was the empty array, so its owner still comes from map_data.
    EXPECT_EQ(r.world.provinces[1].owner, "FRA");
    const Nation& germany = r.world.nations[0];
    EXPECT_EQ(germany.claims, (std::vector<std::int64_t>{3, 2}));
    ASSERT_EQ(germany.relations.size(), 1u);
    EXPECT_TRUE(germany.relations.at("FRA").at_war);
}

// Each missing date member has a default: year 1, month 0 before the added one, day 1, turn 0.
TEST(Gd5Reader, Dates) {
    struct Case {
        Json date;  // null: no "date" member
        std::int32_t year, month, day;
        std::int64_t turn;
    };
    // Traces: month 2 becomes 3 and total_turns becomes the turn. Year -50 with era "BC" stays -50
    // and is still AD, because era is not read. 1936.9 truncates to 1936. A month of true reads as
    // 1, giving 2. A date that is a string is ignored whole.
    const Case cases[] = {
        {Json::parse(R"({"year":1936,"month":2,"day":1,"total_turns":5})"), 1936, 3, 1, 5},
        {Json::parse(R"({"year":1950})"), 1950, 1, 1, 0},
        {Json::parse(R"({"month":12})"), 1, 13, 1, 0},
        {Json::parse(R"({"total_turns":7,"day":15,"month":11,"year":-50,"era":"BC"})"), -50, 12, 15, 7},
        {Json::parse(R"({"year":1936.9,"month":true})"), 1936, 2, 1, 0},
        {Json::parse(R"("1 March 1936")"), 1, 1, 1, 0},
        {nullptr, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.dump());
        Gd5Fixture fixture;
        if (c.date.is_null()) {
            fixture.meta.erase("date");
        } else {
            fixture.meta["date"] = c.date;
        }
        TempDir tmp;
        ReadResult r = readFixture(tmp, fixture);
        ASSERT_TRUE(r.ok) << lastError();
        EXPECT_EQ(r.world.date.year, c.year);
        EXPECT_EQ(r.world.date.month, c.month);
        EXPECT_EQ(r.world.date.day, c.day);
        EXPECT_EQ(r.world.date.turn, c.turn);
        // This reader always sets AD. Only the carried model in
        // RestoresWhatGd5CannotHoldFromTheCarriedModel turns it off.
        EXPECT_TRUE(r.world.date.ad);
        // The date is consumed into world.date and never carried in the sidecar, even when it was
        // a string.
        EXPECT_FALSE(r.world.sidecar["gd5"]["meta"].contains("date"));
    }
}

// Empties nation_data, then calls nation(name) once per name, relying on it to add the entry it
// returns.
Gd5Fixture fixtureWithNations(const std::vector<std::string>& names) {
    Gd5Fixture fixture;
    fixture.meta["nation_data"] = Json::object();
    for (const std::string& name : names) fixture.nation(name);
    return fixture;
}

// Names the code table cannot place, or whose code is already taken, get a tag built from the
// name. An empty name gets XXX.
TEST(Gd5Reader, NationKeysFromTheCodeTableAndDerivedTags) {
    // Federal Republic of Germany has the code DEU too, and UNITED KINGDOM
    // finds United Kingdom's GBR: both are taken, so both get derived tags.
    TempDir tmp;
    ReadResult r = readFixture(tmp, fixtureWithNations({"Germany", "Federal Republic of Germany", "United Kingdom",
                                                        "UNITED KINGDOM", "Zork Empire", ""}));
    ASSERT_TRUE(r.ok) << lastError();
    // Expected in key order, not in the order the names were added.
    EXPECT_EQ(nationKeys(r.world),
              (std::vector<std::string>{"DEU=Germany", "FRO=Federal Republic of Germany", "GBR=United Kingdom",
                                        "UNI=UNITED KINGDOM", "XXX=", "ZOR=Zork Empire"}));
}

// Sidecar keys are taken before the code table. A non-text key such as Zork Empire's 7 is ignored
// and a derived tag is used instead.
TEST(Gd5Reader, NationKeysFromTheSidecarComeFirst) {
    Gd5Fixture fixture = fixtureWithNations({"Germany", "United Kingdom", "France", "Zork Empire"});
    // Two names stored with one key: the second nation gets a derived tag,
    // without trying the code table (which would give GBR).
    fixture.sidecarDocument()["nation_keys"] =
        Json::parse(R"({"Germany":"GER","United Kingdom":"GER","Zork Empire":7})");
    TempDir tmp;
    ReadResult r = readFixture(tmp, fixture);
    ASSERT_TRUE(r.ok) << lastError();
    EXPECT_EQ(nationKeys(r.world), (std::vector<std::string>{"FRA=France", "GER=Germany", "UNI=United Kingdom",
                                                             "ZOR=Zork Empire"}));
    // Owners and cores follow the keys.
    EXPECT_EQ(r.world.provinces[0].owner, "GER");
    // Cores are renamed to keys and then sorted, so FRA precedes GER.
    EXPECT_EQ(r.world.provinces[0].cores, (std::vector<std::string>{"FRA", "GER"}));

    ConvertSwitches noSidecar;
    // With the sidecar switched off, its nation_keys are ignored and the code table alone gives
    // DEU and GBR.
    noSidecar.sidecar = 0;
    TempDir tmp2;
    ReadResult plain = readFixture(tmp2, fixture, noSidecar);
    ASSERT_TRUE(plain.ok) << lastError();
    EXPECT_EQ(nationKeys(plain.world), (std::vector<std::string>{"DEU=Germany", "FRA=France", "GBR=United Kingdom",
                                                                 "ZOR=Zork Empire"}));
}

// The World name is the nation_data key "Germany". The object's own "name" is carried in
// extra.gd5, like every other unmapped member.
TEST(Gd5Reader, NationFields) {
    Gd5Fixture fixture;
    fixture.nation("Germany") = Json::parse(R"({
        "custom_first":1,"name":"Deutschland","adjective":"German","color":[18,52,86],"leader_name":"L",
        "leader_title":"Chancellor","is_playable":false,"manpower":10,"materials":250,"flag_data":"DEFAULT",
        "at_war_with":["France","Atlantis"],"allied_with":["France"],"claims":[2,3],
        "scripted_events":[],"research":{"factory":2}})");
    // Each element keeps its low byte: 300 is 0x12C, giving 0x2C, and -1 gives 0xFF. The colour is
    // therefore 0x2CFF02.
    fixture.nation("France") = Json::parse(R"({"color":[300,-1,2]})");
    TempDir tmp;
    ReadResult r = readFixture(tmp, fixture);
    ASSERT_TRUE(r.ok) << lastError();
    // Materials become the treasury. Atlantis, which is no nation of the map, stays as written.
    // France appears in both lists, and its flags merge under FRA. Mapped members, including the
    // empty scripted_events, leave extra.
    EXPECT_EQ(nationJson(r.world, 0), Json::parse(R"({
        "key":"DEU","name":"Germany","adjective":"German","color":"#123456","treasury":250.0,
        "leader_name":"L","leader_title":"Chancellor","playable":false,"flag_bytes":0,"claims":[2,3],
        "relations":{"Atlantis":{"at_war":true},"FRA":{"ally":true,"at_war":true}},
        "extra":{"gd5":{"custom_first":1,"name":"Deutschland","manpower":10,"research":{"factory":2}}}})"));
    // Colour bytes keep their low eight bits; a nation object without
    // mapped members still gets an (empty) "gd5" member.
    EXPECT_EQ(r.world.nations[1].color, 0x2CFF02u);
    // A missing is_playable defaults to playable.
    EXPECT_TRUE(r.world.nations[1].playable);
    EXPECT_EQ(r.world.nations[1].extra, Json::parse(R"({"gd5":{}})"));
}

TEST(Gd5Reader, ColourNeedsThreeElements) {
    Gd5Fixture fixture;
    // Two elements or a text colour are not errors; the colour just stays 0.
    fixture.nation("Germany")["color"] = {1, 2};
    fixture.nation("France")["color"] = "#ffffff";
    TempDir tmp;
    ReadResult r = readFixture(tmp, fixture);
    ASSERT_TRUE(r.ok) << lastError();
    EXPECT_EQ(r.world.nations[0].color, 0u);
    EXPECT_EQ(r.world.nations[1].color, 0u);
}

TEST(Gd5Reader, RelationPartnersBecomeKeys) {
    // "FRA" names no nation and stays as it is; "France" becomes FRA too.
    // In the order of the old texts France comes last, so its flags win.
    Gd5Fixture fixture;
    fixture.nation("Germany")["at_war_with"] = {"FRA"};
    fixture.nation("Germany")["allied_with"] = {"France"};
    TempDir tmp;
    ReadResult r = readFixture(tmp, fixture);
    ASSERT_TRUE(r.ok) << lastError();
    const auto& relations = r.world.nations[0].relations;
    // "FRA" and "France" both end up as the key FRA, so only one relation remains.
    ASSERT_EQ(relations.size(), 1u);
    EXPECT_TRUE(relations.at("FRA").ally);
    // The at_war flag from the "FRA" text is gone: the record built for "France" replaced it whole
    // instead of merging.
    EXPECT_FALSE(relations.at("FRA").at_war);
}

// An owner that names no nation of the map is read as none, and the warning
// names it, unless the carried model brings it back; "Ocean" and
// "Unclaimed" are what GD5 calls no owner.
TEST(Gd5Reader, OwnersThatNameNoNationAreNamed) {
    // Provinces 7 and 8 are added to the default three, so there are five, and index 3 is province
    // 7 after sorting. "Unclaimed" becomes no owner and is never named in the warning.
    Gd5Fixture fixture;
    fixture.province(1)["owner"] = "Atlantis";
    fixture.province(2)["owner"] = "Free France";
    fixture.province(7)["owner"] = "Atlantis";
    fixture.province(8)["owner"] = "Unclaimed";
    World model;
    Province atlantis;
    atlantis.id = 7;
    atlantis.owner = "Atlantis";
    model.provinces = {atlantis};
    for (const bool withModel : {false, true}) {
        SCOPED_TRACE(withModel ? "with a carried model" : "without a sidecar");
        Gd5Fixture map = fixture;
        // The carried model gives province 7 back its owner, so only province 1's Atlantis stays
        // unresolved.
        if (withModel) map.sidecarDocument()["model"] = worldToJson(model);
        TempDir tmp;
        ReadResult r = readFixture(tmp, map);
        ASSERT_TRUE(r.ok) << lastError();
        ASSERT_EQ(r.world.provinces.size(), 5u);
        EXPECT_EQ(r.world.provinces[0].owner, "");
        EXPECT_EQ(r.world.provinces[3].owner, withModel ? "Atlantis" : "");
        const auto warning = std::find_if(r.report.diagnostics.begin(), r.report.diagnostics.end(),
                                          [](const Diagnostic& d) { return d.code == "gd5.owner"; });
        ASSERT_NE(warning, r.report.diagnostics.end());
        EXPECT_EQ(warning->severity, kWarning);
        // The warning counts provinces per unknown name: without the model Atlantis appears twice,
        // with it once.
        EXPECT_EQ(warning->message,
                  withModel ? "2 province(s) name an owner that is no nation of this map, so they were read without "
                              "an owner: \"Atlantis\" (1), \"Free France\" (1)"
                            : "3 province(s) name an owner that is no nation of this map, so they were read without "
                              "an owner: \"Atlantis\" (2), \"Free France\" (1)");
    }
}

// Drops every fourth byte of RGBA data and expects a size that is a multiple of four.
Bytes rgbOf(const Bytes& rgba) {
    Bytes rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

// Decoded flag data is accepted only at exactly 9600 bytes, read as RGBA, or 7200 bytes, read as
// RGB, for a 60 by 40 flag. Any other size, or text that is not base64 flag data, gives no flag
// and no warning.
TEST(Gd5Reader, Flags) {
    const Bytes opaque = test::flagPixels(200, 10, 20, 255);
    const Bytes seeThrough = test::flagPixels(200, 10, 20, 128);
    Bytes short9599 = opaque;
    // One byte short of 9600, so the flag is rejected.
    short9599.pop_back();
    struct Case {
        const char* what;
        std::string flagData;
        int channels;  // 0: no flag
        const Bytes* pixels;
    };
    const Case cases[] = {
        {"9600 opaque bytes", base64Encode(opaque), 3, &opaque},
        {"9600 bytes with alpha", base64Encode(seeThrough), 4, &seeThrough},
        {"7200 bytes", base64Encode(rgbOf(opaque)), 3, &opaque},
        {"7200 bytes with line breaks", "\n" + base64Encode(rgbOf(opaque)) + "\n", 3, &opaque},
        {"9599 bytes", base64Encode(short9599), 0, nullptr},
        {"empty", "", 0, nullptr},
        {"DEFAULT", "DEFAULT", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gd5Fixture fixture;
        fixture.nation("Germany")["flag_data"] = c.flagData;
        TempDir tmp;
        ReadResult r = readFixture(tmp, fixture);
        ASSERT_TRUE(r.ok) << lastError();
        const Nation& germany = r.world.nations[0];
        if (c.channels == 0) {
            EXPECT_EQ(germany.flag, "");
            EXPECT_TRUE(germany.flag_bytes.empty());
            continue;
        }
        // The flag path is named after the nation's key, not its name.
        EXPECT_EQ(germany.flag, "flags/DEU.png");
        Image flag;
        ASSERT_TRUE(decodePng(germany.flag_bytes, flag));
        EXPECT_EQ(flag.width, 60);
        EXPECT_EQ(flag.height, 40);
        // All-opaque alpha is written as a three-channel PNG; any alpha below 255 keeps four
        // channels.
        EXPECT_EQ(flag.channels, c.channels);
        // Every case expects the RGBA input back, so decodePng's pixels hold four bytes per pixel
        // here even for three-channel flags.
        EXPECT_EQ(flag.pixels, *c.pixels);
        EXPECT_EQ(codes(r.report), (std::vector<std::string>{"gd5.read"}));
    }
}

TEST(Gd5Reader, ProvinceFieldsAndCarriedMembers) {
    Gd5Fixture fixture;
    Json& alpha = fixture.province(1);
    // Fort levels become fortification by rounding up a quarter of the highest level: 12 gives 3.
    // The two entries spelled with "Factory" give industry 2, while 7 and lowercase "factory" add
    // nothing.
    alpha["buildings"] = Json::parse(R"(["Fort Lvl 12","Fort Lvl 4","Steel Factory","Factory",7,"factory"])");
    // Each unit's count is its health times 1000, so 2.5 gives 2500, and 0.0005 still gives 1. Its
    // owner becomes a key where it can, and the original unit object is kept under gd5.
    alpha["units"] = Json::parse(R"([{"type":"Infantry Type 1936","owner":"France","health":0.0005,
                                      "naval_unit":true},
                                     {"owner":"Atlantis","health":2.5}])");
    alpha["cores"] = {"Germany", "Atlantis", "France"};
    alpha["owner"] = "Atlantis";
    // A one-element centre is not written at all.
    alpha["center"] = {5};
    alpha["custom"] = {{"x", 1}};
    // The overlay changes the owner; its id and terrain reach nothing.
    Json& beta = fixture.province(2);
    beta["neighbors"] = Json::array();
    // Fort levels that are not multiples of 4 round up to the next fortification.
    beta["buildings"] = {"Fort Lvl 5"};
    fixture.province(3)["buildings"] = {"Fort Lvl 1"};
    fixture.historyEntry(2) = Json::parse(R"({"owner":"Germany","id":99,"terrain":"ocean","note":"n",
                                              "resources":{"oil":2.0}})");
    TempDir tmp;
    ReadResult r = readFixture(tmp, fixture);
    ASSERT_TRUE(r.ok) << lastError();

    // Atlantis stays as a raw core, sorted ahead of DEU, while the owner Atlantis is cleared and
    // warned about.
    EXPECT_EQ(provinceJson(r.world, 0), Json::parse(R"({
        "id":1,"name":"Alpha","owner":"","is_sea":false,"is_coastal":false,"terrain":"plains",
        "population":0,"industry":2,"fortification":3,"port_level":0,"neighbors":[2,3],
        "cores":["Atlantis","DEU","FRA"],
        "extra":{
          "gd5_buildings":["Fort Lvl 12","Fort Lvl 4","Steel Factory","Factory",7,"factory"],
          "garrison":[
            {"owner":"FRA","count":1,"health":0.0005,"naval":true,
             "gd5":{"type":"Infantry Type 1936","owner":"France","health":0.0005,"naval_unit":true}},
            {"owner":"Atlantis","count":2500,"health":2.5,"naval":false,
             "gd5":{"owner":"Atlantis","health":2.5}}],
          "gd5":{"building_queue":[],"unit_queue":[],"orders":[],"resources":{},"custom":{"x":1}}}})"));

    const Province& b = r.world.provinces[1];
    EXPECT_EQ(b.id, 2);
    EXPECT_EQ(b.terrain, "hills");
    EXPECT_FALSE(b.is_sea);
    // The overlay's Germany wins over map_data's owner. Its id 99 and terrain "ocean" are ignored,
    // so the province stays land.
    EXPECT_EQ(b.owner, "DEU");
    EXPECT_EQ(b.fortification, 2);
    EXPECT_EQ(r.world.provinces[2].fortification, 1);
    // An empty neighbours array still counts as present, unlike a missing one, which leaves
    // neighbours out of the JSON.
    EXPECT_TRUE(b.has_neighbors);
    EXPECT_TRUE(b.neighbors.empty());
    EXPECT_EQ(b.extra["gd5"], Json::parse(R"({"building_queue":[],"unit_queue":[],"orders":[],
                                             "resources":{"oil":2.0},"note":"n"})"));
    // With no units, the garrison member is left out rather than written empty.
    EXPECT_FALSE(b.extra.contains("garrison"));
}

TEST(Gd5Reader, ProvinceWithoutOptionalMembers) {
    Gd5Fixture fixture;
    fixture.mapData = Json::object();
    // json_key and map_color are used up by the reader and not carried, so extra is absent.
    fixture.province(7)["json_key"] = "(7, 0, 0)";
    fixture.province(7)["map_color"] = {7, 0, 0};
    TempDir tmp;
    ReadResult r = readFixture(tmp, fixture);
    ASSERT_TRUE(r.ok) << lastError();
    ASSERT_EQ(r.world.provinces.size(), 1u);
    // No carried member left: no "gd5" member at all.
    EXPECT_EQ(provinceJson(r.world, 0), Json::parse(R"({
        "id":7,"name":"","owner":"","is_sea":false,"is_coastal":false,"terrain":"",
        "population":0,"industry":0,"fortification":0,"port_level":0})"));
}

// Only the four exact lowercase terrains count as sea: "Ocean", "sea" and the empty terrain are
// land.
TEST(Gd5Reader, SeaTerrains) {
    Gd5Fixture fixture;
    fixture.mapData = Json::object();
    const char* terrains[] = {"ocean", "coastal_sea", "inland_sea", "lakes", "Ocean", "sea", ""};
    std::int64_t id = 1;
    for (const char* terrain : terrains) fixture.province(id++)["terrain"] = terrain;
    TempDir tmp;
    ReadResult r = readFixture(tmp, fixture);
    ASSERT_TRUE(r.ok) << lastError();
    std::vector<bool> sea;
    for (const Province& p : r.world.provinces) sea.push_back(p.is_sea);
    EXPECT_EQ(sea, (std::vector<bool>{true, true, true, true, false, false, false}));
}

TEST(Gd5Reader, KeyOfAProvinceIsNotItsId) {
    // Whatever the key says, the id comes from "id"; the overlay is found
    // by the key.
    Gd5Fixture fixture;
    fixture.mapData = Json::object();
    fixture.mapData["first"] = {{"id", 40}, {"owner", "France"}};
    // The overlay under "first" applies. The entry keyed "(40, 0, 0)" matches nothing, so France
    // there is never seen.
    fixture.meta["provinces"]["first"] = {{"owner", "Germany"}};
    fixture.meta["provinces"]["(40, 0, 0)"] = {{"owner", "France"}};
    TempDir tmp;
    ReadResult r = readFixture(tmp, fixture);
    ASSERT_TRUE(r.ok) << lastError();
    ASSERT_EQ(r.world.provinces.size(), 1u);
    EXPECT_EQ(r.world.provinces[0].id, 40);
    EXPECT_EQ(r.world.provinces[0].owner, "DEU");
}

TEST(Gd5Reader, SortsProvincesNationsCoresAndEvents) {
    Gd5Fixture fixture;
    fixture.mapData = Json::object();
    // Ids sort as numbers, negative ones first. Each core list is sorted by key and keeps its
    // duplicates.
    for (std::int64_t id : {30, -4, 7, 1}) fixture.province(id)["cores"] = {"France", "Germany", "France"};
    fixture.meta["nation_data"] = Json::object();
    // Events are ordered by their owner's key, then by their order within that nation.
    fixture.nation("France")["scripted_events"] = Json::parse(R"([{"name":"F1"},{"name":"F2"}])");
    fixture.nation("Germany")["scripted_events"] = Json::parse(R"([{"name":"G1"}])");
    TempDir tmp;
    ReadResult r = readFixture(tmp, fixture);
    ASSERT_TRUE(r.ok) << lastError();
    std::vector<std::int64_t> ids;
    for (const Province& p : r.world.provinces) ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{-4, 1, 7, 30}));
    EXPECT_EQ(r.world.provinces[0].cores, (std::vector<std::string>{"DEU", "FRA", "FRA"}));
    EXPECT_EQ(nationKeys(r.world), (std::vector<std::string>{"DEU=Germany", "FRA=France"}));
    std::vector<std::string> events;
    for (const Event& e : r.world.events) events.push_back(e.owner + ":" + e.name);
    EXPECT_EQ(events, (std::vector<std::string>{"DEU:G1", "FRA:F1", "FRA:F2"}));
}

TEST(Gd5Reader, ScriptedEventsTranslatedOrCarriedAsTheyAre) {
    Gd5Fixture fixture;
    // The trigger is lowercased, an unmapped condition type gets the "gd5:" prefix, and "Declare
    // War" becomes declare_war.
    fixture.nation("Germany")["scripted_events"] = Json::parse(R"([{"name":"Rise","trigger_type":"Both",
        "conditions":[{"type":"Has Building","value":"Port"}],
        "condition_type":"ignored","action_type":"Declare War","action_target":"France"}])");
    {
        TempDir tmp;
        ReadResult r = readFixture(tmp, fixture);
        ASSERT_TRUE(r.ok) << lastError();
        ASSERT_EQ(r.world.events.size(), 1u);
        const Event& e = r.world.events[0];
        EXPECT_EQ(e.name, "Rise");
        EXPECT_EQ(e.owner, "DEU");
        EXPECT_EQ(e.trigger, "both");
        ASSERT_EQ(e.conditions.size(), 1u);
        EXPECT_EQ(e.conditions[0].kind, "gd5:Has Building");
        ASSERT_EQ(e.actions.size(), 1u);
        EXPECT_EQ(e.actions[0].kind, "declare_war");
        EXPECT_EQ(e.actions[0].target, "FRA");  // the nation's key, as owners and partners are
        // The older form's "condition_type" beside a "conditions" array is not read.
        EXPECT_EQ(codes(r.report), (std::vector<std::string>{"script.condition", "script.notkept", "gd5.read"}));
    }
    {
        ConvertSwitches noTranslation;
        // With translation off, no events are built and no script diagnostics are added.
        noTranslation.translate_scripts = 0;
        TempDir tmp;
        ReadResult r = readFixture(tmp, fixture, noTranslation);
        ASSERT_TRUE(r.ok) << lastError();
        EXPECT_TRUE(r.world.events.empty());
        // Untranslated, the events stay with the nation as GD5 had them.
        EXPECT_EQ(r.world.nations[0].extra["gd5"]["scripted_events"], fixture.nation("Germany")["scripted_events"]);
        EXPECT_EQ(codes(r.report), (std::vector<std::string>{"gd5.read"}));
    }
}

TEST(Gd5Reader, KeepsHistoryTechTreeAndTerrainPicture) {
    TempDir tmp;
    Gd5Fixture fixture;
    // History is kept verbatim, and the terrain picture is kept as raw bytes without being
    // decoded.
    fixture.history = Json::parse(R"({"events":[1,2]})");
    fixture.terrain = stringToBytes("not even a picture");
    // The tech tree is read from data/json beside the map directory, that is, in the map's parent,
    // not inside it.
    ASSERT_TRUE(writeFileText(tmp.file("data/json/research_template.json"), R"({"factory":{"max_lvl":10}})"));
    ReadResult r = readFixture(tmp, fixture);
    ASSERT_TRUE(r.ok) << lastError();
    EXPECT_EQ(r.world.sidecar["gd5"]["history"], fixture.history);
    EXPECT_EQ(r.world.sidecar["gd5"]["tech_tree"], Json::parse(R"({"factory":{"max_lvl":10}})"));
    ASSERT_EQ(r.world.sidecar_blobs.size(), 1u);
    EXPECT_EQ(r.world.sidecar_blobs.at("gd5/terrain.png"), fixture.terrain);

    // An empty tech tree is not kept.
    ASSERT_TRUE(writeFileText(tmp.file("data/json/research_template.json"), "{}"));
    World world;
    Report report;
    ASSERT_TRUE(readGd5Map(r.dir, {}, world, report));
    EXPECT_FALSE(world.sidecar["gd5"].contains("tech_tree"));
}

TEST(Gd5Reader, SidecarBlobReplacesTheTerrainPicture) {
    Gd5Fixture fixture;
    fixture.terrain = stringToBytes("map terrain");
    // Called for its effect of giving the fixture a sidecar, so the blobs below are written with
    // one.
    fixture.sidecarDocument();
    fixture.sidecarBlobs["gd5/terrain.png"] = stringToBytes("carried terrain");
    // Sidecar blobs under other prefixes are kept too, and the carried terrain replaces the one in
    // the map.
    fixture.sidecarBlobs["od/flags/ROM.png"] = stringToBytes("flag");
    TempDir tmp;
    ReadResult r = readFixture(tmp, fixture);
    ASSERT_TRUE(r.ok) << lastError();
    ASSERT_EQ(r.world.sidecar_blobs.size(), 2u);
    EXPECT_EQ(bytesToString(r.world.sidecar_blobs.at("gd5/terrain.png")), "carried terrain");
    EXPECT_EQ(bytesToString(r.world.sidecar_blobs.at("od/flags/ROM.png")), "flag");
}

TEST(Gd5Reader, ASidecarFolderThatIsALinkIsNotRead) {
    TempDir tmp;
    Gd5Fixture elsewhere;
    elsewhere.sidecarDocument()["nation_keys"] = {{"Germany", "GER"}};
    elsewhere.sidecarBlobs["gd5/terrain.png"] = stringToBytes("from elsewhere");
    elsewhere.write(tmp.file("elsewhere"));

    Gd5Fixture fixture;
    fixture.terrain = stringToBytes("own terrain");
    const std::string dir = tmp.file("map");
    fixture.write(dir);
    // A sidecar folder that is a symbolic link is ignored whole: neither its nation keys nor its
    // terrain are used.
    fs::create_directory_symlink(tmp.file("elsewhere/zelvarin_sidecar"), dir + "/zelvarin_sidecar");
    World world;
    Report report;
    ASSERT_TRUE(readGd5Map(dir, {}, world, report)) << lastError();
    EXPECT_EQ(nationKeys(world), (std::vector<std::string>{"DEU=Germany", "FRA=France"}));
    EXPECT_EQ(bytesToString(world.sidecar_blobs.at("gd5/terrain.png")), "own terrain");
}

TEST(Gd5Reader, RestoresWhatGd5CannotHoldFromTheCarriedModel) {
    Gd5Fixture fixture;
    // The model fills what GD5 cannot store: the name, description, the era, province population,
    // port level and fortification, relation flags and scripts.
    fixture.sidecarDocument()["model"] = Json::parse(R"({
        "name":"Europe 1936","description":"d","date":{"ad":false},
        "provinces":[{"id":1,"population":5000,"port_level":2,"fortification":4},{"id":3,"name":"Mare"}],
        "nations":[{"key":"DEU","relations":{"FRA":{"non_aggression":true}}}],
        "scripts":[{"name":"a.lua","text":"x","entrypoint":true}]})");
    TempDir tmp;
    ReadResult r = readFixture(tmp, fixture);
    ASSERT_TRUE(r.ok) << lastError();
    EXPECT_EQ(r.world.name, "Europe 1936");
    EXPECT_EQ(r.world.description, "d");
    EXPECT_FALSE(r.world.date.ad);
    EXPECT_EQ(r.world.provinces[0].population, 5000);
    EXPECT_EQ(r.world.provinces[0].port_level, 2);
    EXPECT_EQ(r.world.provinces[0].fortification, 4);
    EXPECT_EQ(r.world.provinces[2].name, "Sea");  // a name of its own is kept
    EXPECT_TRUE(r.world.nations[0].relations.at("FRA").non_aggression);
    ASSERT_EQ(r.world.scripts.size(), 1u);
    EXPECT_EQ(r.world.scripts[0].name, "a.lua");
    // The restore reports itself with an info diagnostic before the summary.
    ASSERT_EQ(codes(r.report), (std::vector<std::string>{"sidecar.restored", "gd5.read"}));
    // Used by the restore, the model is not kept beside the World.
    EXPECT_EQ(r.world.restore_model, Json::object());
}

TEST(Gd5Reader, WhatWasJustReadWinsOverTheSidecarData) {
    Gd5Fixture fixture;
    fixture.sidecarDocument()["data"] = Json::parse(R"({
        "gd5":{"meta":{"loop_map":false},"history":[1],"kept":true},"od":{"files":{}}})");
    TempDir tmp;
    ReadResult r = readFixture(tmp, fixture);
    ASSERT_TRUE(r.ok) << lastError();
    // Members just read from the map replace carried ones: loop_map and the fixture's empty
    // history win. Carried members the reader did not produce, and other formats' data, stay.
    EXPECT_EQ(r.world.sidecar["gd5"]["meta"]["loop_map"], true);
    EXPECT_EQ(r.world.sidecar["gd5"]["history"], Json::object());
    EXPECT_EQ(r.world.sidecar["gd5"]["kept"], true);
    EXPECT_EQ(r.world.sidecar["od"], Json::parse(R"({"files":{}})"));
}

// The default map as the GD5 writer leaves it after inventing sea province 3
// and the nation "Ocean" for it.
Gd5Fixture fixtureWithInventedSea(const Json& syntheticOcean) {
    Gd5Fixture fixture;
    // The invented nation is marked unplayable.
    fixture.nation("Ocean")["is_playable"] = false;
    // The removal record lives under sidecar data.
    fixture.sidecarDocument()["data"] = {{"gd5", {{"synthetic_ocean", syntheticOcean}}}};
    // Ocean is left out of nation_keys; being unlisted is what lets the removal drop it as
    // invented.
    fixture.sidecar["nation_keys"] = {{"Germany", "DEU"}, {"France", "FRA"}};
    return fixture;
}

TEST(Gd5Reader, RemovesTheInventedSea) {
    const Json ocean = Json::parse(R"({"provinces":[3],"nation":"Ocean"})");
    TempDir tmp;
    ReadResult r = readFixture(tmp, fixtureWithInventedSea(ocean));
    ASSERT_TRUE(r.ok) << lastError();
    ASSERT_EQ(r.world.provinces.size(), 2u);
    EXPECT_EQ(r.world.provinces[0].id, 1);
    EXPECT_EQ(r.world.provinces[1].id, 2);
    // Pixels of the removed province become 0, so no id points to a missing province.
    EXPECT_EQ(r.world.raster.pixels, (std::vector<std::uint32_t>{1, 1, 2, 0, 0, 2}));
    EXPECT_EQ(nationKeys(r.world), (std::vector<std::string>{"DEU=Germany", "FRA=France"}));
    // The record stays in the sidecar after the removal.
    EXPECT_EQ(r.world.sidecar["gd5"]["synthetic_ocean"], ocean);
    ASSERT_EQ(codes(r.report), (std::vector<std::string>{"gd5.ocean", "gd5.read"}));
    EXPECT_EQ(r.report.diagnostics[0].severity, kInfo);
    EXPECT_EQ(r.report.diagnostics[0].message,
              "removed the 1 sea provinces this library invented when the map crossed to GD5; Open Doctrines "
              "leaves its water unprovinced");
    // The summary counts are taken after the removal.
    EXPECT_EQ(r.report.diagnostics[1].message, "read 2 provinces and 2 nations from " + r.dir);
}

TEST(Gd5Reader, InventedSeaCases) {
    struct Case {
        const char* what;
        Json ocean;
        std::size_t provinces;  // after the removal
        std::vector<std::string> nations;
        const char* removedText;  // nullptr: no "gd5.ocean"
        bool realOcean = false;   // the sidecar lists "Ocean" as a nation of the map
    };
    // Besides the default nations the map holds "Ocean", which the writer
    // invented, and "Zee", which the sidecar does not list either.
    const std::vector<std::string> noOcean = {"DEU=Germany", "FRA=France", "ZEE=Zee"};
    const std::vector<std::string> noZee = {"DEU=Germany", "FRA=France", "OCE=Ocean"};
    const std::vector<std::string> all = {"DEU=Germany", "FRA=France", "OCE=Ocean", "ZEE=Zee"};
    // Traces: an unknown id removes nothing but still reports 0 and drops Ocean. Non-integer ids
    // are skipped. A named "Zee" drops Zee and leaves Ocean. A nation the sidecar lists, or Ocean
    // once listed, stays. A list with no integer id, a non-list or a non-object record removes
    // nothing and adds no diagnostic.
    const Case cases[] = {
        {"no such province", Json::parse(R"({"provinces":[900],"nation":"Ocean"})"), 3, noOcean, "0"},
        // A record without "nation": the writer added no nation, so none goes.
        {"no nation named", Json::parse(R"({"provinces":[3, 2.5, "1"]})"), 2, all, "1"},
        {"another nation name", Json::parse(R"({"provinces":[3,2],"nation":"Zee"})"), 1, noZee, "2"},
        {"a nation the sidecar lists", Json::parse(R"({"provinces":[3],"nation":"France"})"), 2, all, "1"},
        {"a map nation named Ocean", Json::parse(R"({"provinces":[3],"nation":"Ocean"})"), 2, all, "1", true},
        {"no ids", Json::parse(R"({"provinces":["3"],"nation":"Ocean"})"), 3, all, nullptr},
        {"provinces not a list", Json::parse(R"({"provinces":{"3":3}})"), 3, all, nullptr},
        {"not an object", Json::parse(R"([3])"), 3, all, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gd5Fixture fixture = fixtureWithInventedSea(c.ocean);
        // Adds the Zee nation, which nation_keys does not list either.
        fixture.nation("Zee");
        // Listing Ocean makes it a real nation of the map, so it must survive.
        if (c.realOcean) fixture.sidecar["nation_keys"]["Ocean"] = "OCE";
        TempDir tmp;
        ReadResult r = readFixture(tmp, fixture);
        ASSERT_TRUE(r.ok) << lastError();
        EXPECT_EQ(r.world.provinces.size(), c.provinces);
        EXPECT_EQ(nationKeys(r.world), c.nations);
        if (c.removedText == nullptr) {
            EXPECT_EQ(codes(r.report), (std::vector<std::string>{"gd5.read"}));
        } else {
            ASSERT_EQ(codes(r.report), (std::vector<std::string>{"gd5.ocean", "gd5.read"}));
            EXPECT_TRUE(startsWith(r.report.diagnostics[0].message,
                                   std::string("removed the ") + c.removedText + " sea provinces"));
        }
    }
}

TEST(Gd5Reader, InventedSeaNationMustBeText) {
    Gd5Fixture fixture = fixtureWithInventedSea(Json::parse(R"({"provinces":[3],"nation":7})"));
    // Unlike the province list, a nation value of the wrong kind is not skipped; the library error
    // escapes.
    EXPECT_EQ(failureOf(fixture), "[json.exception.type_error.302] type must be string, but is number");
}

TEST(Gd5Reader, WithoutTheSidecarSwitch) {
    TempDir tmp;
    Gd5Fixture fixture = fixtureWithInventedSea(Json::parse(R"({"provinces":[3],"nation":"Ocean"})"));
    // GER would win if the sidecar were read; expecting DEU proves nation_keys is ignored.
    fixture.sidecar["nation_keys"]["Germany"] = "GER";
    fixture.terrain = stringToBytes("terrain");
    ASSERT_TRUE(writeFileText(tmp.file("data/json/research_template.json"), R"({"factory":{}})"));
    ConvertSwitches noSidecar;
    noSidecar.sidecar = 0;
    ReadResult r = readFixture(tmp, fixture, noSidecar);
    ASSERT_TRUE(r.ok) << lastError();
    // With the switch off, nothing is read from the sidecar or kept for it: no terrain, no tech
    // tree, no model. The invented sea and Ocean also stay.
    EXPECT_EQ(r.world.sidecar, Json::object());
    EXPECT_TRUE(r.world.sidecar_blobs.empty());
    EXPECT_EQ(r.world.restore_model, Json::object());
    EXPECT_EQ(r.world.provinces.size(), 3u);
    EXPECT_EQ(nationKeys(r.world), (std::vector<std::string>{"DEU=Germany", "FRA=France", "OCE=Ocean"}));
    // The extra members do not depend on the switch.
    EXPECT_TRUE(r.world.provinces[0].extra.contains("gd5"));
    EXPECT_TRUE(r.world.nations[0].extra.contains("gd5"));
    EXPECT_EQ(codes(r.report), (std::vector<std::string>{"gd5.read"}));
}

TEST(Gd5Reader, LoadRoutesGd5DirectoriesHere) {
    TempDir tmp;
    const std::string dir = tmp.file("map");
    Gd5Fixture().write(dir);
    // Both an unknown format and an explicit GD5 format send a directory to this reader.
    for (std::int32_t format : {kFormatUnknown, kFormatGd5}) {
        World world;
        Report report;
        ASSERT_TRUE(loadWorld(dir, format, {}, world, report)) << lastError();
        EXPECT_EQ(world.origin, kFormatGd5);
        EXPECT_EQ(world.provinces.size(), 3u);
    }
    // Named as GD5, a file is handed to this reader, which refuses it.
    ASSERT_TRUE(writeFileText(tmp.file("map.odmap"), "PK\x03\x04"));
    World world;
    Report report;
    // A file with an explicit GD5 format is still handed here and fails the directory check.
    EXPECT_FALSE(loadWorld(tmp.file("map.odmap"), kFormatGd5, {}, world, report));
    EXPECT_EQ(lastError(), tmp.file("map.odmap") + " is not a directory, so it is not a GD5 map");
}

}  // namespace
}  // namespace zelvarin
