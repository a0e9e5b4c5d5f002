// What the readers do not keep is named in the Report, never dropped in
// silence. Each row is a map holding something the World has no place for,
// the trip it makes through the public header, and the one warning that must
// name it. The round-trip check (whose World comparison cannot see the loss)
// carries the same warning, and a map the library wrote names nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "support/gd5_fixture.h"
#include "support/odmap_fixture.h"
#include "support/public_maps.h"
#include "support/temp_dir.h"
#include "zelvarin.h"

namespace {

using zelvarin::Json;
using zelvarin::test::Gd5Fixture;
using zelvarin::test::OdmapFixture;
using zelvarin::test::TempDir;

struct Made {
    std::string path;
    // The messages of the warnings, in Report order; they may name the
    // map's own path.
    std::vector<std::string> messages;
};

// One row of the table: the map to write, the format to convert it to, and the Report code whose
// warnings must match the expected messages exactly.
struct Case {
    const char* name;
    // Writes the map below the directory.
    std::function<Made(const TempDir&)> make;
    // The target format, passed to zv_convert, zv_roundtrip_check and pathFor; the rows use
    // ZV_FORMAT_ODMAP or ZV_FORMAT_GD5, so a loss is named whichever format the map goes to.
    int via;
    // Diagnostic code whose messages are gathered; all of them must equal the row's list in order,
    // so an extra, missing or reordered warning under this code fails the row.
    const char* code;
};

// googletest finds this by argument lookup and prints the row name in failure output instead of
// the raw bytes of a struct that holds a std::function.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

// Writes the ODMAP fixture after applying the edit and pairs the resulting path with the expected
// messages, which are taken by value and moved in.
Made odmapRow(const TempDir& dir, const std::function<void(OdmapFixture&)>& edit,
              std::vector<std::string> messages) {
    return {zelvarin::test::writeOdmap(dir, edit), std::move(messages)};
}

// The messages of the diagnostics with this code.
std::vector<std::string> messagesOf(zv_report* report, const std::string& code) {
    // Collects in Report order, so the comparison with the expected list is order-sensitive.
    std::vector<std::string> found;
    for (int i = 0; i < zv_report_count(report); ++i) {
        if (code == zv_report_code(report, i)) {
            // A loss must be reported as a warning; a matching code at any other severity still
            // has its message collected but marks the test failed.
            EXPECT_EQ(zv_report_severity(report, i), ZV_SEVERITY_WARNING) << code;
            found.emplace_back(zv_report_message(report, i));
        }
    }
    return found;
}

// Passes only if no diagnostic code ends in ".notkept", which covers od.notkept, gd5.notkept and
// script.notkept alike.
bool namesNothing(zv_report* report) {
    for (int i = 0; i < zv_report_count(report); ++i) {
        const std::string code = zv_report_code(report, i);
        // The size check needs at least one character before the suffix, so a bare ".notkept" code
        // would not count; only the first match is reported before returning.
        if (code.size() > 8 && code.compare(code.size() - 8, 8, ".notkept") == 0) {
            ADD_FAILURE() << code << ": " << zv_report_message(report, i);
            return false;
        }
    }
    return true;
}

// Built once on first call and returned by reference, so ValuesIn copies rows from one table.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"metadata.json members it does not model",
         [](const TempDir& dir) {
             // One unmodelled member, so the message uses the singular "it".
             return odmapRow(
                 dir, [](OdmapFixture& map) { map.json("metadata.json")["game_version"] = "1.4.2"; },
                 {"metadata.json: not kept: \"game_version\"; a map written from this one leaves it out"});
         },
         ZV_FORMAT_ODMAP, "od.notkept"},
        {"provinces.json members, a few named and the rest counted",
         [](const TempDir& dir) {
             // Seven members are lost: "tags" in provinces 1, 2 and 3 counts 3, "x" and y1 to y5
             // count 1 each; the first five are named and the remaining y4 and y5 become "and 2
             // more".
             return odmapRow(
                 dir,
                 [](OdmapFixture& map) {
                     Json& provinces = map.json("provinces.json");
                     for (const char* id : {"1", "2", "3"}) provinces[id]["tags"] = Json::array({"coastal"});
                     provinces["2"]["x"] = 4;
                     for (const char* name : {"y1", "y2", "y3", "y4", "y5"}) provinces["3"][name] = true;
                 },
                 {"provinces.json: not kept: \"tags\" (in 3 provinces), \"x\" (in 1 province), \"y1\" (in 1 "
                 "province), \"y2\" (in 1 province), \"y3\" (in 1 province) and 2 more; a map written from this "
                 "one leaves them out"});
         },
         ZV_FORMAT_ODMAP, "od.notkept"},
        {"resources other than the five and members of a resource",
         [](const TempDir& dir) {
             return odmapRow(
                 dir,
                 [](OdmapFixture& map) {
                     // "coal" appears in provinces 1 and 2, so it is named once with a count of 2;
                     // for "oil" only its "grade" member is named, and "fortification" is not
                     // named.
                     map.json("resources.json") = Json::parse(
                         R"({"1":{"oil":{"a":1.0,"b":2.0,"grade":"sweet"},"coal":{"a":3.0,"b":0.0},"fortification":1},)"
                         R"("2":{"coal":{"a":1.0,"b":1.0}}})");
                 },
                 {"resources.json: not kept: \"coal\" (in 2 provinces), \"oil\" member \"grade\" (in 1 province); "
                 "a map written from this one leaves them out"});
         },
         ZV_FORMAT_GD5, "od.notkept"},
        {"the capacity of ports",
         [](const TempDir& dir) {
             return odmapRow(
                 dir,
                 [](OdmapFixture& map) {
                     // Ports 1 and 3 each carry "capacity", giving a count of 2; "level" is not
                     // named.
                     map.json("ports.json") =
                         Json::parse(R"({"1":{"level":2,"capacity":40},"3":{"level":1,"capacity":10}})");
                 },
                 {"ports.json: not kept: \"capacity\" (in 2 provinces); a map written from this one leaves it out"});
         },
         ZV_FORMAT_ODMAP, "od.notkept"},
        {"the type of army units",
         [](const TempDir& dir) {
             return odmapRow(
                 dir,
                 [](OdmapFixture& map) {
                     // Both units of province 1 carry "type", so the count is 2 units, not 1
                     // province.
                     map.json("armies.json") = Json::parse(R"({"1":[{"country_id":1,"count":500,"type":"infantry"},)"
                                                           R"({"country_id":1,"count":20,"type":"tank"}]})");
                 },
                 {"armies.json: not kept: \"type\" (in 2 units); a map written from this one leaves it out"});
         },
         ZV_FORMAT_ODMAP, "od.notkept"},
        {"relation flags it does not know, and relations of no nation",
         [](const TempDir& dir) {
             return odmapRow(
                 dir,
                 [](OdmapFixture& map) {
                     // "ally" and "atWar" are not named; the unknown key "ZZZ" is named as a whole
                     // rather than by the flags inside it.
                     map.json("relations.json") = Json::parse(
                         R"({"AAA":{"BBB":{"ally":true,"tradeAgreement":true}},"ZZZ":{"AAA":{"atWar":true}}})");
                 },
                 {"relations.json: not kept: \"tradeAgreement\" (in 1 relation), \"ZZZ\" (no nation of this map); "
                 "a map written from this one leaves them out"});
         },
         ZV_FORMAT_GD5, "od.notkept"},
        {"country_compass.json entries of keys that are no nation",
         [](const TempDir& dir) {
             return odmapRow(
                 dir,
                 [](OdmapFixture& map) {
                     // Only the key that is no nation is named, not its "x" member.
                     map.json("country_compass.json") = Json::parse(R"({"AAA":{"x":1},"ZZZ":{"x":2}})");
                 },
                 {"country_compass.json: not kept: \"ZZZ\" (no nation of this map); a map written from this one "
                 "leaves it out"});
         },
         ZV_FORMAT_ODMAP, "od.notkept"},
        {"research.json values that are not arrays",
         [](const TempDir& dir) {
             return odmapRow(
                 dir,
                 [](OdmapFixture& map) {
                     // "BBB" is not named; two different reasons for loss share one warning, in
                     // the order the keys were written.
                     map.json("research.json") = Json::parse(R"({"AAA":"ind1","BBB":["ind1"],"ZZZ":["ind2"]})");
                 },
                 {"research.json: not kept: \"AAA\" (not an array), \"ZZZ\" (no nation of this map); a map written "
                 "from this one leaves them out"});
         },
         ZV_FORMAT_ODMAP, "od.notkept"},
        {"claims that are no integers",
         [](const TempDir& dir) {
             // "AAA" is named once for both bad elements, not once per element.
             return odmapRow(
                 dir,
                 [](OdmapFixture& map) {
                     // Claims of a key that is no nation are kept all the same.
                     map.json("claims.json") = Json::parse(R"({"AAA":[1,2.5,"3"],"BBB":"2","ZZZ":[3]})");
                 },
                 {"claims.json: not kept: \"AAA\" (elements that are no integer), \"BBB\" (not an array); a map "
                  "written from this one leaves them out"});
         },
         ZV_FORMAT_ODMAP, "od.notkept"},
        {"companion entries of no province",
         [](const TempDir& dir) {
             return odmapRow(
                 dir,
                 [](OdmapFixture& map) {
                     // Two files lose entries, so two warnings under the same code are expected:
                     // population first, then minorities; minorities key "1" is not named.
                     map.json("population.json")["99"] = 5;
                     map.json("minorities.json") = Json::parse(R"({"1":[],"98":[{"group":"North"}],"007":[]})");
                 },
                 {"population.json: not kept: \"99\" (no province of this map); a map written from this one "
                  "leaves it out",
                  "minorities.json: not kept: \"98\" (no province of this map), \"007\" (no province of this map); "
                  "a map written from this one leaves them out"});
         },
         ZV_FORMAT_GD5, "od.notkept"},
        {"other files of a GD5 map directory",
         [](const TempDir& dir) {
             // A GD5 directory gets extra files beside what the fixture writes; this row's warning
             // is under "gd5.notkept" and prefixes the directory path.
             const std::string path = dir.file("source");
             Gd5Fixture().write(path);
             // EXPECT rather than ASSERT, so a failed write is reported while the lambda still
             // returns the row.
             EXPECT_TRUE(zelvarin::writeFileText(zelvarin::joinPath(path, "README.txt"), "read me"));
             EXPECT_TRUE(zelvarin::writeFileText(zelvarin::joinPath(path, "preview.png"), "not even a picture"));
             EXPECT_TRUE(zelvarin::writeFileText(zelvarin::joinPath(path, "localisation/en.json"), "{}"));
             // Listed as the link it is, not as what it points to.
             std::filesystem::create_directory_symlink(zelvarin::joinPath(path, "localisation"),
                                                       zelvarin::joinPath(path, "lang"));
             // The directory appears once with a trailing slash and its en.json is not listed
             // separately; names come in byte order, where the uppercase "README.txt" sorts before
             // the lowercase names.
             return Made{path, {path + ": not kept: \"README.txt\", \"lang\", \"localisation/\", \"preview.png\" "
                                      "(not part of the map: a map written from this one leaves them out)"}};
         },
         ZV_FORMAT_ODMAP, "gd5.notkept"},
        {"GD5 event and condition members and trigger types outside the model",
         [](const TempDir& dir) {
             // Scripted events are switched on in the metadata and each of two nations gets one
             // event.
             const std::string path = zelvarin::test::writeGd5(dir, [](Gd5Fixture& map) {
                 // Turns on scripted events in the map's scenario settings before the two events
                 // are added.
                 map.meta["scenario_settings"]["use_scripted_events"] = true;
                 map.nation("Germany")["scripted_events"] = Json::parse(
                     R"([{"id":7,"name":"Rise","description":"Germany rises","trigger_type":"Everyone",)"
                     R"("fire_once":true,"conditions":[{"type":"Turn Number","operator":">=","value":"3",)"
                     R"("chain":"AND","note":"early"}],"actions":[{"type":"Declare War","target":"France"}]}])");
                 map.nation("France")["scripted_events"] = Json::parse(
                     R"([{"id":8,"name":"Answer","trigger_type":"Both",)"
                     R"("conditions":[{"type":"At War With","value":"Germany","variable":"unused"}],)"
                     R"("actions":[{"type":"Send Custom Message","target":"Germany","message":"No"}]}])");
             });
             // "id" is in both events, "description" only in Germany's; the unknown trigger type
             // is named with what it was read as, and each stray condition member is counted per
             // condition.
             return Made{path,
                         {"GD5 scripted events: not kept: \"id\" (in 2 events), \"description\" (in 1 event), trigger "
                         "type \"Everyone\" (in 1 event, read as \"Both\"), condition member \"note\" (in 1 "
                         "condition), condition member \"variable\" (in 1 condition); a map written from this one "
                         "leaves them out"}};
         },
         ZV_FORMAT_GD5, "script.notkept"},
    };
    return table;
}

class LossesNamed : public ::testing::TestWithParam<Case> {};

// Three checks on one map: the conversion names the loss, the round-trip check names the same
// loss, and loading the converted output names nothing.
TEST_P(LossesNamed, OneWarningNamesWhatWasNotKept) {
    const Case& row = GetParam();
    TempDir dir;
    // The map is written inside the test, so each row gets its own temporary directory.
    const Made made = row.make(dir);
    const std::string there = zelvarin::test::pathFor(dir, "there", row.via);

    zv_report* report = nullptr;
    // ASSERT stops the row here, since the later steps need the converted file.
    ASSERT_EQ(zv_convert(made.path.c_str(), there.c_str(), row.via, nullptr, &report), 0) << zv_last_error();
    EXPECT_EQ(messagesOf(report, row.code), made.messages);
    zv_report_free(report);

    // The check compares Worlds, which hold none of it: it passes, and its
    // Report says what the comparison cannot see.
    report = nullptr;
    // The round-trip check returns 1, meaning the Worlds compare equal, yet its Report must carry
    // exactly the same messages as the conversion.
    EXPECT_EQ(zv_roundtrip_check(made.path.c_str(), row.via, nullptr, &report), 1) << zv_last_error();
    EXPECT_EQ(messagesOf(report, row.code), made.messages);
    zv_report_free(report);

    // What the library wrote holds only what it keeps.
    report = nullptr;
    // The written map is loaded back with flags 0, and its Report must carry no ".notkept" code at
    // all.
    zv_world* world = zv_load(there.c_str(), 0, nullptr, &report);
    EXPECT_NE(world, nullptr) << zv_last_error();
    EXPECT_TRUE(namesNothing(report));
    zv_world_free(world);
    zv_report_free(report);
}

// rowName builds each generated test name from the row.
INSTANTIATE_TEST_SUITE_P(Maps, LossesNamed, ::testing::ValuesIn(cases()), zelvarin::test::rowName<Case>);

}  // namespace
