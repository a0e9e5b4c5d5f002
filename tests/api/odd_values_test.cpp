// Odd but legal values in the members the readers know, through the public
// header: each row is a map built in code, a conversion there and back, what
// must hold afterwards, and the warnings the first read owes the caller. A
// value the reader cannot take as it stands is named with its member file,
// its key and where it was first met, and so are provinces of one id and
// members named twice in one object; a map the library wrote names nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "core/text.h"
#include "core/zip_archive.h"
#include "gd5/gd5_layout.h"
#include "raster/image.h"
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
using zelvarin::test::provinceOf;
using zelvarin::test::TempDir;
using zelvarin::test::Trip;
using zelvarin::test::writeGd5;
using zelvarin::test::writeOdmap;

// Suffix joined to each od.badvalue and gd5.badvalue message in the table below, so every such row
// expects the same closing clause.
constexpr char kHoldsAsRead[] = "; a map written from this one holds them as read";

// One row of the OddValues suite; the make, via, code, messages and holds members together say how
// the map is built, where it goes, which warnings the first read owes, and what must be true of
// the worlds afterwards.
struct Case {
    const char* name;
    // Format the source map is written in; it is handed to runTrip as the trip's starting format.
    int origin;
    // Writes the map below the directory and returns its path.
    std::function<std::string(const TempDir&)> make;
    // Format the trip converts through, and also the format zv_roundtrip_check is asked to go
    // through in the second half of the test.
    int via;
    // Diagnostic code whose messages are picked out both from the trip and from the round-trip
    // check's report; other codes are not compared.
    const char* code;
    // The whole messages owed, in Report order; "{map}" stands for the
    // source's path.
    std::vector<std::string> messages;
    // Extra assertions run on the finished Trip, reading whichever of sourceWorld, thereWorld and
    // backWorld the row is about.
    std::function<void(const Trip&)> holds;
};

// GoogleTest finds this overload by argument-dependent lookup and prints only the row name,
// instead of dumping the bytes of a struct that holds std::function members.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

// Swaps every "{map}" for the given path; "{map}/meta.json" with map "d/source" becomes
// "d/source/meta.json".
std::string withMap(std::string message, const std::string& map) {
    const std::string mark = "{map}";
    // The search starts again from the beginning after each replacement rather than from after it.
    for (std::size_t at = message.find(mark); at != std::string::npos; at = message.find(mark)) {
        message.replace(at, mark.size(), map);
    }
    return message;
}

// The raw pixels of a w x h flag of one colour, base64 as flag_data holds it.
std::string flagData(int width, int height, int channels) {
    // Holds width * height pixels of channels bytes each; for 7 x 1 at 4 channels that is 28
    // bytes, the count the unreadable-flag message in keptCases names.
    zelvarin::Bytes pixels;
    for (int i = 0; i < width * height; ++i) {
        // Every pixel is the same four bytes; with 3 channels only the first three are copied,
        // giving RGB instead of RGBA.
        const std::uint8_t pixel[4] = {200, 30, 60, 128};
        pixels.insert(pixels.end(), pixel, pixel + channels);
    }
    return zelvarin::base64Encode(pixels);
}

// The size of the flag picture a nation's flag became in an .odmap; 0 x 0
// when the archive holds none.
std::pair<std::int32_t, std::int32_t> flagSize(const std::string& archive, const std::string& key) {
    // Scans the written archive for the one PNG stored under flags/ with the nation's key as its
    // name.
    for (const zelvarin::ZipEntry& entry : zelvarin::test::archiveAt(archive)) {
        if (entry.name != "flags/" + key + ".png") continue;
        zelvarin::Image picture;
        // A failed decode is recorded but the function still returns whatever size the Image then
        // holds.
        EXPECT_TRUE(zelvarin::decodePng(entry.bytes, picture));
        return {picture.width, picture.height};
    }
    // No matching entry yields 0 x 0, which no row expects, so a missing flag shows up as a failed
    // size comparison.
    return {0, 0};
}

// The nation of this name in interchange JSON; an empty object when there is none.
const Json& nationNamed(const Json& world, const std::string& name) {
    // Function-local static so the returned reference stays valid after the call returns.
    static const Json none = Json::object();
    // Linear scan that returns the first nation whose "name" matches; a later nation of the same
    // name is never reached.
    for (const Json& nation : world["nations"]) {
        if (nation["name"] == name) return nation;
    }
    return none;
}

// Built once on the first call and shared by INSTANTIATE_TEST_SUITE_P below.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // Values the Open Doctrines reader takes otherwise than written.
        {"ports of the wrong kind, a fraction and a level beyond 32 bits", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 // Three faults in one file: province 1 has a bare number instead of an object,
                 // province 2 has its level as text, and province 3 has a fractional level.
                 map.json("ports.json") = Json::parse(R"({"1":3,"2":{"level":"2"},"3":{"level":1.5}})");
                 map.json("population.json")["2"] = 1e19;
             });
         },
         ZV_FORMAT_ODMAP, "od.badvalue",
         {std::string("population.json: values not read as written: a population beyond 64 bits, held at the limit "
                      "(in 1 province, e.g. \"2\")") + kHoldsAsRead,
          std::string("ports.json: values not read as written: an entry not an object (in 1 province, e.g. \"1\"), "
                      "\"level\" not a number (in 1 province, e.g. \"2\"), \"level\" a fraction, cut toward zero (in "
                      "1 province, e.g. \"3\")") + kHoldsAsRead},
         [](const Trip& trip) {
             // 1.5 cut toward zero gives 1, and the value survives the write and the read back.
             EXPECT_EQ(provinceOf(trip.backWorld, 3)["port_level"], 1);
             // An entry that is not an object contributes no level, so province 1 ends with port
             // level 0.
             EXPECT_EQ(provinceOf(trip.backWorld, 1)["port_level"], 0);
             EXPECT_EQ(provinceOf(trip.backWorld, 2)["population"], INT64_MAX);
         }},
        {"population as text, resources of the wrong kind, a treasury as text", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 map.json("population.json")["1"] = "1000";
                 map.json("resources.json") =
                     Json::parse(R"({"1":{"industry":2,"fortification":1.5},"2":{"oil":{"a":"3","b":1}}})");
                 map.json("countries.json")["1"]["treasury"] = "100";
             });
         },
         ZV_FORMAT_GD5, "od.badvalue",
         {std::string("countries.json: values not read as written: \"treasury\" not a number (in 1 nation, e.g. "
                      "\"1\")") + kHoldsAsRead,
          std::string("population.json: values not read as written: a population not a number (in 1 province, e.g. "
                      "\"1\")") + kHoldsAsRead,
          std::string("resources.json: values not read as written: \"fortification\" a fraction, cut toward zero (in "
                      "1 province, e.g. \"1\"), \"industry\" not an object (in 1 province, e.g. \"1\"), \"oil\" \"a\" "
                      "not a number (in 1 province, e.g. \"2\")") + kHoldsAsRead},
         [](const Trip& trip) {
             // This is read from sourceWorld, the first read, while the treasury check below is
             // read from backWorld, so both ends of the trip are covered.
             EXPECT_EQ(provinceOf(trip.sourceWorld, 1)["population"], 0);
             EXPECT_EQ(provinceOf(trip.sourceWorld, 1)["fortification"], 1);
             EXPECT_EQ(nationOf(trip.backWorld, "AAA")["treasury"], 0.0);
         }},
        {"units and ships of no country, ships and a compass of the wrong kind, a year beyond 32 bits",
         ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 map.json("metadata.json")["map_date"] = "March 99999999999 AD";
                 // Country 99 does not exist, so its unit is read with no owner; the unit of
                 // country 1 keeps owner AAA.
                 map.json("armies.json") =
                     Json::parse(R"({"1":[{"country_id":99,"count":500},{"country_id":1,"count":5}]})");
                 // ships.json must be an array, and political_compass.json on the next line must
                 // be an object; each whole member is reported as the wrong kind.
                 map.json("ships.json") = Json::parse(R"({"0":{"lat":0,"lon":0}})");
                 map.json("political_compass.json") = Json::parse("[1,2]");
             });
         },
         ZV_FORMAT_ODMAP, "od.badvalue",
         {std::string("metadata.json: values not read as written: \"map_date\" with a year beyond 32 bits, held at "
                      "the limit") + kHoldsAsRead,
          std::string("armies.json: values not read as written: \"country_id\" of no country, read as no owner (in 1 "
                      "unit, e.g. \"1\")") + kHoldsAsRead,
          std::string("political_compass.json: values not read as written: the member not an object") + kHoldsAsRead,
          std::string("ships.json: values not read as written: the member not an array") + kHoldsAsRead},
         [](const Trip& trip) {
             EXPECT_EQ(trip.sourceWorld["date"]["year"], INT32_MAX);
             // Both units, the ownerless one included, are kept in order under the province's
             // extra garrison.
             const Json& garrison = provinceOf(trip.backWorld, 1)["extra"]["garrison"];
             ASSERT_EQ(garrison.size(), 2u);
             EXPECT_EQ(garrison[0]["owner"], "");
             EXPECT_EQ(garrison[1]["owner"], "AAA");
         }},
        // Values the GD5 reader takes otherwise than written.
        {"GD5 colours with alpha, out of range and as text", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             return writeGd5(dir, [](Gd5Fixture& map) {
                 map.nation("Germany")["color"] = Json::parse("[300,40,40,255]");
                 // A colour given as text is not an array of three numbers and is read as black,
                 // "#000000".
                 map.nation("France")["color"] = "#0000c8";
             });
         },
         ZV_FORMAT_ODMAP, "gd5.badvalue",
         {std::string("{map}/meta.json: values not read as written: \"color\" with more than three elements (alpha), "
                      "the rest dropped (in 1 nation, e.g. \"Germany\"), \"color\" beyond 0 to 255, taken modulo 256 "
                      "(in 1 nation, e.g. \"Germany\"), \"color\" not an array of three numbers, read as black (in 1 "
                      "nation, e.g. \"France\")") + kHoldsAsRead},
         [](const Trip& trip) {
             EXPECT_EQ(nationNamed(trip.sourceWorld, "Germany")["color"], "#2c2828");
             EXPECT_EQ(nationNamed(trip.sourceWorld, "France")["color"], "#000000");
         }},
        {"GD5 claims, wars, cores and neighbours of the wrong kind", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             return writeGd5(dir, [](Gd5Fixture& map) {
                 // 2.5 and "3" are not integers and are skipped, leaving claim 1.
                 map.nation("Germany")["claims"] = Json::parse(R"([1,2.5,"3"])");
                 // The number 5 is not text and is skipped, leaving "France".
                 map.nation("Germany")["at_war_with"] = Json::parse(R"(["France",5])");
                 map.province(1)["cores"] = "Germany";
                 map.province(2)["neighbors"] = Json::parse(R"([1,"3"])");
             });
         },
         ZV_FORMAT_GD5, "gd5.badvalue",
         {std::string("{map}/meta.json: values not read as written: \"at_war_with\" elements that are no text, "
                      "skipped (in 1 nation, e.g. \"Germany\"), \"claims\" elements that are no integer, skipped (in 1 "
                      "nation, e.g. \"Germany\")") + kHoldsAsRead,
          std::string("{map}/map_data.json: values not read as written: \"cores\" not an array, not read (in 1 "
                      "province, e.g. \"") + zelvarin::gd5ProvinceKey(1) + "\"), \"neighbors\" elements that are no "
                      "integer, skipped (in 1 province, e.g. \"" + zelvarin::gd5ProvinceKey(2) + "\")" + kHoldsAsRead},
         [](const Trip& trip) {
             EXPECT_EQ(provinceOf(trip.sourceWorld, 2)["neighbors"], Json::parse("[1]"));
             EXPECT_FALSE(provinceOf(trip.sourceWorld, 1).contains("cores"));
         }},
        {"GD5 centres cut and held, an empty terrain, a date beyond its fields", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             return writeGd5(dir, [](Gd5Fixture& map) {
                 map.province(1)["center"] = Json::parse("[1.5,0]");
                 // Three elements, so the 7 is dropped, and 1e10 exceeds 32 bits and is held at
                 // the limit; both are reported against the same province.
                 map.province(2)["center"] = Json::parse("[1e10,0,7]");
                 // An empty terrain is written back as the default terrain.
                 map.province(3)["terrain"] = "";
                 // 2^40 turns fit the World's turn and are kept.
                 map.meta["date"] = Json::parse(R"({"day":1,"month":2,"year":3e9,"total_turns":1099511627776,)"
                                                R"("hour":5})");
             });
         },
         ZV_FORMAT_GD5, "gd5.badvalue",
         {std::string("{map}/meta.json: values not read as written: \"date\" \"year\" beyond 32 bits, held at the "
                      "limit, \"date\" member \"hour\" not kept") + kHoldsAsRead,
          std::string("{map}/map_data.json: values not read as written: \"center\" a fraction, cut toward zero (in 1 "
                      "province, e.g. \"") + zelvarin::gd5ProvinceKey(1) + "\"), \"center\" with more than two "
                      "elements, the rest dropped (in 1 province, e.g. \"" + zelvarin::gd5ProvinceKey(2) +
              "\"), \"center\" beyond 32 bits, held at the limit (in 1 province, e.g. \"" +
              zelvarin::gd5ProvinceKey(2) + "\"), \"terrain\" empty, written as the default terrain (in 1 province, "
              "e.g. \"" + zelvarin::gd5ProvinceKey(3) + "\")" + kHoldsAsRead},
         [](const Trip& trip) {
             // 2^40 = 1099511627776 turns; sourceWorld and backWorld both keep the exact value.
             EXPECT_EQ(trip.sourceWorld["date"]["turn"], 1099511627776);
             EXPECT_EQ(trip.backWorld["date"]["turn"], 1099511627776);
             // The year 3e9 exceeds INT32_MAX and is held at the limit, while the unknown "hour"
             // member is dropped.
             EXPECT_EQ(trip.sourceWorld["date"]["year"], INT32_MAX);
             EXPECT_EQ(provinceOf(trip.sourceWorld, 1)["center"], Json::parse("[1,0]"));
         }},
        // Duplicates: provinces of one id, members named twice in one object.
        {"two provinces.json entries of one id", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 // Key "001" is a second spelling of id 1, so the source holds two provinces of id
                 // 1.
                 map.json("provinces.json")["001"] = Json::parse(R"({"name":"Again","iso_a3":"BBB"})");
             });
         },
         ZV_FORMAT_ODMAP, "od.duplicate",
         {"provinces.json: provinces sharing one id: 1 (in 2 provinces); a map written from this one holds one "
          "province per id, the last of them"},
         [](const Trip& trip) {
             // The first read keeps both entries, giving 4 provinces; the map written from it
             // keeps one per id, giving 3.
             EXPECT_EQ(trip.sourceWorld["provinces"].size(), 4u);
             EXPECT_EQ(trip.thereWorld["provinces"].size(), 3u);
         }},
        {"a country named twice in countries.json", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 // Written as raw text because a Json object cannot hold member "1" twice; the
                 // last "1", CCC Cland, is the one read.
                 map.setText("countries.json", R"({"1":{"id":1,"iso_a3":"AAA","name":"Aland"},)"
                                               R"("2":{"id":2,"iso_a3":"BBB","name":"Bland"},)"
                                               R"("1":{"id":1,"iso_a3":"CCC","name":"Cland"}})");
             });
         },
         ZV_FORMAT_GD5, "od.duplicate",
         {"countries.json: members named twice in one object: \"/1\"; only the last of each is read"},
         [](const Trip& trip) {
             // Only two nations remain, since the first "1" member is replaced by the later one.
             EXPECT_EQ(trip.sourceWorld["nations"].size(), 2u);
             EXPECT_EQ(nationOf(trip.sourceWorld, "CCC")["name"], "Cland");
         }},
        {"two map_data.json provinces of one id", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             return writeGd5(dir, [](Gd5Fixture& map) {
                 // The copy under a new key carries province 2's id, so map_data.json holds two
                 // provinces of id 2.
                 map.mapData["copy"] = map.province(2);
                 // Renamed so that the two entries of id 2 differ.
                 map.mapData["copy"]["name"] = "Beta again";
             });
         },
         ZV_FORMAT_ODMAP, "gd5.duplicate",
         {"{map}/map_data.json: provinces sharing one id: 2 (in 2 provinces); a map written from this one holds one "
          "province per id, the last of them"},
         [](const Trip& trip) {
             EXPECT_EQ(trip.sourceWorld["provinces"].size(), 4u);
             EXPECT_EQ(trip.thereWorld["provinces"].size(), 3u);
         }},
        {"a nation named twice in meta.json", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             const std::string path = writeGd5(dir, [](Gd5Fixture&) {});
             const std::string file = zelvarin::joinPath(path, "meta.json");
             // Edited as text for the same reason as countries.json above: a Json value cannot
             // carry a member twice.
             std::string text = fileJson(file).dump();
             const std::string opening = "\"nation_data\":{";
             const std::size_t at = text.find(opening);
             EXPECT_NE(at, std::string::npos);
             // Inserted at the very start of nation_data, so this France comes first and the
             // fixture's own France comes last and is the one read.
             text.insert(at + opening.size(), R"("France":{"adjective":"Old"},)");
             EXPECT_TRUE(zelvarin::writeFileText(file, text));
             return path;
         },
         ZV_FORMAT_ODMAP, "gd5.duplicate",
         {"{map}/meta.json: members named twice in one object: \"/nation_data/France\"; only the last of each is "
          "read"},
         [](const Trip& trip) {
             EXPECT_EQ(trip.sourceWorld["nations"].size(), 2u);
             // "French" comes from the later France member; the inserted "Old" one is discarded.
             EXPECT_EQ(nationNamed(trip.sourceWorld, "France")["adjective"], "French");
         }},
    };
    return table;
}

class OddValues : public ::testing::TestWithParam<Case> {};

TEST_P(OddValues, AreNamedWhereTheyStand) {
    // Each instance runs with its own TempDir and Trip, so rows share no files.
    const Case& row = GetParam();
    TempDir dir;
    Trip trip;
    trip.source = row.make(dir);
    // No options are passed, so the library's defaults apply.
    ASSERT_NO_FATAL_FAILURE(zelvarin::test::runTrip(dir, row.origin, row.via, nullptr, trip));
    std::vector<std::string> expected;
    // The expected messages name the source map itself, so "{map}" becomes trip.source.
    for (const std::string& message : row.messages) expected.push_back(withMap(message, trip.source));
    // The second read is of a map the library wrote: it names nothing.
    EXPECT_EQ(trip.messages(row.code), expected);
    row.holds(trip);

    // The round-trip check reads the map first, and its Report says the same.
    zv_report* report = nullptr;
    // A separate run that reads the source map again; its return value is not checked here, only
    // the warnings in its report.
    zv_roundtrip_check(trip.source.c_str(), row.via, nullptr, &report);
    std::vector<std::pair<std::string, std::string>> warnings;
    zelvarin::test::collectWarnings(report, warnings);
    // The check's report must name exactly the same messages, in the same order, as the trip's
    // first read.
    EXPECT_EQ(zelvarin::test::messagesOf(warnings, row.code), expected);
}

// rowName turns each row's name into the instance name.
INSTANTIATE_TEST_SUITE_P(Maps, OddValues, ::testing::ValuesIn(cases()), zelvarin::test::rowName<Case>);

// Values the readers once dropped and now keep: flags of other sizes than
// 60 x 40, negative port levels, entry scripts whose lines end in CR alone.
struct KeptCase {
    const char* name;
    int origin;
    std::function<std::string(const TempDir&)> make;
    int via;
    // Passed to optionsWithSidecar; the same options are used for the trip and for the round-trip
    // check.
    bool sidecar;
    // What zv_roundtrip_check through `via` answers; -1: not asked.
    int check;
    // A warning of this code: owed with this whole message ("{map}" the
    // source's path) by each read of a map that still holds the value, or,
    // with "", not given at all.
    const char* code;
    // Empty means no warning of code may appear; otherwise every message of that code must equal
    // this text once "{map}" is expanded.
    std::string message;
    std::function<void(const Trip&)> holds;
};

// Prints only the row name, as the PrintTo for Case above does.
void PrintTo(const KeptCase& row, std::ostream* out) { *out << row.name; }

std::string gd5FlagMap(const TempDir& dir, const std::string& data) {
    // A GD5 fixture map whose nation Germany carries the given base64 flag_data and nothing else
    // changed.
    return writeGd5(dir, [&data](Gd5Fixture& map) { map.nation("Germany")["flag_data"] = data; });
}

// Four lines separated by a bare '\r' with no '\n': a header, a comment, one waitUntil condition
// and one set action.
const std::string kCrScript = "#OD/MapEngine/2\r# saved with CR line ends\rwaitUntil map.turn >= 3\r"
                              "set country.AAA.at_war_with BBB true\r";

// Passes only if the CR-only lines were split, yielding one event for Aland with exactly one
// condition and one action.
void expectCrScriptTranslated(const Trip& trip) {
    const Json meta = fileJson(zelvarin::joinPath(trip.there, "meta.json"));
    const Json& events = meta["nation_data"]["Aland"]["scripted_events"];
    // On failure, prints the whole nation_data to show what was written instead.
    ASSERT_EQ(events.size(), 1u) << meta["nation_data"].dump();
    EXPECT_EQ(events[0]["conditions"].size(), 1u);
    EXPECT_EQ(events[0]["actions"].size(), 1u);
}

// Built once and shared by the KeptValues instantiation.
const std::vector<KeptCase>& keptCases() {
    static const std::vector<KeptCase> table = {
        {"a 120 x 80 RGBA flag", ZV_FORMAT_GD5,
         [](const TempDir& dir) { return gd5FlagMap(dir, flagData(120, 80, 4)); }, ZV_FORMAT_ODMAP, true, 1,
         "gd5.flag", "",
         [](const Trip& trip) {
             const std::string key = nationNamed(trip.sourceWorld, "Germany")["key"];
             // The flag in the written archive keeps its own size rather than being scaled to 60 x
             // 40.
             EXPECT_EQ(flagSize(trip.there, key), std::make_pair(120, 80));
         }},
        {"a 90 x 60 RGB flag", ZV_FORMAT_GD5, [](const TempDir& dir) { return gd5FlagMap(dir, flagData(90, 60, 3)); },
         ZV_FORMAT_ODMAP, false, -1, "gd5.flag", "",
         [](const Trip& trip) {
             const std::string key = nationNamed(trip.sourceWorld, "Germany")["key"];
             EXPECT_EQ(flagSize(trip.there, key), std::make_pair(90, 60));
         }},
        {"flag_data that is no 3:2 picture", ZV_FORMAT_GD5,
         [](const TempDir& dir) { return gd5FlagMap(dir, flagData(7, 1, 4)); }, ZV_FORMAT_GD5, false, -1, "gd5.flag",
         "the flag_data of Germany holds 28 bytes, which is no 3:2 picture of RGBA or RGB pixels, so it was not read "
         "as a flag; a GD5 map written from this one keeps it as it stands, an Open Doctrines map has no flag for "
         "the nation",
         [](const Trip& trip) {
             const Json meta = fileJson(zelvarin::joinPath(trip.there, "meta.json"));
             // GD5 to GD5 keeps the unreadable flag_data byte for byte.
             EXPECT_EQ(meta["nation_data"]["Germany"]["flag_data"], flagData(7, 1, 4));
         }},
        {"a negative port level, .odmap to .odmap", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 // A negative level raises no od.badvalue warning and is kept, as is the ordinary
                 // level 1.
                 map.json("ports.json") = Json::parse(R"({"1":{"level":-2},"2":{"level":1}})");
             });
         },
         ZV_FORMAT_ODMAP, false, 1, "od.badvalue", "",
         [](const Trip& trip) {
             EXPECT_EQ(provinceOf(trip.thereWorld, 1)["port_level"], -2);
             EXPECT_EQ(provinceOf(trip.backWorld, 1)["port_level"], -2);
             EXPECT_EQ(provinceOf(trip.backWorld, 2)["port_level"], 1);
         }},
        {"a negative port level through GD5", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 // Only province 3's port is given, at level -1, and the trip goes through GD5
                 // with the sidecar on.
                 map.json("ports.json") = Json::parse(R"({"3":{"level":-1}})");
             });
         },
         ZV_FORMAT_GD5, true, 1, "od.badvalue", "",
         [](const Trip& trip) { EXPECT_EQ(provinceOf(trip.backWorld, 3)["port_level"], -1); }},
        {"an entry script with CR line ends", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             // Both script rows write the same CR-only entry script; they differ only in the
             // sidecar and in whether the check is run.
             return writeOdmap(dir, [](OdmapFixture& map) { map.setText("scripts/main.txt", kCrScript); });
         },
         ZV_FORMAT_GD5, true, 1, "script.unsupported", "", expectCrScriptTranslated},
        {"an entry script with CR line ends, sidecar off", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) { map.setText("scripts/main.txt", kCrScript); });
         },
         ZV_FORMAT_GD5, false, -1, "script.unsupported", "",
         [](const Trip& trip) {
             expectCrScriptTranslated(trip);
             // Back from GD5 the events are an entry script again.
             EXPECT_FALSE(trip.backWorld["scripts"].empty());
         }},
    };
    return table;
}

class KeptValues : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptValues, ComeThroughTheTrip) {
    const KeptCase& row = GetParam();
    TempDir dir;
    Trip trip;
    trip.source = row.make(dir);
    // Turns the row's sidecar flag into ConvertOptions; the pointer to it is valid for the rest of
    // the test body.
    const ConvertOptions options = zelvarin::test::optionsWithSidecar(row.sidecar);
    ASSERT_NO_FATAL_FAILURE(zelvarin::test::runTrip(dir, row.origin, row.via, &options, trip));
    // Rows whose check is -1 skip the round-trip check.
    if (row.check >= 0) zelvarin::test::expectRoundTripCheck(trip.source, {row.via}, &options, row.check, false);
    const std::vector<std::string> named = trip.messages(row.code);
    if (row.message.empty()) {
        // The streamed front() is evaluated only when the expectation fails, that is, when named
        // is not empty.
        EXPECT_TRUE(named.empty()) << named.front();
    } else {
        // ASSERT stops here when nothing was named, so the loop below never passes vacuously.
        ASSERT_FALSE(named.empty());
        // Every read that names the value must give the identical whole message.
        for (const std::string& message : named) EXPECT_EQ(message, withMap(row.message, trip.source));
    }
    row.holds(trip);
}

// Instances are named from the rows, as for OddValues.
INSTANTIATE_TEST_SUITE_P(Maps, KeptValues, ::testing::ValuesIn(keptCases()), zelvarin::test::rowName<KeptCase>);

}  // namespace
