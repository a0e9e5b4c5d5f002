// Values one format cannot hold, through the public header: each row is a
// map built in code, a conversion there and back, what must hold afterwards,
// and the warning the trip owes the caller. What comes back through the
// sidecar passes the round-trip check; the Reports say only what the writes
// did, also with the sidecar switch off.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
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
using zelvarin::test::fileJson;
using zelvarin::test::Gd5Fixture;
using zelvarin::test::OdmapFixture;
using zelvarin::test::provinceOf;
using zelvarin::test::TempDir;
using zelvarin::test::Trip;
using zelvarin::test::writeGd5;
using zelvarin::test::writeOdmap;

// Prefixed to kWarScript below, so the script row checks that these leading bytes survive the trip
// together with the CR LF line ends.
const char kBom[] = "\xEF\xBB\xBF";

// Collects the "name" of each scripted event that meta.json lists for the nation, in file order.
// Rows compare the result with whole vectors or test it for empty, so an event left out of the map
// shows as a shorter list.
std::vector<std::string> eventNames(const Json& meta, const std::string& nation) {
    std::vector<std::string> names;
    for (const Json& event : meta["nation_data"][nation]["scripted_events"]) names.push_back(event["name"]);
    return names;
}

// One parameter row. `origin` is the format the built map must be detected as, and `via` is the
// one format it is written to and read back from. The owed warning must appear exactly once with
// this code and this text, and every other warning's code must be listed in `alsoWarned`.
struct Case {
    const char* name;
    // Checked against zv_detect on the path `make` returns; a mismatch stops the test before any
    // conversion.
    int origin;
    // Writes the map below the directory and returns its path.
    std::function<std::string(const TempDir&)> make;
    // The only target of the round-trip check, and the format runTrip writes to and reads back
    // from.
    int via;
    // Fed to optionsWithSidecar; the same options serve both the check and the trip.
    bool sidecar;
    // Whether the round-trip check through `via` finds the map unchanged.
    bool preserved;
    // The warning owed, as its code and its whole message; "" for none.
    std::string code;
    // Compared whole and together with `code`. A warning that has the owed code but another text
    // is treated as an extra and must be covered by `alsoWarned`.
    std::string message;
    // Other warnings the trip rightly gives (another text of the owed code
    // only when listed here); any further one is a claim too many.
    std::set<std::string> alsoWarned;
    // Runs last, after the warning checks, on the paths and worlds that runTrip filled in.
    std::function<void(const Trip&)> holds;
};

// gtest finds this by argument-dependent lookup and prints a failing row by its name instead of
// its raw bytes.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

// The script has the mark, the header line, a comment line, a turn condition and a war action, all
// with CR LF endings. The GD5 row expects it to become one event with a "Turn Number" condition
// and a "Declare War" action.
const std::string kWarScript = std::string(kBom) +
                               "#OD/MapEngine/2\r\n# saved by an editor that marks its files\r\n"
                               "waitUntil map.turn >= 3\r\nset country.AAA.at_war_with BBB true\r\n";

// A function-local static that is built on the first call and returned by reference, so ValuesIn
// copies its rows from a table that lives for the whole run.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"a fortification above GD5's highest", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             // Province 1 is above GD5's highest level and province 2 is exactly at it. Only
             // province 1 is counted in the message, yet both provinces get the highest fort in
             // map_data.json.
             return writeOdmap(dir, [](OdmapFixture& map) {
                 map.json("resources.json") = Json::parse(R"({"1":{"fortification":7},"2":{"fortification":5}})");
             });
         },
         ZV_FORMAT_GD5, true, true, "gd5.fortification",
         "1 province(s) have a fortification level above 5; GD5 gets its highest fort (Fort Lvl 20) in each of them, "
         "and the sidecar carries their levels back",
         {"gd5.research"},
         [](const Trip& trip) {
             // map_data.json keys its provinces by strings of the form "(id, 0, 0)".
             const Json mapData = fileJson(zelvarin::joinPath(trip.there, "map_data.json"));
             EXPECT_EQ(mapData["(1, 0, 0)"]["buildings"], Json::array({"Fort Lvl 20"}));
             EXPECT_EQ(mapData["(2, 0, 0)"]["buildings"], Json::array({"Fort Lvl 20"}));
             // Both the world read from the written GD5 map and the world read after coming back
             // must hold 7 and 5. This means the sidecar already restores the levels when the GD5
             // map is read, not only when it is written back.
             for (const Json* world : {&trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ(provinceOf(*world, 1)["fortification"], 7);
                 EXPECT_EQ(provinceOf(*world, 2)["fortification"], 5);
             }
         }},
        {"a GD5 year 0", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             // The world counts months one above GD5's meta.json: the meta.json written back holds
             // month 2 where both worlds hold month 3.
             return writeGd5(dir, [](Gd5Fixture& map) { map.meta["date"]["year"] = 0; });
         },
         ZV_FORMAT_ODMAP, true, true, "od.date",
         "the map date (year 0, month 3) cannot be written as an Open Doctrines map_date; metadata.json says \"March "
         "0 AD\", which does not read as a date, and the sidecar carries the date back",
         {"gd5.research", "od.date"},  // the archive's reader: no readable map_date, until the sidecar restores it
         [](const Trip& trip) {
             // The turn of 5 comes from meta.json's total_turns, which the meta.json written back
             // must still hold.
             for (const Json* world : {&trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ((*world)["date"]["year"], 0);
                 EXPECT_EQ((*world)["date"]["month"], 3);
                 EXPECT_EQ((*world)["date"]["turn"], 5);
             }
             // The date written back must be equal as a whole, so the day and total_turns must
             // neither be lost nor gain a member on the way.
             EXPECT_EQ(fileJson(zelvarin::joinPath(trip.back, "meta.json"))["date"],
                       Json::parse(R"({"day":1,"month":2,"year":0,"total_turns":5})"));
         }},
        {"a GD5 thirteenth month", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             // A stored 12 reads as month 13 in the world, one past the last month, so no .odmap
             // map_date can hold it.
             return writeGd5(dir, [](Gd5Fixture& map) { map.meta["date"]["month"] = 12; });
         },
         ZV_FORMAT_ODMAP, true, true, "od.date",
         "the map date (year 1936, month 13) cannot be written as an Open Doctrines map_date; metadata.json says "
         "\"January 1936 AD\", and the sidecar carries the date back",
         {"gd5.research"},
         [](const Trip& trip) {
             for (const Json* world : {&trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ((*world)["date"]["year"], 1936);
                 EXPECT_EQ((*world)["date"]["month"], 13);
             }
             // The worlds keep 13 both ways, and GD5's meta.json gets back the 12 it started with.
             EXPECT_EQ(fileJson(zelvarin::joinPath(trip.back, "meta.json"))["date"]["month"], 12);
         }},
        {"an entry script with a byte-order mark and CRLF", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             // The script is placed under scripts/, where the reader takes entry scripts from.
             return writeOdmap(dir, [](OdmapFixture& map) { map.setText("scripts/war.txt", kWarScript); });
         },
         ZV_FORMAT_GD5, true, true, "", "", {"gd5.research"},
         [](const Trip& trip) {
             // The script's country AAA appears in the GD5 map under the nation name Aland. Its
             // single wait-then-set pair becomes one event named after the file and the stage.
             const Json meta = fileJson(zelvarin::joinPath(trip.there, "meta.json"));
             // Asserted so that the index 0 below is only read when there is exactly one event.
             ASSERT_EQ(eventNames(meta, "Aland"), std::vector<std::string>{"war.txt stage 1"});
             const Json& event = meta["nation_data"]["Aland"]["scripted_events"][0];
             EXPECT_EQ(event["conditions"][0]["type"], "Turn Number");
             EXPECT_EQ(event["actions"][0]["type"], "Declare War");
             // The script's bytes travel unchanged, mark and CR LF included.
             ASSERT_EQ(trip.backWorld["scripts"].size(), 1u);
             EXPECT_EQ(trip.backWorld["scripts"][0]["text"], kWarScript);
         }},
        {"a GD5 event without actions, there and back through .odmap", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             // Quiet has a condition but no actions; War has no conditions and one action. Only
             // Quiet counts as the one dropped event.
             return writeGd5(dir, [](Gd5Fixture& map) {
                 map.nation("Germany")["scripted_events"] = Json::parse(
                     R"([{"name":"Quiet","trigger_type":"Both","fire_once":true,)"
                     R"("conditions":[{"type":"True"}],"actions":[]},)"
                     R"({"name":"War","trigger_type":"Both","fire_once":true,"conditions":[],)"
                     R"("actions":[{"type":"Declare War","target":"France"}]}])");
             });
         },
         ZV_FORMAT_ODMAP, true, false, "script.dropped",
         "1 event(s) could not be expressed as GD5 scripted events and were left out of the map; nothing carries "
         "them, so they do not return on the way back",
         {"gd5.research"},
         [](const Trip& trip) {
             // Only War returns. Quiet was left out when the .odmap was written, and even with the
             // sidecar on nothing brings it back, which is why the row expects the check to answer
             // 0.
             EXPECT_EQ(eventNames(fileJson(zelvarin::joinPath(trip.back, "meta.json")), "Germany"),
                       std::vector<std::string>{"War"});
         }},
        {"a GD5 event without actions, saved as GD5", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             // The event is dropped even when the map is written back to its own format, so a
             // GD5-to-GD5 trip also fails the check.
             return writeGd5(dir, [](Gd5Fixture& map) {
                 map.nation("Germany")["scripted_events"] =
                     Json::parse(R"([{"name":"Quiet","conditions":[{"type":"True"}],"actions":[]}])");
             });
         },
         ZV_FORMAT_GD5, true, false, "script.dropped",
         "1 event(s) could not be expressed as GD5 scripted events and were left out of the map; nothing carries "
         "them, so they do not return on the way back",
         {"gd5.research"},
         [](const Trip& trip) {
             // Germany has no event left after the trip.
             EXPECT_TRUE(eventNames(fileJson(zelvarin::joinPath(trip.back, "meta.json")), "Germany").empty());
         }},
        {"an entry script GD5 cannot hold comes back", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             // The condition tests the date, which GD5 events cannot express, so no event is
             // written and script.condition comes alongside. Unlike the event without actions, the
             // script text travels in the sidecar, so the check passes.
             return writeOdmap(dir, [](OdmapFixture& map) {
                 map.setText("scripts/dated.txt",
                             "#OD/MapEngine/2\nwaitUntil map.date > 1936\nset country.AAA.at_war_with BBB true\n");
             });
         },
         ZV_FORMAT_GD5, true, true, "script.dropped",
         "1 event(s) could not be expressed as GD5 scripted events; the original scripts are carried in the "
         "sidecar and return on the way back",
         {"gd5.research", "script.condition"},
         [](const Trip& trip) {
             // Aland gets no event in the GD5 map, yet the script comes back under its file name.
             EXPECT_TRUE(eventNames(fileJson(zelvarin::joinPath(trip.there, "meta.json")), "Aland").empty());
             ASSERT_EQ(trip.backWorld["scripts"].size(), 1u);
             EXPECT_EQ(trip.backWorld["scripts"][0]["name"], "dated.txt");
         }},
        {"the sidecar switch off: a script GD5 cannot express", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             // With the sidecar off, the extra loss reports from both writers are expected and
             // listed in `alsoWarned`.
             return writeOdmap(dir, [](OdmapFixture& map) {
                 map.setText("scripts/loop.txt", "#OD/MapEngine/2\nwhile true\nset var.x = 1\nendwhile\n");
             });
         },
         ZV_FORMAT_GD5, false, false, "script.unsupported",
         "loop.txt uses a `while` block, which GD5's event system cannot express; it was not translated, and with "
         "the sidecar switch off it is not kept",
         {"gd5.research", "gd5.uncarried", "od.uncarried"},
         [](const Trip& trip) { EXPECT_TRUE(trip.backWorld["scripts"].empty()); }},
        {"the sidecar switch off: pacts and guarantees", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             // The file spells the flag nonAggression, while the world document checked below
             // spells it non_aggression.
             return writeOdmap(dir, [](OdmapFixture& map) {
                 map.json("relations.json") = Json::parse(R"({"AAA":{"BBB":{"ally":true,"nonAggression":true}}})");
             });
         },
         ZV_FORMAT_GD5, false, false, "gd5.relations",
         "non-aggression pacts and guarantees have no GD5 counterpart and were not written into the map; with the "
         "sidecar switch off they are lost",
         {"gd5.research", "gd5.uncarried", "od.uncarried"},
         [](const Trip& trip) {
             // Without the sidecar the nations take new keys from their GD5 names.
             Json relations;
             // The nation is found by name because without the sidecar its key changes. begin()
             // then takes its single partner whatever that partner's key is.
             for (const Json& nation : trip.backWorld["nations"]) {
                 if (nation["name"] == "Aland") relations = nation.value("relations", Json::object());
             }
             // On failure this prints all nations, which shows where the relations went.
             ASSERT_EQ(relations.size(), 1u) << trip.backWorld["nations"].dump();
             const Json& flags = relations.begin().value();
             EXPECT_TRUE(flags.value("ally", false));
             EXPECT_FALSE(flags.value("non_aggression", false));
         }},
        {"a map without water", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             // Eight cells hold only three distinct values, matching the three provinces expected
             // both in map_data.json and back, so no cell is left over for water.
             return writeOdmap(dir, [](OdmapFixture& map) { map.setRaster(4, 2, {1, 1, 2, 2, 3, 3, 3, 3}); });
         },
         ZV_FORMAT_GD5, true, true, "gd5.nosea",
         "this map has no sea provinces, and every pixel of it belongs to a land province, so there is no water to "
         "divide into them. GD5 will load it, but no fleet can move. Ship positions are preserved in the sidecar "
         "and return intact.",
         {"gd5.research"},
         [](const Trip& trip) {
             // One map_data.json entry per province: the writer adds no sea province to make up
             // for the missing water.
             EXPECT_EQ(fileJson(zelvarin::joinPath(trip.there, "map_data.json")).size(), 3u);
             EXPECT_EQ(trip.backWorld["provinces"].size(), 3u);
         }},
    };
    return table;
}

// A value-parameterized fixture; each row of cases() becomes its own test, named by rowName.
class RoundTripValues : public ::testing::TestWithParam<Case> {};

TEST_P(RoundTripValues, ComeBackOrAreNamed) {
    const Case& row = GetParam();
    TempDir dir;
    Trip trip;
    trip.source = row.make(dir);
    // This stops the test if the fixture did not write a map of the expected origin format.
    ASSERT_EQ(zv_detect(trip.source.c_str()), row.origin);
    const ConvertOptions options = zelvarin::test::optionsWithSidecar(row.sidecar);
    // The check targets only `via`, with the same options as the trip, and must answer 1 exactly
    // when the row is marked preserved.
    zelvarin::test::expectRoundTripCheck(trip.source, {row.via}, &options, row.preserved ? 1 : 0, false);

    // Wrapping the call makes a fatal assertion inside runTrip end this test too, instead of only
    // returning from runTrip.
    ASSERT_NO_FATAL_FAILURE(zelvarin::test::runTrip(dir, row.origin, row.via, &options, trip));

    // When no warning is owed, this starts as true, and the loop below then only polices extra
    // warnings.
    bool owed = row.code.empty();
    for (const auto& [code, message] : trip.warnings) {
        if (code == row.code && message == row.message) {
            owed = true;
        } else {
            // `alsoWarned` is a set, so the count is 1 exactly when the code is listed.
            EXPECT_EQ(row.alsoWarned.count(code), 1u) << "warned " << code << ": " << message;
        }
    }
    EXPECT_TRUE(owed) << "no " << row.code << " warning: " << row.message;
    // This runs even after earlier EXPECT failures, so a single run reports both the warnings and
    // the state of the data.
    row.holds(trip);
}

// The rows are copied out of the static table, and each test takes its name from its row's name.
INSTANTIATE_TEST_SUITE_P(Maps, RoundTripValues, ::testing::ValuesIn(cases()), zelvarin::test::rowName<Case>);

}  // namespace
