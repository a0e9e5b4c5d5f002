// A name means one nation, everywhere a map names one, through whole
// conversions by the public header: the values of conditions as well as the
// targets of actions, the names given to resolve a collision, countries that
// share a key, and GD5's own "Ocean". Each row is a map built in code, the
// trip there and back, what must hold, and the round-trip check's answer
// through both formats; the rows come with their controls.
#include <gtest/gtest.h>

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
using zelvarin::joinPath;
using zelvarin::test::fileJson;
using zelvarin::test::Gd5Fixture;
using zelvarin::test::nationOf;
using zelvarin::test::OdmapFixture;
using zelvarin::test::ownerOf;
using zelvarin::test::TempDir;
using zelvarin::test::Trip;
using zelvarin::test::writeGd5;
using zelvarin::test::writeOdmap;

using Case = zelvarin::test::TripRow;

// Reads a written GD5 map's meta.json and returns its nation_data, which is keyed by each nation's
// display name.
Json nationDataAt(const std::string& gd5Map) { return fileJson(joinPath(gd5Map, "meta.json"))["nation_data"]; }

// The whole of map_data.json; the checks look provinces up by keys such as "(2, 0, 0)".
Json mapDataAt(const std::string& gd5Map) { return fileJson(joinPath(gd5Map, "map_data.json")); }

// The names of meta.json's nation_data, in file order.
std::vector<std::string> nationNamesAt(const std::string& gd5Map) {
    // Takes the keys in the Json type's iteration order. The expected lists are not sorted, for
    // example "Same", "Same (3)", "Same (2)", "Ocean", so that order has to be the order in which
    // the writer put them.
    std::vector<std::string> names;
    const Json data = nationDataAt(gd5Map);
    for (auto it = data.begin(); it != data.end(); ++it) names.push_back(it.key());
    return names;
}

// The first event of the World: its conditions' values and its actions'
// targets.
std::vector<std::string> valuesOf(const Json& world) {
    std::vector<std::string> values;
    // A World without events gives an empty list, so the first event is only indexed when it
    // exists.
    if (world["events"].empty()) return values;
    // Each condition's value is converted to std::string and kept in condition order.
    for (const Json& condition : world["events"][0]["conditions"]) values.push_back(condition["value"]);
    return values;
}

std::vector<std::string> targetsOf(const Json& world) {
    std::vector<std::string> targets;
    if (world["events"].empty()) return targets;
    // The actions' targets, in action order.
    for (const Json& action : world["events"][0]["actions"]) targets.push_back(action["target"]);
    return targets;
}

// Germany (key DEU) and France (key FRA) under each other's names, as a map
// this library wrote would have them: the sidecar gives the nation called
// "Germany" the key FRA. "Germany" waits for its war with "France", and for
// "France" to exist, then declares war on it; the turn and the variable
// named like a nation are the control.
void addCrossedNations(Gd5Fixture& map) {
    // Scripted events are switched on in the scenario settings along with the event itself.
    map.meta["scenario_settings"]["use_scripted_events"] = true;
    // The display names and the keys are crossed: "Germany" is FRA and "France" is DEU.
    map.sidecarDocument()["nation_keys"] = Json{{"Germany", "FRA"}, {"France", "DEU"}};
    // The first three conditions name nations and must become keys: "France" becomes DEU and
    // "Germany" becomes FRA. The Turn Number and the Variable take "France" as plain text and must
    // keep it, and the action's target is a nation as well.
    map.nation("Germany")["scripted_events"] = Json::parse(R"([{"name":"Crossed","trigger_type":"Both",
        "fire_once":true,"conditions":[{"type":"At War With","operator":"==","value":"France","chain":"AND"},
        {"type":"Country Exists","operator":"==","value":"France","chain":"AND"},
        {"type":"In Faction With","operator":"==","value":"Germany","chain":"AND"},
        {"type":"Turn Number","operator":">=","value":"France","chain":"AND"},
        {"type":"Variable","operator":"==","value":"France","chain":"AND","variable":"x"}],
        "actions":[{"type":"Declare War","target":"France"}]}])");
}

// "Ocean" of the map owns land only, so GD5's name for the owner of unowned
// sea stays reserved; France's event names it in a condition and an action,
// and a nation the map lacks in a second condition.
void addLandOcean(Gd5Fixture& map) {
    map.meta["scenario_settings"]["use_scripted_events"] = true;
    // Giving "Ocean" an adjective creates it as a nation of the map.
    map.nation("Ocean")["adjective"] = "Oceanic";
    // Province 2 is Ocean's land, and province 3 is left without an owner, the unowned sea.
    map.province(2)["owner"] = "Ocean";
    map.province(3)["owner"] = "";
    // "Ocean" in the first condition and in the action means the nation. "Free France" is no
    // nation of the map, so it has nothing to follow and stays as written.
    map.nation("France")["scripted_events"] = Json::parse(R"([{"name":"Tide","trigger_type":"Both",
        "fire_once":true,"conditions":[{"type":"At War With","operator":"==","value":"Ocean","chain":"AND"},
        {"type":"Country Exists","operator":"==","value":"Free France","chain":"AND"}],
        "actions":[{"type":"Declare War","target":"Ocean"}]}])");
}

// Three countries called "Same", "Same" and "Same (2)".
void addSameNames(OdmapFixture& map) {
    // Countries 1 and 2 share the name "Same", and country 3 already holds "Same (2)", so a number
    // given to resolve the collision must pass over 2.
    map.json("countries.json")["1"]["name"] = "Same";
    map.json("countries.json")["2"]["name"] = "Same";
    map.json("countries.json")["3"] =
        Json{{"id", 3}, {"iso_a3", "CCC"}, {"name", "Same (2)"}, {"color", "#778899"}, {"treasury", 0.0}};
    // Country 3 owns province 3, so the check can tell its province from the one that is renamed.
    map.json("provinces.json")["3"]["iso_a3"] = "CCC";
    map.json("provinces.json")["3"]["country_id"] = 3;
}

// A second country "FRA", "Free France", with an id of its own: province 2
// names it by that id.
void addSharedKey(OdmapFixture& map) {
    // Both countries are "FRA", with ids 1 and 2, and only the id can tell their provinces apart.
    map.json("countries.json")["1"] =
        Json{{"id", 1}, {"iso_a3", "FRA"}, {"name", "France"}, {"color", "#112233"}, {"treasury", 100.0}};
    map.json("countries.json")["2"] =
        Json{{"id", 2}, {"iso_a3", "FRA"}, {"name", "Free France"}, {"color", "#445566"}, {"treasury", 50.0}};
    // Provinces 1 and 3 belong to country 1.
    for (const char* id : {"1", "3"}) {
        map.json("provinces.json")[id]["iso_a3"] = "FRA";
        map.json("provinces.json")[id]["country_id"] = 1;
    }
    // Province 2 belongs to country 2, through its country_id alone.
    map.json("provinces.json")["2"]["iso_a3"] = "FRA";
    map.json("provinces.json")["2"]["country_id"] = 2;
}

// Both shared-key rows expect this exact text.
const char kSharedKeyWarning[] =
    "two countries of countries.json are both \"FRA\"; the later, \"Free France\", is read as \"FRE\", and owns "
    "the provinces whose country_id is its id";

void expectCrossedEvent(const Json& world) {
    // The nation called "Germany" (FRA) waits for its war with the nation
    // called "France" (DEU), and declares war on that one.
    EXPECT_EQ(nationOf(world, "FRA").value("name", "?"), "Germany");
    // A fatal failure here returns from this helper only, so the caller's loop still checks the
    // other Worlds.
    ASSERT_EQ(world["events"].size(), 1u);
    EXPECT_EQ(world["events"][0]["owner"], "FRA");
    // Traced through addCrossedNations: At War With "France" gives DEU, Country Exists "France"
    // gives DEU, and In Faction With "Germany" gives FRA, while the turn and the variable keep
    // "France".
    EXPECT_EQ(valuesOf(world), (std::vector<std::string>{"DEU", "DEU", "FRA", "France", "France"}));
    EXPECT_EQ(targetsOf(world), (std::vector<std::string>{"DEU"}));
}

// Built once, on the first call; the instantiation below reads it through ValuesIn.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"conditions name the nation their names name, GD5 there and back", ZV_FORMAT_GD5,
         [](const TempDir& dir) { return writeGd5(dir, addCrossedNations); }, ZV_FORMAT_GD5, {"gd5.research"},
         [](const Trip& trip) {
             // Once written in GD5, the same event names display names again, in their original
             // order.
             const Json event = nationDataAt(trip.there)["Germany"]["scripted_events"][0];
             std::vector<std::string> values;
             for (const Json& condition : event["conditions"]) values.push_back(condition["value"]);
             EXPECT_EQ(values, (std::vector<std::string>{"France", "France", "Germany", "France", "France"}));
             EXPECT_EQ(event["actions"][0]["target"], "France");
             // The source, the map written there and the map brought back must all read the same
             // event.
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 expectCrossedEvent(*world);
             }
         }},
        {"conditions name the nation their names name, as an entry script", ZV_FORMAT_GD5,
         [](const TempDir& dir) { return writeGd5(dir, addCrossedNations); }, ZV_FORMAT_ODMAP,
         {"gd5.research"},
         [](const Trip& trip) {
             // Written as an odmap, the event becomes the single entry script that the back trip
             // reads.
             ASSERT_EQ(trip.thereWorld["scripts"].size(), 1u);
             const std::string text = trip.thereWorld["scripts"][0]["text"];
             // The gate and the assignment name one nation.
             EXPECT_NE(text.find("\nwaitUntil country.FRA.at_war_with DEU\n"), std::string::npos) << text;
             // Country Exists has no form in the script, so it is written as a comment that still
             // names DEU.
             EXPECT_NE(text.find("\n# unsupported condition: country_exists == DEU\n"), std::string::npos) << text;
             // In Faction With "Germany" becomes allied_with, with the key FRA.
             EXPECT_NE(text.find("\nwaitUntil country.FRA.allied_with FRA\n"), std::string::npos) << text;
             // Declare War becomes an assignment on DEU, the same nation the gate waits for.
             EXPECT_NE(text.find("\nset country.FRA.at_war_with DEU true\n"), std::string::npos) << text;
             expectCrossedEvent(trip.backWorld);
         }},
        {"conditions follow a nation renamed for GD5", ZV_FORMAT_GD5,
         [](const TempDir& dir) { return writeGd5(dir, addLandOcean); }, ZV_FORMAT_GD5,
         {"gd5.namecollision", "gd5.research"},
         [](const Trip& trip) {
             // "Ocean" stays reserved for the unowned sea, so the nation is written as "Ocean
             // (2)", and the names in the event follow that rename.
             const Json event = nationDataAt(trip.there)["France"]["scripted_events"][0];
             EXPECT_EQ(event["conditions"][0]["value"], "Ocean (2)");
             EXPECT_EQ(event["conditions"][1]["value"], "Free France");  // no nation of the map
             EXPECT_EQ(event["actions"][0]["target"], "Ocean (2)");
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 // In every World the nation is OCE, and the name that matches no nation keeps its
                 // text.
                 EXPECT_EQ(valuesOf(*world), (std::vector<std::string>{"OCE", "Free France"}));
                 EXPECT_EQ(targetsOf(*world), (std::vector<std::string>{"OCE"}));
             }
         }},
        {"a number given for a collision is no other nation's name", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) { return writeOdmap(dir, addSameNames); }, ZV_FORMAT_GD5,
         {"gd5.namecollision", "gd5.research"},
         [](const Trip& trip) {
             // Then "Ocean", added for the invented sea.
             EXPECT_EQ(nationNamesAt(trip.there),
                       (std::vector<std::string>{"Same", "Same (3)", "Same (2)", "Ocean"}));
             const Json mapData = mapDataAt(trip.there);
             // Province 2 was the second "Same"'s, and province 3 belongs to the real "Same (2)".
             EXPECT_EQ(mapData["(2, 0, 0)"]["owner"], "Same (3)");
             EXPECT_EQ(mapData["(3, 0, 0)"]["owner"], "Same (2)");
             // One nation was renamed, and only it is named.
             std::size_t collisions = 0;
             // Each warning is a code and message pair; the comparison adds 1 for every
             // namecollision.
             for (const auto& [code, message] : trip.warnings) collisions += code == "gd5.namecollision";
             EXPECT_EQ(collisions, 1u);
             EXPECT_EQ(trip.warning("gd5.namecollision"),
                       "two nations are both called \"Same\"; the second is written as \"Same (3)\" because GD5 "
                       "identifies a nation by its name");
             // Only the map written there and the map brought back are checked: AAA and BBB are
             // both "Same" again, and CCC keeps "Same (2)".
             for (const Json* world : {&trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ(nationOf(*world, "AAA").value("name", "?"), "Same");
                 EXPECT_EQ(nationOf(*world, "BBB").value("name", "?"), "Same");
                 EXPECT_EQ(nationOf(*world, "CCC").value("name", "?"), "Same (2)");
                 EXPECT_EQ(ownerOf(*world, 2), "BBB");
                 EXPECT_EQ(ownerOf(*world, 3), "CCC");
             }
         }},
        {"a GD5 map's own numbered name stays its nation's", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             return writeGd5(dir, [](Gd5Fixture& map) {
                 // The map now already holds a nation called "Ocean (2)", which owns province 1,
                 // so renaming "Ocean" has to go on to "Ocean (3)".
                 addLandOcean(map);
                 map.nation("Ocean (2)")["adjective"] = "Second";
                 map.province(1)["owner"] = "Ocean (2)";
             });
         },
         ZV_FORMAT_GD5, {"gd5.namecollision", "gd5.research"},
         [](const Trip& trip) {
             const Json nationData = nationDataAt(trip.there);
             // The map's own "Ocean (2)" keeps its name and its data, while the renamed nation
             // takes "Ocean (3)".
             EXPECT_EQ(nationData["Ocean (2)"]["adjective"], "Second");
             EXPECT_EQ(nationData["Ocean (3)"]["adjective"], "Oceanic");
             EXPECT_EQ(mapDataAt(trip.there)["(1, 0, 0)"]["owner"], "Ocean (2)");
             EXPECT_EQ(trip.warning("gd5.namecollision"),
                       "GD5 reads the owner \"Ocean\" as no owner at all; the nation OCE called so is written as "
                       "\"Ocean (3)\"");
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ(nationOf(*world, "OCE").value("name", "?"), "Ocean");
                 // The map's own "Ocean (2)" reads as OC2 and the renamed nation as OCE, in every
                 // World.
                 EXPECT_EQ(nationOf(*world, "OC2").value("name", "?"), "Ocean (2)");
                 EXPECT_EQ(ownerOf(*world, 1), "OC2");
                 EXPECT_EQ(ownerOf(*world, 2), "OCE");
                 EXPECT_EQ(valuesOf(*world), (std::vector<std::string>{"OCE", "Free France"}));
             }
         }},
        {"two countries with one key are both kept", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) { return writeOdmap(dir, addSharedKey); }, ZV_FORMAT_GD5,
         {"od.keycollision", "gd5.research"},
         [](const Trip& trip) {
             // The later "FRA" is read as "FRE", and the warning names it.
             EXPECT_EQ(trip.warning("od.keycollision"), kSharedKeyWarning);
             const Json nationData = nationDataAt(trip.there);
             EXPECT_EQ(nationNamesAt(trip.there), (std::vector<std::string>{"France", "Free France", "Ocean"}));
             // The hex colour "#445566" is written to GD5 as the triple 0x44, 0x55, 0x66.
             EXPECT_EQ(nationData["Free France"]["color"], Json::array({0x44, 0x55, 0x66}));
             EXPECT_EQ(mapDataAt(trip.there)["(2, 0, 0)"]["owner"], "Free France");
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 // Both countries survive every World; neither replaces the other.
                 ASSERT_EQ((*world)["nations"].size(), 2u);
                 EXPECT_EQ(nationOf(*world, "FRA").value("name", "?"), "France");
                 EXPECT_EQ(nationOf(*world, "FRE").value("name", "?"), "Free France");
                 EXPECT_EQ(ownerOf(*world, 1), "FRA");
                 // Province 2, whose country_id is 2, follows the later country to FRE; provinces
                 // 1 and 3 stay FRA.
                 EXPECT_EQ(ownerOf(*world, 2), "FRE");
                 EXPECT_EQ(ownerOf(*world, 3), "FRA");
             }
         }},
        {"two countries with one key and one id", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 addSharedKey(map);
                 // Now both countries carry the id 1, so province 2's country_id of 2 matches
                 // neither of them.
                 map.json("countries.json")["2"]["id"] = 1;
             });
         },
         ZV_FORMAT_GD5, {"od.keycollision", "gd5.research"},
         [](const Trip& trip) {
             EXPECT_EQ(trip.warning("od.keycollision"), kSharedKeyWarning);
             // Province 2 names no country apart from the other: it stays the first's.
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 ASSERT_EQ((*world)["nations"].size(), 2u);
                 // The second country is still kept as FRE, even though it owns nothing.
                 EXPECT_EQ(nationOf(*world, "FRE").value("name", "?"), "Free France");
                 EXPECT_EQ(ownerOf(*world, 2), "FRA");
             }
         }},
        {"GD5's own Ocean owning its sea, GD5 there and back", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             // A nation called "Ocean" that only has an adjective; province 3 keeps the fixture's
             // own owner.
             return writeGd5(dir, [](Gd5Fixture& map) { map.nation("Ocean")["adjective"] = "Oceanic"; });
         },
         ZV_FORMAT_GD5, {"gd5.research"},
         [](const Trip& trip) {
             // Both GD5 maps, the one written there and the one brought back, keep "Ocean" under
             // its own name, in last place.
             for (const std::string* map : {&trip.there, &trip.back}) {
                 EXPECT_EQ(nationNamesAt(*map), (std::vector<std::string>{"Germany", "France", "Ocean"}));
                 EXPECT_EQ(nationDataAt(*map)["Ocean"]["adjective"], "Oceanic");
                 // Province 3 is written owned by "Ocean", the nation's name.
                 EXPECT_EQ(mapDataAt(*map)["(3, 0, 0)"]["owner"], "Ocean");
             }
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ(nationOf(*world, "OCE").value("name", "?"), "Ocean");
                 EXPECT_EQ(ownerOf(*world, 3), "OCE");
             }
         }},
        {"GD5's own Ocean owning its sea, through an odmap", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             return writeGd5(dir, [](Gd5Fixture& map) { map.nation("Ocean")["adjective"] = "Oceanic"; });
         },
         ZV_FORMAT_ODMAP, {"gd5.research"},
         [](const Trip& trip) {
             // Only the map brought back is GD5 in this row, and it must restore "Ocean" as it
             // was.
             EXPECT_EQ(nationNamesAt(trip.back), (std::vector<std::string>{"Germany", "France", "Ocean"}));
             EXPECT_EQ(nationDataAt(trip.back)["Ocean"]["adjective"], "Oceanic");
             EXPECT_EQ(mapDataAt(trip.back)["(3, 0, 0)"]["owner"], "Ocean");
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ(nationOf(*world, "OCE").value("name", "?"), "Ocean");
                 // Through the odmap, province 3 still belongs to OCE in every World.
                 EXPECT_EQ(ownerOf(*world, 3), "OCE");
             }
         }},
    };
    return table;
}

class RoundTripNationNames : public ::testing::TestWithParam<Case> {};

// runTripRow does the trip for the row given and then runs its check.
TEST_P(RoundTripNationNames, NameOneNation) { zelvarin::test::runTripRow(GetParam()); }

// rowName turns each row into the name of its test instance.
INSTANTIATE_TEST_SUITE_P(Maps, RoundTripNationNames, ::testing::ValuesIn(cases()), zelvarin::test::rowName<Case>);

}  // namespace
