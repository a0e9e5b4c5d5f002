// Values one format cannot hold, through the public header: each row is a
// map built in code, a conversion there and back, what must hold afterwards,
// and the warning the trip owes the caller. What comes back through the
// sidecar passes the round-trip check; the Reports say only what the writes
// did, also with the sidecar switch off.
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

const char kBom[] = "\xEF\xBB\xBF";

// The map as interchange JSON, read with the row's options.
Json worldAt(const std::string& path, const ConvertOptions& options) {
    zv_world* world = zv_load(path.c_str(), 0, &options, nullptr);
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

std::vector<std::string> eventNames(const Json& meta, const std::string& nation) {
    std::vector<std::string> names;
    for (const Json& event : meta["nation_data"][nation]["scripted_events"]) names.push_back(event["name"]);
    return names;
}

// A conversion there and back, with the warnings both gave.
struct Trip {
    std::string source;
    std::string there;
    std::string back;
    Json thereWorld;
    Json backWorld;
    std::vector<std::pair<std::string, std::string>> warnings;  // code, message
};

struct Case {
    const char* name;
    int origin;
    // Writes the map below the directory and returns its path.
    std::function<std::string(const TempDir&)> make;
    int via;
    bool sidecar;
    // Whether the round-trip check through `via` finds the map unchanged.
    bool preserved;
    // The warning owed, as its code and its whole message; "" for none.
    std::string code;
    std::string message;
    // Other warnings the trip rightly gives (another text of the owed code
    // only when listed here); any further one is a claim too many.
    std::set<std::string> alsoWarned;
    std::function<void(const Trip&)> holds;
};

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
// the sea province 3, dated March 1936.
std::string writeGd5(const TempDir& dir, const std::function<void(Gd5Fixture&)>& edit) {
    Gd5Fixture map;
    edit(map);
    map.write(dir.file("source"));
    return dir.file("source");
}

const std::string kWarScript = std::string(kBom) +
                               "#OD/MapEngine/2\r\n# saved by an editor that marks its files\r\n"
                               "waitUntil map.turn >= 3\r\nset country.AAA.at_war_with BBB true\r\n";

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"a fortification above GD5's highest", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 map.json("resources.json") = Json::parse(R"({"1":{"fortification":7},"2":{"fortification":5}})");
             });
         },
         ZV_FORMAT_GD5, true, true, "gd5.fortification",
         "1 province(s) have a fortification level above 5; GD5 gets its highest fort (Fort Lvl 20) in each of them, "
         "and the sidecar carries their levels back",
         {"gd5.research"},
         [](const Trip& trip) {
             const Json mapData = fileJson(zelvarin::joinPath(trip.there, "map_data.json"));
             EXPECT_EQ(mapData["(1, 0, 0)"]["buildings"], Json::array({"Fort Lvl 20"}));
             EXPECT_EQ(mapData["(2, 0, 0)"]["buildings"], Json::array({"Fort Lvl 20"}));
             for (const Json* world : {&trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ(provinceOf(*world, 1)["fortification"], 7);
                 EXPECT_EQ(provinceOf(*world, 2)["fortification"], 5);
             }
         }},
        {"a GD5 year 0", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             return writeGd5(dir, [](Gd5Fixture& map) { map.meta["date"]["year"] = 0; });
         },
         ZV_FORMAT_ODMAP, true, true, "od.date",
         "the map date (year 0, month 3) cannot be written as an Open Doctrines map_date; metadata.json says \"March "
         "0 AD\", which does not read as a date, and the sidecar carries the date back",
         {"gd5.research", "od.date"},  // the archive's reader: no readable map_date, until the sidecar restores it
         [](const Trip& trip) {
             for (const Json* world : {&trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ((*world)["date"]["year"], 0);
                 EXPECT_EQ((*world)["date"]["month"], 3);
                 EXPECT_EQ((*world)["date"]["turn"], 5);
             }
             EXPECT_EQ(fileJson(zelvarin::joinPath(trip.back, "meta.json"))["date"],
                       Json::parse(R"({"day":1,"month":2,"year":0,"total_turns":5})"));
         }},
        {"a GD5 thirteenth month", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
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
             EXPECT_EQ(fileJson(zelvarin::joinPath(trip.back, "meta.json"))["date"]["month"], 12);
         }},
        {"an entry script with a byte-order mark and CRLF", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) { map.setText("scripts/war.txt", kWarScript); });
         },
         ZV_FORMAT_GD5, true, true, "", "", {"gd5.research"},
         [](const Trip& trip) {
             const Json meta = fileJson(zelvarin::joinPath(trip.there, "meta.json"));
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
             EXPECT_EQ(eventNames(fileJson(zelvarin::joinPath(trip.back, "meta.json")), "Germany"),
                       std::vector<std::string>{"War"});
         }},
        {"a GD5 event without actions, saved as GD5", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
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
             EXPECT_TRUE(eventNames(fileJson(zelvarin::joinPath(trip.back, "meta.json")), "Germany").empty());
         }},
        {"an entry script GD5 cannot hold comes back", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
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
             EXPECT_TRUE(eventNames(fileJson(zelvarin::joinPath(trip.there, "meta.json")), "Aland").empty());
             ASSERT_EQ(trip.backWorld["scripts"].size(), 1u);
             EXPECT_EQ(trip.backWorld["scripts"][0]["name"], "dated.txt");
         }},
        {"the sidecar switch off: a script GD5 cannot express", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 map.setText("scripts/loop.txt", "#OD/MapEngine/2\nwhile true\nset var.x = 1\nendwhile\n");
             });
         },
         ZV_FORMAT_GD5, false, false, "script.unsupported",
         "loop.txt uses a `while` block, which GD5's event system cannot express; it was not translated, and with "
         "the sidecar switch off it is not kept",
         {"gd5.research"},
         [](const Trip& trip) { EXPECT_TRUE(trip.backWorld["scripts"].empty()); }},
        {"the sidecar switch off: pacts and guarantees", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 map.json("relations.json") = Json::parse(R"({"AAA":{"BBB":{"ally":true,"nonAggression":true}}})");
             });
         },
         ZV_FORMAT_GD5, false, false, "gd5.relations",
         "non-aggression pacts and guarantees have no GD5 counterpart and were not written into the map; with the "
         "sidecar switch off they are lost",
         {"gd5.research"},
         [](const Trip& trip) {
             // Without the sidecar the nations take new keys from their GD5 names.
             Json relations;
             for (const Json& nation : trip.backWorld["nations"]) {
                 if (nation["name"] == "Aland") relations = nation.value("relations", Json::object());
             }
             ASSERT_EQ(relations.size(), 1u) << trip.backWorld["nations"].dump();
             const Json& flags = relations.begin().value();
             EXPECT_TRUE(flags.value("ally", false));
             EXPECT_FALSE(flags.value("non_aggression", false));
         }},
        {"a map without water", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) { map.setRaster(4, 2, {1, 1, 2, 2, 3, 3, 3, 3}); });
         },
         ZV_FORMAT_GD5, true, true, "gd5.nosea",
         "this map has no sea provinces, and every pixel of it belongs to a land province, so there is no water to "
         "divide into them. GD5 will load it, but no fleet can move. Ship positions are preserved in the sidecar "
         "and return intact.",
         {"gd5.research"},
         [](const Trip& trip) {
             EXPECT_EQ(fileJson(zelvarin::joinPath(trip.there, "map_data.json")).size(), 3u);
             EXPECT_EQ(trip.backWorld["provinces"].size(), 3u);
         }},
    };
    return table;
}

class RoundTripValues : public ::testing::TestWithParam<Case> {};

TEST_P(RoundTripValues, ComeBackOrAreNamed) {
    const Case& row = GetParam();
    TempDir dir;
    Trip trip;
    trip.source = row.make(dir);
    ASSERT_EQ(zv_detect(trip.source.c_str()), row.origin);
    ConvertOptions options;
    zv_options_defaults(&options);
    options.sidecar = row.sidecar ? 1 : 0;

    zv_report* report = nullptr;
    EXPECT_EQ(zv_roundtrip_check(trip.source.c_str(), row.via, &options, &report), row.preserved ? 1 : 0)
        << zv_last_error();
    zv_report_free(report);

    trip.there = pathFor(dir, "there", row.via);
    trip.back = pathFor(dir, "back", row.origin);
    report = nullptr;
    ASSERT_EQ(zv_convert(trip.source.c_str(), trip.there.c_str(), row.via, &options, &report), 0) << zv_last_error();
    collectWarnings(report, trip);
    report = nullptr;
    ASSERT_EQ(zv_convert(trip.there.c_str(), trip.back.c_str(), row.origin, &options, &report), 0)
        << zv_last_error();
    collectWarnings(report, trip);

    bool owed = row.code.empty();
    for (const auto& [code, message] : trip.warnings) {
        if (code == row.code && message == row.message) {
            owed = true;
        } else {
            EXPECT_EQ(row.alsoWarned.count(code), 1u) << "warned " << code << ": " << message;
        }
    }
    EXPECT_TRUE(owed) << "no " << row.code << " warning: " << row.message;

    trip.thereWorld = worldAt(trip.there, options);
    trip.backWorld = worldAt(trip.back, options);
    row.holds(trip);
}

std::string rowName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char c : std::string(info.param.name)) {
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Maps, RoundTripValues, ::testing::ValuesIn(cases()), rowName);

}  // namespace
