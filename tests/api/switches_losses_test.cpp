// With a switch off, what a write leaves out is named, never dropped in
// silence, and the round-trip check with the same switches does not call a
// trip that lost something a success. Each row is a map, the trip there and
// back through the public header, what must hold afterwards, and every
// warning of the row's code the trip gives. With `strict` on, a write that
// gives such a warning fails.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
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
using zelvarin::joinPath;
using zelvarin::test::fileJson;
using zelvarin::test::Gd5Fixture;
using zelvarin::test::nationOf;
using zelvarin::test::OdmapFixture;
using zelvarin::test::provinceOf;
using zelvarin::test::TempDir;
using zelvarin::test::Trip;
using zelvarin::test::writeGd5;
using zelvarin::test::writeOdmap;

// One parameter row shared by three suites. Unlike the round-trip rows, it fixes the translate
// switch and lists every message of a single code in order. Warnings of other codes are not
// checked.
struct Row {
    const char* name;
    int origin;
    // Writes the map below the directory and returns its path.
    std::function<std::string(const TempDir&)> make;
    int via;
    bool sidecar;
    // Becomes options.translate_scripts in optionsOf.
    bool translate;
    // What zv_roundtrip_check through `via` answers with the same switches.
    int check;
    // The only code whose warnings runRow compares.
    const char* code;
    // Every warning of `code` over the trip there and back, in order.
    std::vector<std::string> messages;
    std::function<void(const Trip&)> holds;
};

// gtest uses this through argument-dependent lookup to print a failing row by its name.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The same options serve the check, the trip and, as a copy, the strict write, so all three run
// with the row's switches.
ConvertOptions optionsOf(const Row& row) {
    ConvertOptions options = zelvarin::test::optionsWithSidecar(row.sidecar);
    options.translate_scripts = row.translate ? 1 : 0;
    return options;
}

// The file is read into a function-local static, and a reference into it is returned. The
// reference stays valid after the call, but each call overwrites the one before, so callers
// compare the result at once.
const Json& scriptedEvents(const std::string& mapDirectory, const std::string& nation) {
    static Json meta;
    meta = fileJson(joinPath(mapDirectory, "meta.json"));
    return meta["nation_data"][nation]["scripted_events"];
}

// Germany's event, in GD5's own form, with a member the translation does
// not keep ("id"), a trigger and a condition an entry script cannot express.
const Json& germanEvents() {
    // Parsed once and returned by reference. The sidecar-off odmap row counts exactly this one
    // event and its one condition that cannot be tested.
    static const Json events = Json::parse(
        R"([{"id":7,"name":"Rise","trigger_type":"AI Only","fire_once":true,)"
        R"("conditions":[{"type":"Turn Number","operator":">=","value":"3","chain":"AND"},)"
        R"({"type":"Has Building","operator":"==","value":"Factory","chain":"AND"}],)"
        R"("actions":[{"type":"Declare War","target":"France"}]}])");
    return events;
}

// This also turns use_scripted_events on, which the row written back without the sidecar expects
// to find still set.
std::string gd5WithEvents(const TempDir& dir) {
    return writeGd5(dir, [](Gd5Fixture& map) {
        map.meta["scenario_settings"]["use_scripted_events"] = true;
        map.nation("Germany")["scripted_events"] = germanEvents();
    });
}

// Unlike the round-trip test's script, this one has LF endings and no leading mark.
const char kWarScript[] = "#OD/MapEngine/2\nwaitUntil map.turn >= 3\nset country.AAA.at_war_with BBB true\n";

std::string odmapWithScript(const TempDir& dir) {
    return writeOdmap(dir, [](OdmapFixture& map) { map.setText("scripts/war.txt", kWarScript); });
}

// First the round-trip check runs, then the trip and the row's checks. For rows that expect
// warnings, a third write with strict on follows.
void runRow(const Row& row) {
    TempDir dir;
    Trip trip;
    trip.source = row.make(dir);
    // This stops the row before any conversion if the fixture wrote a map of another format.
    ASSERT_EQ(zv_detect(trip.source.c_str()), row.origin);
    const ConvertOptions options = optionsOf(row);
    zelvarin::test::expectRoundTripCheck(trip.source, {row.via}, &options, row.check, false);

    ASSERT_NO_FATAL_FAILURE(zelvarin::test::runTrip(dir, row.origin, row.via, &options, trip));
    // The messages must match the list exactly and in order, so a missing, extra or reordered
    // message of the code fails the test.
    EXPECT_EQ(trip.messages(row.code), row.messages);
    row.holds(trip);

    if (row.messages.empty()) return;
    // Strict fails such a write, after writing it.
    ConvertOptions strict = options;
    // This is the only change from the row's options, so any failure comes from strict alone.
    strict.strict = 1;
    const std::string strictPath = zelvarin::test::pathFor(dir, "strict", row.via);
    // zv_convert answers 1 here, and zv_last_error gives the fixed strict message.
    EXPECT_EQ(zv_convert(trip.source.c_str(), strictPath.c_str(), row.via, &strict, nullptr), 1);
    EXPECT_STREQ(zv_last_error(), "strict mode: the translation produced warnings");
    // The path still holds a map of `via`, which shows that the strict write finished before it
    // was failed.
    EXPECT_EQ(zv_detect(strictPath.c_str()), row.via);
}

// ---- translate_scripts off: the game logic travels untranslated ----

const std::vector<Row>& untranslatedRows() {
    // Rows that keep the sidecar on expect a check of 1, and rows that turn it off expect 0. A
    // GD5-to-GD5 row gives no message, because GD5 holds its own events.
    static const std::vector<Row> table = {
        {"GD5 events ride an odmap untranslated and come back whole", ZV_FORMAT_GD5, gd5WithEvents, ZV_FORMAT_ODMAP,
         true, false, 1, "script.untranslated",
         {"the translate_scripts switch is off, so 1 GD5 scripted event(s) of 1 nation(s), carried as GD5 had them, "
          "were not made into entry scripts and the .odmap holds none of their game logic; the sidecar carries them "
          "back"},
         [](const Trip& trip) {
             // The .odmap world holds no entry script, since no event was translated.
             EXPECT_TRUE(trip.thereWorld["scripts"].empty());
             // The events come back equal to the input, including "id", which the translation does
             // not keep.
             EXPECT_EQ(scriptedEvents(trip.back, "Germany"), germanEvents());
         }},
        {"GD5 events without the sidecar are lost and the check says so", ZV_FORMAT_GD5, gd5WithEvents,
         ZV_FORMAT_ODMAP, false, false, 0, "script.untranslated",
         {"the translate_scripts switch is off, so 1 GD5 scripted event(s) of 1 nation(s), carried as GD5 had them, "
          "were not made into entry scripts and the .odmap holds none of their game logic; with the sidecar switch "
          "off they are lost"},
         [](const Trip& trip) { EXPECT_TRUE(scriptedEvents(trip.back, "Germany").empty()); }},
        {"GD5 events written back to GD5 untranslated, with nothing to say", ZV_FORMAT_GD5, gd5WithEvents,
         ZV_FORMAT_GD5, true, false, 1, "script.untranslated", {},
         [](const Trip& trip) {
             // The written GD5 map keeps the events exactly as they were read.
             EXPECT_EQ(scriptedEvents(trip.there, "Germany"), germanEvents());
             // With translation off, reading the GD5 map turns none of its events into world
             // events.
             EXPECT_TRUE(trip.sourceWorld["events"].empty());
         }},
        // The check answers 0 for the map's name alone: GD5 calls a map by its
        // folder, and only the sidecar keeps the name across folders.
        {"GD5 events written back without the sidecar are switched on", ZV_FORMAT_GD5, gd5WithEvents, ZV_FORMAT_GD5,
         false, false, 0, "script.untranslated", {},
         [](const Trip& trip) {
             // Even without the sidecar, the events come back whole, and the scripted-events
             // setting is read back as on.
             EXPECT_EQ(scriptedEvents(trip.back, "Germany"), germanEvents());
             const Json meta = fileJson(joinPath(trip.back, "meta.json"));
             // get<bool> requires the member to be present and boolean, not just truthy.
             EXPECT_TRUE(meta["scenario_settings"]["use_scripted_events"].get<bool>());
         }},
        {"an entry script GD5 gets no events for comes back from the sidecar", ZV_FORMAT_ODMAP, odmapWithScript,
         ZV_FORMAT_GD5, true, false, 1, "script.untranslated",
         {"the translate_scripts switch is off, so 1 entry script(s) were not made into GD5 scripted events and the "
          "GD5 map holds none of their game logic; the sidecar carries them back"},
         [](const Trip& trip) {
             // Aland gets no scripted events in the GD5 map.
             EXPECT_TRUE(scriptedEvents(trip.there, "Aland").empty());
             ASSERT_EQ(trip.backWorld["scripts"].size(), 1u);
             // The script text comes back byte for byte from the sidecar.
             EXPECT_EQ(trip.backWorld["scripts"][0]["text"], kWarScript);
         }},
        {"an entry script without the sidecar is lost", ZV_FORMAT_ODMAP, odmapWithScript, ZV_FORMAT_GD5, false,
         false, 0, "script.untranslated",
         {"the translate_scripts switch is off, so 1 entry script(s) were not made into GD5 scripted events and the "
          "GD5 map holds none of their game logic; with the sidecar switch off they are lost"},
         [](const Trip& trip) { EXPECT_TRUE(trip.backWorld["scripts"].empty()); }},
    };
    return table;
}

class TranslationOff : public ::testing::TestWithParam<Row> {};
// All the checks live in runRow; the row supplies the data.
TEST_P(TranslationOff, LogicLeftOutIsNamedAndCarried) { runRow(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Maps, TranslationOff, ::testing::ValuesIn(untranslatedRows()),
                         zelvarin::test::rowName<Row>);

// ---- sidecar off: each kind of data the written map lacks is named ----

std::string gd5WithResearchAndEvents(const TempDir& dir) {
    // Manpower, units on province 1, research and events make the GD5 map hold members an .odmap
    // has no place for. Translation stays on, so the events are turned into scripts, and the parts
    // that cannot be translated are named.
    return writeGd5(dir, [](Gd5Fixture& map) {
        map.meta["scenario_settings"]["use_scripted_events"] = true;
        map.nation("Germany")["manpower"] = 5000;
        map.province(1)["units"] = Json::parse(R"([{"type":"Infantry","owner":"Germany","health":1.0}])");
        map.nation("Germany")["research"] = Json{{"industry", 3}};
        map.nation("Germany")["scripted_events"] = germanEvents();
    });
}

// Something in every member GD5 has no place for.
std::string odmapWithEverything(const TempDir& dir) {
    // The two oil values, the port, the minority, the political compass, the country compass, the
    // ship and the entry script each give one of the row's gd5.uncarried messages.
    return writeOdmap(dir, [](OdmapFixture& map) {
        map.json("resources.json") = Json::parse(R"({"1":{"oil":{"a":1.0,"b":2.0}}})");
        map.json("ports.json") = Json::parse(R"({"3":{"level":2}})");
        map.json("minorities.json") = Json::parse(R"({"2":[{"group":"North"}]})");
        map.json("political_compass.json") = Json::parse(R"({"1":{"x":1}})");
        map.json("country_compass.json") = Json::parse(R"({"BBB":{"x":2}})");
        map.json("ships.json") = Json::parse(R"([{"country_id":1,"lat":0.0,"lon":0.0,"type":"destroyer"}])");
        map.setText("notes/readme.txt", "kept only by the sidecar");
        map.setText("scripts/war.txt", kWarScript);
    });
}

// In each pair, the sidecar-off row must list every loss, while the same map with the sidecar on
// names none and passes the check.
const std::vector<Row>& uncarriedRows() {
    static const std::vector<Row> table = {
        {"a GD5 map written as an odmap", ZV_FORMAT_GD5, gd5WithResearchAndEvents, ZV_FORMAT_ODMAP, false, true, 0,
         "od.uncarried",
         {"an .odmap has no place for province terrain (3 provinces), and with the sidecar switch off this is lost",
          "an .odmap has no place for the sea flag (1 sea province: each reads back as land), and with the sidecar "
          "switch off this is lost",
          "an .odmap has no place for cores (2 provinces), and with the sidecar switch off this is lost",
          "an .odmap has no place for event names (1 event), and with the sidecar switch off this is lost",
          "an .odmap has no place for AI-only and player-only event triggers (1 event), and with the sidecar switch "
          "off this is lost",
          "an .odmap has no place for conditions an entry script cannot test (1 condition), and with the sidecar "
          "switch off this is lost",
          "an .odmap has no place for GD5 research levels (1 nation), and with the sidecar switch off this is lost",
          "an .odmap has no place for nation adjectives, leaders and playable flags (2 nations), and with the "
          "sidecar switch off this is lost",
          "an .odmap has no place for GD5 members of nations the model does not hold (1 nation), and with the "
          "sidecar switch off this is lost",
          "an .odmap has no place for GD5 members of provinces the model does not hold (buildings, units, queues) "
          "(1 province), and with the sidecar switch off this is lost",
          "an .odmap has no place for the day and turn of the map date (day 1, turn 5), and with the sidecar switch "
          "off this is lost"},
         [](const Trip& trip) {
             // Province 3 is sea in the source and reads back as land, which is the sea-flag
             // message's case.
             EXPECT_TRUE(provinceOf(trip.sourceWorld, 3)["is_sea"].get<bool>());
             EXPECT_FALSE(provinceOf(trip.backWorld, 3)["is_sea"].get<bool>());
             // The cores of province 1 are gone after the trip.
             EXPECT_TRUE(provinceOf(trip.backWorld, 1).value("cores", Json::array()).empty());
         }},
        {"a GD5 map with the sidecar on names nothing", ZV_FORMAT_GD5, gd5WithResearchAndEvents, ZV_FORMAT_ODMAP,
         true, true, 1, "od.uncarried", {},
         [](const Trip& trip) { EXPECT_TRUE(provinceOf(trip.backWorld, 3)["is_sea"].get<bool>()); }},
        {"an odmap written as a GD5 map", ZV_FORMAT_ODMAP, odmapWithEverything, ZV_FORMAT_GD5, false, true, 0,
         "gd5.uncarried",
         {"a GD5 map has no place for population (3 provinces), and with the sidecar switch off this is lost",
          "a GD5 map has no place for resources beyond one value each (1 province), and with the sidecar switch off "
          "this is lost",
          "a GD5 map has no place for ports (1 province), and with the sidecar switch off this is lost",
          "a GD5 map has no place for minorities (1 province), and with the sidecar switch off this is lost",
          "a GD5 map has no place for the political compass (1 province), and with the sidecar switch off this is "
          "lost",
          "a GD5 map has no place for country members the model does not hold (compass, research, starting "
          "policies and the rest) (1 nation), and with the sidecar switch off this is lost",
          "a GD5 map has no place for the map's name, description, author and license, and with the sidecar switch "
          "off this is lost",
          "a GD5 map has no place for the text of entry scripts (1 script: GD5 gets only their events), and with "
          "the sidecar switch off this is lost",
          "a GD5 map has no place for ships (1 ship), and with the sidecar switch off this is lost"},
         [](const Trip& trip) {
             // The sidecar-on row below reads 1000 for the same province, while without the
             // sidecar the population comes back as 0.
             EXPECT_EQ(provinceOf(trip.backWorld, 1)["population"], 0);
             EXPECT_TRUE(trip.backWorld["description"].get<std::string>().empty());
         }},
        {"an odmap with the sidecar on names nothing", ZV_FORMAT_ODMAP, odmapWithEverything, ZV_FORMAT_GD5, true,
         true, 1, "gd5.uncarried", {},
         [](const Trip& trip) { EXPECT_EQ(provinceOf(trip.backWorld, 1)["population"], 1000); }},
        {"settings and history a GD5 map read without the sidecar does not keep", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             // Each change moves the map away from what the GD5 writer produces when these members
             // are missing.
             return writeGd5(dir, [](Gd5Fixture& map) {
                 map.meta["scenario_settings"]["fog_of_war"] = false;
                 map.meta["player_country"] = "Germany";
                 map.history = Json{{"events", Json::array({1, 2})}};
             });
         },
         ZV_FORMAT_ODMAP, false, true, 0, "gd5.uncarried",
         {"with the sidecar switch off, what the map holds beyond the model is not kept: meta.json members "
          "\"player_country\" and \"scenario_settings\", and history.json; a map written from this one leaves "
          "them out",
          // The name an .odmap holds, which a GD5 map calls by its folder.
          "a GD5 map has no place for the map's name, and with the sidecar switch off this is lost"},
         [](const Trip& trip) {
             // Without the sidecar, the GD5 map written back holds the writer's own settings: fog
             // of war is on again and player_country is "None".
             const Json meta = fileJson(joinPath(trip.back, "meta.json"));
             EXPECT_TRUE(meta["scenario_settings"]["fog_of_war"].get<bool>());
             EXPECT_EQ(meta["player_country"], "None");
         }},
        {"members an odmap read without the sidecar does not keep", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             // Neither member is known to the model, so only the sidecar could carry them.
             return writeOdmap(dir, [](OdmapFixture& map) {
                 map.setText("notes/readme.txt", "a");
                 map.json("extra/settings.json") = Json{{"speed", 2}};
             });
         },
         ZV_FORMAT_ODMAP, false, true, 1, "od.uncarried",
         {"with the sidecar switch off, members the model does not hold are not kept: \"notes/readme.txt\" and "
          "\"extra/settings.json\"; a map written from this one leaves them out"},
         [](const Trip& trip) {
             // The world read from the written .odmap carries no sidecar blobs, because the switch
             // is off.
             EXPECT_TRUE(trip.thereWorld["sidecar_blobs"].empty());
         }},
    };
    return table;
}

class SidecarOff : public ::testing::TestWithParam<Row> {};
TEST_P(SidecarOff, WhatTheWrittenMapLacksIsNamed) { runRow(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Maps, SidecarOff, ::testing::ValuesIn(uncarriedRows()), zelvarin::test::rowName<Row>);

// ---- truces: GD5 has no place for them ----

std::function<std::string(const TempDir&)> odmapWithRelations(const char* relations) {
    // The maker captures a pointer to a string literal, which has static storage, so it stays
    // valid whenever the row runs.
    return [relations](const TempDir& dir) {
        return writeOdmap(dir, [relations](OdmapFixture& map) { map.json("relations.json") = Json::parse(relations); });
    };
}

// The relation flags of the nation called `name` towards its one partner.
Json flagsOf(const Json& world, const std::string& name) {
    // If no nation has the name, this returns a null Json.
    for (const Json& nation : world["nations"]) {
        if (nation["name"] != name) continue;
        const Json relations = nation.value("relations", Json::object());
        // The first partner is taken whatever its key, since keys are rebuilt without the sidecar.
        return relations.empty() ? Json::object() : relations.begin().value();
    }
    return nullptr;
}

const std::vector<Row>& truceRows() {
    // All three rows check 1 or 0 with the sidecar switch. When truces appear beside pacts and
    // guarantees, they share a single warning that names all three.
    static const std::vector<Row> table = {
        {"a truce travels in the sidecar", ZV_FORMAT_ODMAP, odmapWithRelations(R"({"AAA":{"BBB":{"truce":true}}})"),
         ZV_FORMAT_GD5, true, true, 1, "gd5.relations",
         {"truces have no GD5 counterpart and were not written into the map; they are preserved in the sidecar and "
          "return intact"},
         [](const Trip& trip) { EXPECT_TRUE(nationOf(trip.backWorld, "AAA")["relations"]["BBB"]["truce"]); }},
        {"a truce without the sidecar is lost, and said to be", ZV_FORMAT_ODMAP,
         odmapWithRelations(R"({"AAA":{"BBB":{"truce":true,"ally":true}}})"), ZV_FORMAT_GD5, false, true, 0,
         "gd5.relations",
         {"truces have no GD5 counterpart and were not written into the map; with the sidecar switch off they are "
          "lost"},
         [](const Trip& trip) {
             // The alliance has a GD5 counterpart and survives, while the truce does not.
             const Json flags = flagsOf(trip.backWorld, "Aland");
             EXPECT_TRUE(flags.value("ally", false)) << flags.dump();
             EXPECT_FALSE(flags.value("truce", false)) << flags.dump();
         }},
        {"truces named beside pacts and guarantees", ZV_FORMAT_ODMAP,
         odmapWithRelations(R"({"AAA":{"BBB":{"truce":true,"nonAggression":true}},"BBB":{"AAA":{"guarantee":true}}})"),
         ZV_FORMAT_GD5, true, true, 1, "gd5.relations",
         {"non-aggression pacts, guarantees and truces have no GD5 counterpart and were not written into the map; "
          "they are preserved in the sidecar and return intact"},
         [](const Trip& trip) { EXPECT_TRUE(nationOf(trip.backWorld, "BBB")["relations"]["AAA"]["guarantee"]); }},
    };
    return table;
}

class Truces : public ::testing::TestWithParam<Row> {};
// runRow does the work for each truce row.
TEST_P(Truces, AreNamedWhereGd5CannotHoldThem) { runRow(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Maps, Truces, ::testing::ValuesIn(truceRows()), zelvarin::test::rowName<Row>);

}  // namespace
