// Owners, relation partners and event targets through whole conversions, by
// the public header: GD5 names a nation by its display name, and every
// reference must come back naming the nation it named, or no nation where it
// named none. Each row is a map built in code, the conversion there and back,
// what must hold afterwards, the round-trip check's answer through both
// formats, and the warnings the trip rightly gives.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "core/json_parse.h"
#include "core/text.h"
#include "support/gd5_fixture.h"
#include "support/odmap_fixture.h"
#include "support/temp_dir.h"
#include "zelvarin.h"

namespace {

using zelvarin::Bytes;
using zelvarin::Json;
using zelvarin::test::Gd5Fixture;
using zelvarin::test::OdmapFixture;
using zelvarin::test::TempDir;

// The map as interchange JSON, as a caller sees it.
Json worldAt(const std::string& path, const ConvertOptions* options) {
    zv_world* world = zv_load(path.c_str(), 0, options, nullptr);
    if (world == nullptr) return Json{{"load failed", zv_last_error()}};
    char* text = zv_world_to_json(world);
    zv_world_free(world);
    if (text == nullptr) return Json{{"to_json failed", zv_last_error()}};
    Json value = Json::parse(text);
    zv_string_free(text);
    return value;
}

Json fileJson(const std::string& path) {
    Bytes bytes;
    if (!zelvarin::readFileBytes(path, bytes)) return nullptr;
    return zelvarin::parseJson(zelvarin::bytesToString(bytes));
}

const Json& provinceOf(const Json& world, std::int64_t id) {
    static const Json none;
    for (const Json& province : world["provinces"]) {
        if (province["id"] == id) return province;
    }
    return none;
}

const Json& nationOf(const Json& world, const std::string& key) {
    static const Json none = Json::object();
    for (const Json& nation : world["nations"]) {
        if (nation["key"] == key) return nation;
    }
    return none;
}

std::string ownerOf(const Json& world, std::int64_t id) { return provinceOf(world, id).value("owner", "?"); }

// The targets of the first event's actions.
std::vector<std::string> targetsOf(const Json& world) {
    std::vector<std::string> targets;
    if (world["events"].empty()) return targets;
    for (const Json& action : world["events"][0]["actions"]) targets.push_back(action["target"]);
    return targets;
}

// A conversion there and back, the worlds a caller loads at each step, and
// every warning both conversions gave with its message.
struct Trip {
    std::string source;
    std::string there;
    std::string back;
    Json sourceWorld;
    Json thereWorld;
    Json backWorld;
    std::vector<std::pair<std::string, std::string>> warnings;

    std::string warning(const std::string& code) const {
        for (const auto& [c, message] : warnings) {
            if (c == code) return message;
        }
        return "";
    }
};

struct Case {
    const char* name;
    int origin;
    // Writes the map below the directory and returns its path.
    std::function<std::string(const TempDir&)> make;
    int via;
    // Warnings the conversions rightly give; any other is a claim too many.
    std::set<std::string> warned;
    std::function<void(const Trip&)> holds;
    bool sidecar = true;
    // What the round-trip check answers through either format.
    int preserved = 1;
};

// gtest names a failing row by this.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

void collectWarnings(zv_report* report, Trip& trip) {
    for (int i = 0; i < zv_report_count(report); ++i) {
        if (zv_report_severity(report, i) >= ZV_SEVERITY_WARNING) {
            trip.warnings.emplace_back(zv_report_code(report, i), zv_report_message(report, i));
        }
    }
    zv_report_free(report);
}

std::string pathFor(const TempDir& dir, const std::string& name, int format) {
    return dir.file(format == ZV_FORMAT_ODMAP ? name + ".odmap" : name);
}

// Open Doctrines maps start from the fixture: provinces 1 and 3 of AAA
// ("Aland"), 2 of BBB ("Bland"), two pixels of unpainted water.
std::string writeOdmap(const TempDir& dir, const std::function<void(OdmapFixture&)>& edit) {
    OdmapFixture map;
    edit(map);
    return map.write(dir.file("source.odmap"));
}

// GD5 maps start from the fixture: Alpha (1, Germany), Beta (2, France) and
// the sea province 3 owned by "Ocean", no nation of the map.
std::string writeGd5(const TempDir& dir, const std::function<void(Gd5Fixture&)>& edit) {
    Gd5Fixture map;
    edit(map);
    map.write(dir.file("source"));
    return dir.file("source");
}

void makeUnowned(Json& province) {
    province.erase("iso_a3");
    province.erase("country_id");
}

// Italy (ITA, from the code table) and a nation called "ITA" (IT2, since
// ITA is taken); France declares war on the second and makes peace with
// the first.
void addNamesakeNations(Gd5Fixture& map) {
    map.meta["scenario_settings"]["use_scripted_events"] = true;
    map.nation("Italy")["adjective"] = "Italian";
    map.nation("ITA")["adjective"] = "Itan";
    map.nation("France")["scripted_events"] = Json::parse(R"([{"name":"War","trigger_type":"Both",
        "fire_once":true,"conditions":[],"actions":[{"type":"Declare War","target":"ITA"},
        {"type":"Send Ceasefire","target":"Italy"},{"type":"Set Variable","target":"Italy","message":"1"}]}])");
}

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"a nation called Unclaimed beside an unowned province", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 map.json("countries.json")["3"] = Json{
                     {"id", 3}, {"iso_a3", "UNC"}, {"name", "Unclaimed"}, {"color", "#778899"}, {"treasury", 0.0}};
                 map.json("provinces.json")["2"]["iso_a3"] = "UNC";
                 map.json("provinces.json")["2"]["country_id"] = 3;
                 makeUnowned(map.json("provinces.json")["3"]);
             });
         },
         ZV_FORMAT_GD5, {"gd5.namecollision", "gd5.research"},
         [](const Trip& trip) {
             const Json nationData = fileJson(zelvarin::joinPath(trip.there, "meta.json"))["nation_data"];
             EXPECT_TRUE(nationData.contains("Unclaimed (2)"));
             EXPECT_FALSE(nationData.contains("Unclaimed"));
             const Json mapData = fileJson(zelvarin::joinPath(trip.there, "map_data.json"));
             EXPECT_EQ(mapData["(2, 0, 0)"]["owner"], "Unclaimed (2)");
             EXPECT_EQ(mapData["(3, 0, 0)"]["owner"], "Unclaimed");
             EXPECT_EQ(trip.warning("gd5.namecollision"),
                       "GD5 reads the owner \"Unclaimed\" as no owner at all; the nation UNC called so is written "
                       "as \"Unclaimed (2)\"");
             for (const Json* world : {&trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ(ownerOf(*world, 3), "");
                 EXPECT_EQ(ownerOf(*world, 2), "UNC");
                 EXPECT_EQ(nationOf(*world, "UNC").value("name", "?"), "Unclaimed");
             }
         }},
        {"a GD5 nation called Ocean beside an unowned sea", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             return writeGd5(dir, [](Gd5Fixture& map) {
                 map.nation("Ocean")["adjective"] = "Oceanic";
                 map.province(2)["owner"] = "Ocean";
                 map.province(3)["owner"] = "";
             });
         },
         ZV_FORMAT_GD5, {"gd5.namecollision", "gd5.research"},
         [](const Trip& trip) {
             const Json mapData = fileJson(zelvarin::joinPath(trip.there, "map_data.json"));
             EXPECT_EQ(mapData["(2, 0, 0)"]["owner"], "Ocean (2)");
             EXPECT_EQ(mapData["(3, 0, 0)"]["owner"], "Ocean");
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ(ownerOf(*world, 3), "");
                 EXPECT_EQ(ownerOf(*world, 2), "OCE");
                 EXPECT_EQ(nationOf(*world, "OCE").value("name", "?"), "Ocean");
                 EXPECT_EQ((*world)["nations"].size(), 3u);
             }
         }},
        {"an event aimed at a nation called by another's key", ZV_FORMAT_GD5,
         [](const TempDir& dir) { return writeGd5(dir, addNamesakeNations); }, ZV_FORMAT_GD5, {"gd5.research"},
         [](const Trip& trip) {
             const Json france = fileJson(zelvarin::joinPath(trip.there, "meta.json"))["nation_data"]["France"];
             const Json& actions = france["scripted_events"][0]["actions"];
             ASSERT_EQ(actions.size(), 3u);
             EXPECT_EQ(actions[0]["target"], "ITA");
             EXPECT_EQ(actions[1]["target"], "Italy");
             EXPECT_EQ(actions[2]["target"], "Italy");  // a variable's name
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ(nationOf(*world, "ITA").value("name", "?"), "Italy");
                 EXPECT_EQ(nationOf(*world, "IT2").value("name", "?"), "ITA");
                 EXPECT_EQ(targetsOf(*world), (std::vector<std::string>{"IT2", "ITA", "Italy"}));
             }
         }},
        {"an event aimed at a nation, as an entry script", ZV_FORMAT_GD5,
         [](const TempDir& dir) { return writeGd5(dir, addNamesakeNations); }, ZV_FORMAT_ODMAP, {"gd5.research"},
         [](const Trip& trip) {
             ASSERT_EQ(trip.thereWorld["scripts"].size(), 1u);
             const std::string text = trip.thereWorld["scripts"][0]["text"];
             EXPECT_NE(text.find("\nset country.FRA.at_war_with IT2 true\n"), std::string::npos) << text;
             EXPECT_NE(text.find("\nset country.FRA.at_war_with ITA false\n"), std::string::npos) << text;
             EXPECT_EQ(targetsOf(trip.backWorld), (std::vector<std::string>{"IT2", "ITA", "Italy"}));
         }},
        {"a province and a war of a nation the map lacks", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 map.json("provinces.json")["3"]["iso_a3"] = "ZZZ";
                 map.json("provinces.json")["3"]["country_id"] = 99;
                 map.json("relations.json") = Json::parse(R"({"AAA":{"ZZZ":{"atWar":true},"BBB":{"ally":true}}})");
             });
         },
         ZV_FORMAT_GD5, {"gd5.research"},
         [](const Trip& trip) {
             EXPECT_EQ(fileJson(zelvarin::joinPath(trip.there, "map_data.json"))["(3, 0, 0)"]["owner"], "ZZZ");
             const Json aland = fileJson(zelvarin::joinPath(trip.there, "meta.json"))["nation_data"]["Aland"];
             EXPECT_EQ(aland["at_war_with"], Json::array({"ZZZ"}));
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ(ownerOf(*world, 3), "ZZZ");
                 EXPECT_EQ(nationOf(*world, "AAA")["relations"].value("ZZZ", Json()).value("at_war", false), true);
             }
         }},
        {"a province of a nation the map lacks, without the sidecar", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 map.json("provinces.json")["3"]["iso_a3"] = "ZZZ";
                 map.json("provinces.json")["3"]["country_id"] = 99;
             });
         },
         ZV_FORMAT_GD5, {"gd5.owner", "gd5.research"},
         [](const Trip& trip) {
             EXPECT_EQ(ownerOf(trip.sourceWorld, 3), "ZZZ");
             EXPECT_EQ(ownerOf(trip.backWorld, 3), "");
             EXPECT_EQ(trip.warning("gd5.owner"),
                       "1 province(s) name an owner that is no nation of this map, so they were read without an "
                       "owner: \"ZZZ\" (1)");
         },
         false, 0},
        {"a GD5 alliance with a nation the map lacks", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             return writeGd5(dir, [](Gd5Fixture& map) { map.nation("France")["allied_with"] = {"Free France"}; });
         },
         ZV_FORMAT_GD5, {"gd5.research"},
         [](const Trip& trip) {
             const Json france = fileJson(zelvarin::joinPath(trip.there, "meta.json"))["nation_data"]["France"];
             EXPECT_EQ(france["allied_with"], Json::array({"Free France"}));
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ(nationOf(*world, "FRA")["relations"].value("Free France", Json()).value("ally", false),
                           true);
             }
         }},
        {"a GD5 province of a nation the map lacks", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             return writeGd5(dir, [](Gd5Fixture& map) { map.province(2)["owner"] = "Free France"; });
         },
         ZV_FORMAT_ODMAP, {"gd5.owner", "gd5.research"},
         [](const Trip& trip) {
             EXPECT_EQ(trip.warning("gd5.owner"),
                       "1 province(s) name an owner that is no nation of this map, so they were read without an "
                       "owner: \"Free France\" (1)");
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ(ownerOf(*world, 2), "");
             }
         }},
    };
    return table;
}

class RoundTripReferences : public ::testing::TestWithParam<Case> {};

TEST_P(RoundTripReferences, NameTheSameNations) {
    const Case& row = GetParam();
    TempDir dir;
    Trip trip;
    trip.source = row.make(dir);
    ASSERT_EQ(zv_detect(trip.source.c_str()), row.origin);
    const int other = row.origin == ZV_FORMAT_ODMAP ? ZV_FORMAT_GD5 : ZV_FORMAT_ODMAP;
    ConvertOptions options;
    zv_options_defaults(&options);
    options.sidecar = row.sidecar ? 1 : 0;

    for (int via : std::set<int>{other, row.via}) {
        zv_report* report = nullptr;
        EXPECT_EQ(zv_roundtrip_check(trip.source.c_str(), via, &options, &report), row.preserved)
            << "via " << zv_format_name(via) << ": " << zv_last_error();
        for (int i = 0; i < zv_report_count(report); ++i) {
            if (row.preserved == 1 && zv_report_severity(report, i) == ZV_SEVERITY_ERROR) {
                ADD_FAILURE() << zv_report_message(report, i);
            }
        }
        zv_report_free(report);
    }

    trip.there = pathFor(dir, "there", row.via);
    trip.back = pathFor(dir, "back", row.origin);
    zv_report* report = nullptr;
    ASSERT_EQ(zv_convert(trip.source.c_str(), trip.there.c_str(), row.via, &options, &report), 0) << zv_last_error();
    collectWarnings(report, trip);
    report = nullptr;
    ASSERT_EQ(zv_convert(trip.there.c_str(), trip.back.c_str(), row.origin, &options, &report), 0)
        << zv_last_error();
    collectWarnings(report, trip);
    for (const auto& [code, message] : trip.warnings) EXPECT_EQ(row.warned.count(code), 1u) << code << ": " << message;

    trip.sourceWorld = worldAt(trip.source, &options);
    trip.thereWorld = worldAt(trip.there, &options);
    trip.backWorld = worldAt(trip.back, &options);
    row.holds(trip);
}

std::string rowName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char c : std::string(info.param.name)) {
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Maps, RoundTripReferences, ::testing::ValuesIn(cases()), rowName);

}  // namespace
