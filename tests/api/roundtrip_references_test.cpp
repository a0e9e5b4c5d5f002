// Owners, relation partners and event targets through whole conversions, by
// the public header: GD5 names a nation by its display name, and every
// reference must come back naming the nation it named, or no nation where it
// named none. Each row is a map built in code, the conversion there and back,
// what must hold afterwards, the round-trip check's answer through both
// formats, and the warnings the trip rightly gives.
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
using zelvarin::test::nationOf;
using zelvarin::test::OdmapFixture;
using zelvarin::test::ownerOf;
using zelvarin::test::provinceOf;
using zelvarin::test::TempDir;
using zelvarin::test::Trip;
using zelvarin::test::writeGd5;
using zelvarin::test::writeOdmap;

// The targets of the first event's actions.
std::vector<std::string> targetsOf(const Json& world) {
    // The targets are kept in action order; a World with no events gives an empty list.
    std::vector<std::string> targets;
    if (world["events"].empty()) return targets;
    for (const Json& action : world["events"][0]["actions"]) targets.push_back(action["target"]);
    return targets;
}

using Case = zelvarin::test::TripRow;

// With both keys removed, the province names no owner at all.
void makeUnowned(Json& province) {
    province.erase("iso_a3");
    province.erase("country_id");
}

// Italy (ITA, from the code table) and a nation called "ITA" (IT2, since
// ITA is taken); France declares war on the second and makes peace with
// the first.
void addNamesakeNations(Gd5Fixture& map) {
    map.meta["scenario_settings"]["use_scripted_events"] = true;
    // "Italy" takes ITA from the code table, so the nation literally called "ITA" has to be given
    // IT2.
    map.nation("Italy")["adjective"] = "Italian";
    map.nation("ITA")["adjective"] = "Itan";
    // "ITA" in Declare War means the nation of that name. Send Ceasefire names Italy. Set
    // Variable's target is a variable's name, so its "Italy" must stay text.
    map.nation("France")["scripted_events"] = Json::parse(R"([{"name":"War","trigger_type":"Both",
        "fire_once":true,"conditions":[],"actions":[{"type":"Declare War","target":"ITA"},
        {"type":"Send Ceasefire","target":"Italy"},{"type":"Set Variable","target":"Italy","message":"1"}]}])");
}

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"a nation called Unclaimed beside an unowned province", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 // UNC is called "Unclaimed" and owns province 2, while province 3 has no owner.
                 map.json("countries.json")["3"] = Json{
                     {"id", 3}, {"iso_a3", "UNC"}, {"name", "Unclaimed"}, {"color", "#778899"}, {"treasury", 0.0}};
                 map.json("provinces.json")["2"]["iso_a3"] = "UNC";
                 map.json("provinces.json")["2"]["country_id"] = 3;
                 makeUnowned(map.json("provinces.json")["3"]);
             });
         },
         ZV_FORMAT_GD5, {"gd5.namecollision", "gd5.research"},
         [](const Trip& trip) {
             // GD5 writes an unowned province's owner as "Unclaimed", so the nation must be
             // written as "Unclaimed (2)".
             const Json nationData = fileJson(zelvarin::joinPath(trip.there, "meta.json"))["nation_data"];
             EXPECT_TRUE(nationData.contains("Unclaimed (2)"));
             EXPECT_FALSE(nationData.contains("Unclaimed"));
             const Json mapData = fileJson(zelvarin::joinPath(trip.there, "map_data.json"));
             EXPECT_EQ(mapData["(2, 0, 0)"]["owner"], "Unclaimed (2)");
             EXPECT_EQ(mapData["(3, 0, 0)"]["owner"], "Unclaimed");
             EXPECT_EQ(trip.warning("gd5.namecollision"),
                       "GD5 reads the owner \"Unclaimed\" as no owner at all; the nation UNC called so is written "
                       "as \"Unclaimed (2)\"");
             // Both maps read province 3 as unowned again and province 2 as UNC, the nation named
             // "Unclaimed".
             for (const Json* world : {&trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ(ownerOf(*world, 3), "");
                 EXPECT_EQ(ownerOf(*world, 2), "UNC");
                 EXPECT_EQ(nationOf(*world, "UNC").value("name", "?"), "Unclaimed");
             }
         }},
        {"a GD5 nation called Ocean beside an unowned sea", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             return writeGd5(dir, [](Gd5Fixture& map) {
                 // This is GD5's form of the same clash: "Ocean" owns province 2, and province 3
                 // has the empty owner.
                 map.nation("Ocean")["adjective"] = "Oceanic";
                 map.province(2)["owner"] = "Ocean";
                 map.province(3)["owner"] = "";
             });
         },
         ZV_FORMAT_GD5, {"gd5.namecollision", "gd5.research"},
         [](const Trip& trip) {
             const Json mapData = fileJson(zelvarin::joinPath(trip.there, "map_data.json"));
             // The empty owner is written as "Ocean", and the nation moves to "Ocean (2)".
             EXPECT_EQ(mapData["(2, 0, 0)"]["owner"], "Ocean (2)");
             EXPECT_EQ(mapData["(3, 0, 0)"]["owner"], "Ocean");
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ(ownerOf(*world, 3), "");
                 EXPECT_EQ(ownerOf(*world, 2), "OCE");
                 EXPECT_EQ(nationOf(*world, "OCE").value("name", "?"), "Ocean");
                 // Three nations in each World: the two from the fixture and Ocean, with no extra
                 // nation added for the sea.
                 EXPECT_EQ((*world)["nations"].size(), 3u);
             }
         }},
        {"an event aimed at a nation called by another's key", ZV_FORMAT_GD5,
         [](const TempDir& dir) { return writeGd5(dir, addNamesakeNations); }, ZV_FORMAT_GD5, {"gd5.research"},
         [](const Trip& trip) {
             const Json france = fileJson(zelvarin::joinPath(trip.there, "meta.json"))["nation_data"]["France"];
             const Json& actions = france["scripted_events"][0]["actions"];
             ASSERT_EQ(actions.size(), 3u);
             // Back in GD5, every target is a display name again: "ITA" for the namesake, and
             // "Italy" for both the nation and the variable.
             EXPECT_EQ(actions[0]["target"], "ITA");
             EXPECT_EQ(actions[1]["target"], "Italy");
             EXPECT_EQ(actions[2]["target"], "Italy");  // a variable's name
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ(nationOf(*world, "ITA").value("name", "?"), "Italy");
                 EXPECT_EQ(nationOf(*world, "IT2").value("name", "?"), "ITA");
                 // In every World the keys tell the namesakes apart, and the variable's target
                 // keeps its text.
                 EXPECT_EQ(targetsOf(*world), (std::vector<std::string>{"IT2", "ITA", "Italy"}));
             }
         }},
        {"an event aimed at a nation, as an entry script", ZV_FORMAT_GD5,
         [](const TempDir& dir) { return writeGd5(dir, addNamesakeNations); }, ZV_FORMAT_ODMAP, {"gd5.research"},
         [](const Trip& trip) {
             ASSERT_EQ(trip.thereWorld["scripts"].size(), 1u);
             const std::string text = trip.thereWorld["scripts"][0]["text"];
             // Declare War on the namesake becomes an assignment of true on IT2.
             EXPECT_NE(text.find("\nset country.FRA.at_war_with IT2 true\n"), std::string::npos) << text;
             // The ceasefire with Italy becomes an assignment of false on ITA.
             EXPECT_NE(text.find("\nset country.FRA.at_war_with ITA false\n"), std::string::npos) << text;
             EXPECT_EQ(targetsOf(trip.backWorld), (std::vector<std::string>{"IT2", "ITA", "Italy"}));
         }},
        {"a province and a war of a nation the map lacks", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 // Province 3 points at "ZZZ", with an id that no country of countries.json has,
                 // and AAA is at war with ZZZ.
                 map.json("provinces.json")["3"]["iso_a3"] = "ZZZ";
                 map.json("provinces.json")["3"]["country_id"] = 99;
                 map.json("relations.json") = Json::parse(R"({"AAA":{"ZZZ":{"atWar":true},"BBB":{"ally":true}}})");
             });
         },
         ZV_FORMAT_GD5, {"gd5.research"},
         [](const Trip& trip) {
             // GD5 keeps "ZZZ" as the owner's name.
             EXPECT_EQ(fileJson(zelvarin::joinPath(trip.there, "map_data.json"))["(3, 0, 0)"]["owner"], "ZZZ");
             // AAA is written as the nation "Aland", and its war still names ZZZ.
             const Json aland = fileJson(zelvarin::joinPath(trip.there, "meta.json"))["nation_data"]["Aland"];
             EXPECT_EQ(aland["at_war_with"], Json::array({"ZZZ"}));
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ(ownerOf(*world, 3), "ZZZ");
                 // The relation comes back under ZZZ with its at_war flag set, in every World.
                 EXPECT_EQ(nationOf(*world, "AAA")["relations"].value("ZZZ", Json()).value("at_war", false), true);
             }
         }},
        {"a province of a nation the map lacks, without the sidecar", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             // The same province of a nation the map lacks, but with no relation.
             return writeOdmap(dir, [](OdmapFixture& map) {
                 map.json("provinces.json")["3"]["iso_a3"] = "ZZZ";
                 map.json("provinces.json")["3"]["country_id"] = 99;
             });
         },
         // Without the sidecar each trip names what the other format lacks.
         ZV_FORMAT_GD5, {"gd5.owner", "gd5.research", "gd5.uncarried", "od.uncarried"},
         [](const Trip& trip) {
             // The source World keeps ZZZ, while the World brought back reads the province without
             // an owner.
             EXPECT_EQ(ownerOf(trip.sourceWorld, 3), "ZZZ");
             EXPECT_EQ(ownerOf(trip.backWorld, 3), "");
             // The warning counts the provinces and names each missing owner with its count: here
             // "ZZZ" (1).
             EXPECT_EQ(trip.warning("gd5.owner"),
                       "1 province(s) name an owner that is no nation of this map, so they were read without an "
                       "owner: \"ZZZ\" (1)");
         },
         false, 0},
        {"a GD5 alliance with a nation the map lacks", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             // France is allied with "Free France", a name no nation of the map has.
             return writeGd5(dir, [](Gd5Fixture& map) { map.nation("France")["allied_with"] = {"Free France"}; });
         },
         ZV_FORMAT_GD5, {"gd5.research"},
         [](const Trip& trip) {
             const Json france = fileJson(zelvarin::joinPath(trip.there, "meta.json"))["nation_data"]["France"];
             // The name is written back unchanged into allied_with.
             EXPECT_EQ(france["allied_with"], Json::array({"Free France"}));
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 // In every World the ally is kept under the plain name "Free France", since there
                 // is no key to turn it into.
                 EXPECT_EQ(nationOf(*world, "FRA")["relations"].value("Free France", Json()).value("ally", false),
                           true);
             }
         }},
        {"a GD5 province of a nation the map lacks", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             // The owner "Free France" matches no nation of the map.
             return writeGd5(dir, [](Gd5Fixture& map) { map.province(2)["owner"] = "Free France"; });
         },
         ZV_FORMAT_ODMAP, {"gd5.owner", "gd5.research"},
         [](const Trip& trip) {
             // Reading the GD5 map drops the owner and names it in the gd5.owner warning.
             EXPECT_EQ(trip.warning("gd5.owner"),
                       "1 province(s) name an owner that is no nation of this map, so they were read without an "
                       "owner: \"Free France\" (1)");
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 // Province 2 is unowned from the first World onwards, so the trip has nothing to
                 // lose.
                 EXPECT_EQ(ownerOf(*world, 2), "");
             }
         }},
    };
    return table;
}

class RoundTripReferences : public ::testing::TestWithParam<Case> {};

// Each row runs through runTripRow, the same helper the nation-name rows use.
TEST_P(RoundTripReferences, NameTheSameNations) { zelvarin::test::runTripRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Maps, RoundTripReferences, ::testing::ValuesIn(cases()), zelvarin::test::rowName<Case>);

}  // namespace
