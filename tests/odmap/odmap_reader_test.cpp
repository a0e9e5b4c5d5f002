/*
 * Tests readOdmap end to end. Each case edits members of an OdmapFixture, reads it through
 * readFixture, and compares the World, its interchange document from worldToJson, and the Report's
 * diagnostics. The cases cover the provinces.png raster every read needs and what happens before a
 * raster failure. They show how malformed values fall back while some wrong shapes end the read
 * with the JSON library's exception. They also cover how companion members join provinces by id
 * and nations by key, sorting, scripts, what is kept with the sidecar switch off, the not-kept
 * warnings, and countries that share a key.
 */
#include "odmap/odmap_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "api/dispatch.h"
#include "core/files.h"
#include "core/interchange.h"
#include "core/json_object.h"
#include "core/json_parse.h"
#include "support/odmap_fixture.h"
#include "support/temp_dir.h"
#include "support/zip_bytes.h"

namespace zelvarin {
namespace {

using test::diagnosticLines;
using test::OdmapFixture;
using test::readFixture;

// Reads with the sidecar switch at 0, so the sidecar holds only what the reader always carries and
// the expected documents stay small.
ConvertSwitches withoutSidecar() {
    ConvertSwitches switches;
    switches.sidecar = 0;
    return switches;
}

// The message of the JSON library's error that ends the read, or "" when the
// read does not throw.
std::string readFailure(const OdmapFixture& fixture) {
    // Only exceptions derived from std::exception are caught; the callers rely on the JSON
    // library's type errors escaping readFixture.
    try {
        readFixture(fixture);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A province as the interchange document writes it: the fields that all
// provinces here share, overlaid with `delta`.
Json provinceWith(std::int64_t id, const char* delta) {
    // Starts from the interchange defaults for a province and writes each member of delta over
    // them. For example, provinceWith(7, R"({"population":70})") differs from an empty province
    // only in its id and population.
    Json province = parseJson(R"({"id":0,"name":"","owner":"","is_sea":false,"is_coastal":false,"terrain":"",)"
                              R"("population":0,"industry":0,"fortification":0,"port_level":0})");
    province["id"] = id;
    const Json changes = parseJson(delta);
    for (auto it = changes.begin(); it != changes.end(); ++it) province[it.key()] = *it;
    return province;
}

// Reads the unchanged fixture: a 4 by 2 raster of provinces 1, 2 and 3, and the countries AAA and
// BBB.
TEST(OdmapReader, DefaultMapReadsIntoTheWorld) {
    const test::FixtureRead read = readFixture(OdmapFixture());
    ASSERT_TRUE(read.ok) << read.error;
    const Json doc = worldToJson(read.world);
    EXPECT_EQ(doc["name"], "Fixture Map");
    EXPECT_EQ(doc["description"], "A small test map");
    EXPECT_EQ(doc["author"], "tests");
    EXPECT_EQ(doc["license"], "CC0");
    EXPECT_EQ(doc["date"], parseJson(R"({"year":1936,"month":3,"day":1,"turn":0,"ad":true})"));
    EXPECT_EQ(doc["origin"], "odmap");
    EXPECT_EQ(doc["raster"]["width"], 4);
    EXPECT_EQ(doc["raster"]["height"], 2);
    EXPECT_EQ(read.world.raster.pixels, (std::vector<std::uint32_t>{1, 1, 2, 2, 3, 3, 0, 0}));
    EXPECT_EQ(doc["provinces"], Json::array({provinceWith(1, R"({"name":"Alpha","owner":"AAA","population":1000})"),
                                             provinceWith(2, R"({"name":"Beta","owner":"BBB","population":2000})"),
                                             provinceWith(3, R"({"name":"Gamma","owner":"AAA","population":3000})")}));
    // Country ids have no nation field, so they are kept under extra.od; flag_bytes is 0 for a
    // nation with no flag bytes.
    EXPECT_EQ(doc["nations"], parseJson(R"([)"
                                        R"({"key":"AAA","name":"Aland","adjective":"","color":"#112233","treasury":100.0,)"
                                        R"("leader_name":"","leader_title":"","playable":true,"flag_bytes":0,)"
                                        R"("extra":{"od":{"id":1}}},)"
                                        R"({"key":"BBB","name":"Bland","adjective":"","color":"#445566","treasury":50.0,)"
                                        R"("leader_name":"","leader_title":"","playable":true,"flag_bytes":0,)"
                                        R"("extra":{"od":{"id":2}}}])"));
    EXPECT_EQ(doc["events"], Json::array());
    EXPECT_EQ(doc["scripts"], Json::array());
    EXPECT_EQ(diagnosticLines(read.report),
              std::vector<std::string>{"od.read: read 3 provinces and 2 nations from " + read.path});
}

TEST(OdmapReader, ArchiveOfOnlyARasterLoads) {
    OdmapFixture fixture;
    fixture.keepOnlyRaster();
    // With only the raster, the name falls back to Untitled, the date to a default, and no
    // provinces or nations are made, even though the raster holds 8 pixels.
    const test::FixtureRead read = readFixture(fixture, withoutSidecar());
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.world.name, "Untitled");
    EXPECT_EQ(read.world.raster.pixels.size(), 8u);
    EXPECT_TRUE(read.world.provinces.empty());
    EXPECT_TRUE(read.world.nations.empty());
    EXPECT_EQ(read.world.sidecar, Json::object());
    EXPECT_EQ(diagnosticLines(read.report),
              (std::vector<std::string>{"od.date: metadata.json has no readable map_date; defaulting to January 1 AD",
                                        "od.read: read 0 provinces and 0 nations from " + read.path}));
    // The missing date is a warning, while the summary is info.
    EXPECT_EQ(read.report.diagnostics[0].severity, kWarning);
    EXPECT_EQ(read.report.diagnostics[1].severity, kInfo);
}

// Each case damages the raster in a different way after breaking metadata.json, so the test can
// also see how far the read got before failing.
TEST(OdmapReader, ArchivesWithoutAUsableRasterFail) {
    struct Case {
        const char* name;
        void (*damage)(OdmapFixture&);
        const char* error;
    };
    const Case cases[] = {
        {"missing", [](OdmapFixture& f) { f.remove("provinces.png"); },
         "this .odmap has no provinces.png, so it holds no map"},
        {"in a folder",
         [](OdmapFixture& f) {
             // provinces.png is looked for only at the archive root, so a copy inside a folder
             // does not count.
             f.remove("provinces.png");
             f.setBytes("map/provinces.png", test::rgbIdPng(1, 1, {1}));
         },
         "this .odmap has no provinces.png, so it holds no map"},
        {"not a picture", [](OdmapFixture& f) { f.setText("provinces.png", "not a png"); },
         "provinces.png could not be decoded"},
        {"empty", [](OdmapFixture& f) { f.setBytes("provinces.png", {}); }, "provinces.png could not be decoded"},
    };
    for (const Case& c : cases) {
        OdmapFixture fixture;
        // The broken metadata.json yields od.badjson and od.date before the raster is reached,
        // which shows that metadata is read first.
        fixture.setText("metadata.json", "{");
        c.damage(fixture);
        const test::FixtureRead read = readFixture(fixture);
        EXPECT_FALSE(read.ok) << c.name;
        EXPECT_EQ(read.error, c.error) << c.name;
        // What came before the raster is read and reported; nothing after it.
        EXPECT_EQ(read.world.origin, kFormatOdmap) << c.name;
        EXPECT_EQ(read.world.name, "Untitled") << c.name;
        ASSERT_EQ(read.report.diagnostics.size(), 2u) << c.name;
        EXPECT_EQ(read.report.diagnostics[0].code, "od.badjson") << c.name;
        EXPECT_EQ(read.report.diagnostics[1].code, "od.date") << c.name;
        EXPECT_TRUE(read.world.nations.empty()) << c.name;
    }
}

TEST(OdmapReader, DirectoryEntryNamedProvincesPngIsNoRaster) {
    // The DOS directory flag in the entry's external attributes makes provinces.png a directory
    // entry, which does not count as the raster.
    constexpr std::uint32_t kDosDirectory = 0x10;
    test::TempDir dir;
    const std::string path = dir.file("map.odmap");
    test::RawZipMember raster;
    raster.name = "provinces.png";
    raster.external_attributes = kDosDirectory;
    test::RawZipMember countries;
    countries.name = "countries.json";
    countries.data = {'{', '}'};
    ASSERT_TRUE(writeFileBytes(path, test::buildZip({raster, countries})));
    World world;
    Report report;
    EXPECT_FALSE(readOdmap(path, ConvertSwitches(), world, report));
    // The failure message is read back through lastError, not from the Report.
    EXPECT_EQ(lastError(), "this .odmap has no provinces.png, so it holds no map");
}

TEST(OdmapReader, FileThatIsNoZipFailsUntouched) {
    test::TempDir dir;
    const std::string path = dir.file("map.odmap");
    // The zip signature followed by junk is not a readable archive.
    ASSERT_TRUE(writeFileText(path, "PK\x03\x04 but nothing more"));
    World world;
    Report report;
    EXPECT_FALSE(readOdmap(path, ConvertSwitches(), world, report));
    EXPECT_EQ(lastError(), "not a readable zip archive: " + path);
    // A failure to open the archive leaves the World's origin and the Report untouched, unlike a
    // raster failure, which has already set the origin.
    EXPECT_EQ(world.origin, kFormatUnknown);
    EXPECT_TRUE(report.diagnostics.empty());

    // A path that does not exist gives the same message.
    EXPECT_FALSE(readOdmap(dir.file("missing.odmap"), ConvertSwitches(), world, report));
    EXPECT_EQ(lastError(), "not a readable zip archive: " + dir.file("missing.odmap"));
}

// Breaks five members in an order unlike the reader's, so the diagnostics reveal the order in
// which members are read.
TEST(OdmapReader, BrokenMembersAreSkippedWithWarningsInReadingOrder) {
    OdmapFixture fixture;
    fixture.setText("metadata.json", "{");
    fixture.setText("ships.json", "[1,");
    fixture.setText("population.json", "nope");
    fixture.setText("countries.json", "{");
    fixture.setText("relations.json", "{} {}");
    const test::FixtureRead read = readFixture(fixture);
    ASSERT_TRUE(read.ok) << read.error;
    std::vector<std::string> codes;
    std::vector<std::string> members;
    for (const Diagnostic& d : read.report.diagnostics) {
        codes.push_back(d.code);
        // The first word of each message is the member's name, or "read" for the summary.
        members.push_back(d.message.substr(0, d.message.find(' ')));
        if (d.code == "od.badjson") {
            EXPECT_NE(d.message.find(" is not valid JSON and was skipped: [json.exception.parse_error."),
                      std::string::npos)
                << d.message;
        }
    }
    // The reading order is metadata.json, countries.json, relations.json, population.json, then
    // ships.json. od.date follows metadata's od.badjson at once, because the broken metadata gives
    // no date.
    EXPECT_EQ(codes, (std::vector<std::string>{"od.badjson", "od.date", "od.badjson", "od.badjson", "od.badjson",
                                               "od.badjson", "od.read"}));
    EXPECT_EQ(members, (std::vector<std::string>{"metadata.json", "metadata.json", "countries.json", "relations.json",
                                                 "population.json", "ships.json", "read"}));
    // Broken members read as absent: no countries means no nations, no population leaves 0, and no
    // ships array puts no ships in the sidecar.
    EXPECT_TRUE(read.world.nations.empty());
    ASSERT_EQ(read.world.provinces.size(), 3u);
    EXPECT_EQ(read.world.provinces[0].population, 0);
    EXPECT_FALSE(read.world.sidecar["od"].contains("ships"));
}

// Unlike the lenient lookups, these shapes sit inside entries the reader does look into. They
// reach a typed access of the JSON library, whose exception ends the read.
TEST(OdmapReader, MembersOfTheWrongKindEndTheReadWithTheLibraryError) {
    struct Case {
        const char* member;
        const char* json;
        const char* error;
    };
    // For example, a partner value of true under a known nation meets value() on a boolean, and a
    // quoted count meets a number conversion. A country given as a string or a non-empty array is
    // iterated like an object and fails at key().
    const Case cases[] = {
        {"relations.json", R"({"AAA":{"BBB":true}})", "[json.exception.type_error.306] cannot use value() with boolean"},
        {"relations.json", R"({"AAA":{"BBB":{"ally":1}}})",
         "[json.exception.type_error.302] type must be boolean, but is number"},
        {"armies.json", R"({"1":[3]})", "[json.exception.type_error.306] cannot use value() with number"},
        {"armies.json", R"({"1":[{"count":"5"}]})", "[json.exception.type_error.302] type must be number, but is string"},
        {"armies.json", R"({"1":[{"country_id":true}]})",
         "[json.exception.type_error.302] type must be number, but is boolean"},
        {"ships.json", R"([{"lat":"10"}])", "[json.exception.type_error.302] type must be number, but is string"},
        {"ships.json", R"([{"lat":1,"lon":2,"country_id":null}])",
         "[json.exception.type_error.302] type must be number, but is null"},
        {"ships.json", R"([5])", "[json.exception.type_error.306] cannot use value() with number"},
        {"countries.json", R"({"1":"x"})", "[json.exception.invalid_iterator.207] cannot use key() for non-object iterators"},
        {"countries.json", R"({"1":[1]})", "[json.exception.invalid_iterator.207] cannot use key() for non-object iterators"},
    };
    for (const Case& c : cases) {
        OdmapFixture fixture;
        fixture.json(c.member) = parseJson(c.json);
        EXPECT_EQ(readFailure(fixture), c.error) << c.member << " " << c.json;
    }
}

// Each of these shapes is skipped without failing the read. Entries for nations or provinces the
// map lacks, such as ZZZ and province 9, are not looked into. Entries of the wrong outer kind are
// passed over: an array for AAA, an object for an army list, null or an empty array for a country,
// a non-array ships member, array metadata, and resource values that are not objects.
TEST(OdmapReader, ShapesThatAreSkippedRatherThanFatal) {
    const std::pair<const char*, const char*> cases[] = {
        {"relations.json", R"({"ZZZ":{"BBB":true},"AAA":[1],"BBB":5})"},
        {"armies.json", R"({"9":[3],"1":{"x":1}})"},
        {"countries.json", R"({"1":null,"2":[]})"},
        {"claims.json", R"({"AAA":5,"BBB":{"x":1}})"},
        {"ships.json", R"({"lat":"x"})"},
        {"metadata.json", R"([1,2])"},
        {"resources.json", R"({"1":[1],"2":{"oil":5,"industry":[],"fortification":"3"}})"},
    };
    for (const auto& [member, json] : cases) {
        OdmapFixture fixture;
        fixture.json(member) = parseJson(json);
        const test::FixtureRead read = readFixture(fixture);
        EXPECT_TRUE(read.ok) << member << " " << json;
    }
}

// Metadata that is not an object, a name that is not a string, and a date that does not parse fall
// back to Untitled and January 1 AD, and the fallbacks add warnings beside the summary.
TEST(OdmapReader, MetadataFallbacks) {
    struct Case {
        const char* metadata;
        const char* name;
        const char* date;  // year month ad
        std::size_t diagnostics;  // "od.read", and the warnings: "od.date", "od.badvalue"
    };
    // Worked case: " May 44 bc " is trimmed and read as month 5 of year 44 with ad false. The
    // empty name is kept rather than replaced, so only the summary is reported.
    const Case cases[] = {
        {R"([1])", "Untitled", R"({"year":1,"month":1,"day":1,"turn":0,"ad":true})", 3},
        {R"({"name":5,"map_date":"march 1936"})", "Untitled", R"({"year":1,"month":1,"day":1,"turn":0,"ad":true})",
         3},
        {R"({"name":"","map_date":" May 44 bc "})", "", R"({"year":44,"month":5,"day":1,"turn":0,"ad":false})", 1},
    };
    for (const Case& c : cases) {
        OdmapFixture fixture;
        fixture.json("metadata.json") = parseJson(c.metadata);
        const test::FixtureRead read = readFixture(fixture);
        ASSERT_TRUE(read.ok);
        const Json doc = worldToJson(read.world);
        EXPECT_EQ(doc["name"], c.name) << c.metadata;
        EXPECT_EQ(doc["description"], "") << c.metadata;
        EXPECT_EQ(doc["date"], parseJson(c.date)) << c.metadata;
        EXPECT_EQ(read.report.diagnostics.size(), c.diagnostics) << c.metadata;
    }
}

// Each countries.json entry yields one nation, and the view compares only key, name, color,
// treasury and extra.
TEST(OdmapReader, NationFieldsAndTheirFallbacks) {
    struct Case {
        const char* countries;
        const char* nation;  // key, name, color, treasury, and "extra" when present
    };
    // Worked cases: an iso_a3 of "" is taken as the key, while a non-string iso_a3 falls back to
    // the entry's own key "x", and the name falls back to the key. A missing color becomes
    // #808080, a malformed one such as #12345 becomes #000000, and " abcdef " is trimmed and given
    // its #. A non-number treasury becomes 0.0. The unmapped members id and a go to extra.od,
    // while a flag_actual whose image is not a string yields no flag and is not kept.
    const Case cases[] = {
        {R"({"x":{"iso_a3":""}})", R"({"key":"","name":"","color":"#808080","treasury":0.0})"},
        {R"({"x":{"iso_a3":5,"name":"N"}})", R"({"key":"x","name":"N","color":"#808080","treasury":0.0})"},
        {R"({"x":{"iso_a3":"CCC","treasury":true,"color":"#12345"}})",
         R"({"key":"CCC","name":"CCC","color":"#000000","treasury":0.0})"},
        {R"({"x":{"iso_a3":"CCC","treasury":7,"color":" abcdef "}})",
         R"({"key":"CCC","name":"CCC","color":"#abcdef","treasury":7.0})"},
        {R"({"x":null})", R"({"key":"x","name":"x","color":"#808080","treasury":0.0})"},
        {R"({"x":[]})", R"({"key":"x","name":"x","color":"#808080","treasury":0.0})"},
        {R"({"x":{"name":"N","flag_actual":{"image":5},"id":2.0,"a":[1]}})",
         R"({"key":"x","name":"N","color":"#808080","treasury":0.0,"extra":{"od":{"id":2.0,"a":[1]}}})"},
    };
    for (const Case& c : cases) {
        OdmapFixture fixture;
        fixture.json("countries.json") = parseJson(c.countries);
        const test::FixtureRead read = readFixture(fixture);
        ASSERT_TRUE(read.ok) << c.countries;
        const Json nations = worldToJson(read.world)["nations"];
        ASSERT_EQ(nations.size(), 1u) << c.countries;
        Json view = Json::object();
        for (const char* key : {"key", "name", "color", "treasury", "extra"}) {
            if (nations[0].contains(key)) view[key] = nations[0][key];
        }
        EXPECT_EQ(view, parseJson(c.nation)) << c.countries;
        EXPECT_EQ(nations[0].value("flag", ""), "") << c.countries;
    }
}

// Unmapped members of a country, such as id, flag_censored and more, go to extra.od. The companion
// members' values for the nation's key replace the same-named members the country itself carried.
TEST(OdmapReader, NationExtraKeepsUnmappedMembersAndCompanionMembers) {
    OdmapFixture fixture;
    fixture.json("countries.json") =
        parseJson(R"({"7":{"iso_a3":"AAA","id":7,"flag_censored":{"image":"f.png"},"name":"A",)"
                  R"("country_compass":"old","research":"old","color":"#010203","more":[1]},)"
                  R"("8":{"iso_a3":"BBB"}})");
    fixture.json("country_compass.json") = parseJson(R"({"AAA":{"x":1},"BBB":null})");
    fixture.json("research.json") = parseJson(R"({"AAA":["n1"],"BBB":"not an array"})");
    // Only the object under starting_policies is consulted, so the top-level BBB entry is not
    // given to BBB.
    fixture.json("starting_policies.json") = parseJson(R"({"starting_policies":{"AAA":{"p":1}},"BBB":{"q":2}})");
    const test::FixtureRead read = readFixture(fixture);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.world.nations.size(), 2u);
    EXPECT_EQ(read.world.nations[0].extra,
              parseJson(R"({"od":{"id":7,"flag_censored":{"image":"f.png"},"country_compass":{"x":1},)"
                        R"("research":["n1"],"more":[1],"starting_policies":{"p":1}}})"));
    // A null compass value is still stored, while a research value that is not an array is
    // dropped.
    EXPECT_EQ(read.world.nations[1].extra, parseJson(R"({"od":{"country_compass":null}})"));
}

// A flag name comes from flag_actual.image, and flag bytes are attached only when the archive
// holds a member of that name.
TEST(OdmapReader, FlagsComeFromTheMemberFlagActualNames) {
    OdmapFixture fixture;
    fixture.json("countries.json") =
        parseJson(R"({"1":{"iso_a3":"AAA","flag_actual":{"image":"flags/AAA.png"}},)"
                  R"("2":{"iso_a3":"BBB","flag_actual":{"image":"flags/none.png"}},)"
                  R"("3":{"iso_a3":"CCC","flag_actual":"flags/AAA.png","flag_censored":{"image":"flags/AAA.png"}}})");
    fixture.setBytes("flags/AAA.png", {1, 2, 3});
    const test::FixtureRead read = readFixture(fixture);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.world.nations.size(), 3u);
    EXPECT_EQ(read.world.nations[0].flag, "flags/AAA.png");
    EXPECT_EQ(read.world.nations[0].flag_bytes, (Bytes{1, 2, 3}));
    EXPECT_EQ(read.world.nations[1].flag, "flags/none.png");
    EXPECT_TRUE(read.world.nations[1].flag_bytes.empty());
    // A flag_actual given as a string gives no flag, and flag_censored is not used as the flag
    // here but kept in extra.
    EXPECT_EQ(read.world.nations[2].flag, "");
    EXPECT_TRUE(read.world.nations[2].flag_bytes.empty());
    EXPECT_EQ(read.world.nations[2].extra, parseJson(R"({"od":{"flag_censored":{"image":"flags/AAA.png"}}})"));
}

// Country ids map the owners of units and ships to nation keys. Worked: AAA's id is 3.0, so
// country_id 3 finds no owner. BBB and CCC share id 4, and the later one, CCC, owns. DDD's -2
// matches.
TEST(OdmapReader, CountryIdsNameTheOwnersOfArmiesAndShips) {
    OdmapFixture fixture;
    fixture.json("countries.json") = parseJson(R"({"1":{"iso_a3":"AAA","id":3.0},"2":{"iso_a3":"BBB","id":4},)"
                                               R"("3":{"iso_a3":"CCC","id":4},"4":{"iso_a3":"DDD","id":-2}})");
    fixture.json("armies.json") = parseJson(R"({"1":[{"country_id":3,"count":1500},{"country_id":4,"count":5.9}],)"
                                            R"("2":[{"country_id":-2}],"3":[]})");
    fixture.json("ships.json") =
        parseJson(R"([{"owner":"old","lat":45,"lon":-90,"country_id":4,"name":"s"},{"country_id":3},)"
                  R"({"lat":90,"lon":180,"country_id":-2,"province":"x"}])");
    const test::FixtureRead read = readFixture(fixture);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.world.provinces.size(), 3u);
    // A unit's count is cut to an integer and its health is that count divided by 1000. So 1500
    // gives 1.5, 5.9 gives 5 and 0.005, and a missing count gives 0 and 0.0.
    EXPECT_EQ(read.world.provinces[0].extra,
              parseJson(R"({"garrison":[{"owner":"","count":1500,"health":1.5},{"owner":"CCC","count":5,"health":0.005}]})"));
    // An empty unit list still yields an empty garrison.
    EXPECT_EQ(read.world.provinces[1].extra, parseJson(R"({"garrison":[{"owner":"DDD","count":0,"health":0.0}]})"));
    EXPECT_EQ(read.world.provinces[2].extra, parseJson(R"({"garrison":[]})"));
    // Raster 1 1 2 2 / 3 3 0 0: (-90, 45) is pixel (1, 1), (0, 0) is (2, 1),
    // (180, 90) the top right corner.
    EXPECT_EQ(read.world.sidecar["od"]["ships"],
              parseJson(R"([{"owner":"CCC","lat":45,"lon":-90,"country_id":4,"name":"s","province":3},)"
                        R"({"country_id":3,"owner":"","province":0},)"
                        R"({"lat":90,"lon":180,"country_id":-2,"province":2,"owner":"DDD"}])"));
    // A ship's own owner and province values are replaced by the looked-up ones, and the province
    // is stored as an unsigned number.
    EXPECT_TRUE(read.world.sidecar["od"]["ships"][0]["province"].is_number_unsigned());
}

// A 360 by 180 raster with province 7 only at pixel (180, 90) shows that a ship without lat and
// lon is placed at the middle pixel.
TEST(OdmapReader, ShipWithoutPositionSitsInTheMiddleOfTheMap) {
    std::vector<std::uint32_t> ids(360 * 180, 0);
    ids[90 * 360 + 180] = 7;
    OdmapFixture fixture;
    fixture.setRaster(360, 180, ids);
    fixture.json("ships.json") = parseJson(R"([{"name":"s"}])");
    const test::FixtureRead read = readFixture(fixture);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.world.sidecar["od"]["ships"], parseJson(R"([{"name":"s","owner":"","province":7}])"));
}

// An empty ships array is still carried as ships, but an object is not, which leaves the sidecar
// empty.
TEST(OdmapReader, EmptyAndNonArrayShips) {
    for (const auto& [text, expected] : {std::pair<const char*, const char*>{"[]", "[]"}, {"{}", nullptr}}) {
        OdmapFixture fixture;
        fixture.setText("ships.json", text);
        const test::FixtureRead read = readFixture(fixture, withoutSidecar());
        ASSERT_TRUE(read.ok);
        if (expected == nullptr) {
            EXPECT_EQ(read.world.sidecar, Json::object()) << text;
        } else {
            EXPECT_EQ(read.world.sidecar, parseJson(R"({"od":{"ships":[]}})")) << text;
        }
    }
}

// Each case reads a single provinces.json entry, with population.json removed and the listed
// companions added. It compares the result with an empty province overlaid with delta.
TEST(OdmapReader, ProvincesAndTheirCompanionMembers) {
    struct Case {
        const char* provinces;
        std::vector<std::pair<const char*, const char*>> companions;
        std::int64_t id;
        const char* delta;  // what differs from an empty province with that id
    };
    // Worked ids: a non-numeric key gives 0, " 4.9e1x" reads its leading number 49, and "007"
    // becomes 7 and finds its population under "7", not "007". An id member overrides the key, so
    // entry "5" with id 9 takes population 90, and an id of -5.7 is cut to -5. Populations are cut
    // to integers and a string population is ignored. A non-string name is ignored, and iso_a3
    // becomes the owner.
    const Case cases[] = {
        {R"({"12":"x"})", {}, 12, "{}"},
        {R"({"abc":{}})", {}, 0, "{}"},
        {R"({" 4.9e1x":{}})", {}, 49, "{}"},
        {R"({"007":{}})", {{"population.json", R"({"007":1,"7":70})"}}, 7, R"({"population":70})"},
        {R"({"5":{"id":9,"country_id":1,"color":"#000001"}})", {{"population.json", R"({"5":50,"9":90})"}}, 9,
         R"({"population":90})"},
        {R"({"5":{"id":-5.7,"name":3,"iso_a3":"X"}})", {{"population.json", R"({"-5":3})"}}, -5,
         R"({"owner":"X","population":3})"},
        {R"({"5":{}})", {{"population.json", R"({"5":2.9})"}}, 5, R"({"population":2})"},
        {R"({"5":{}})", {{"population.json", R"({"5":"5"})"}}, 5, "{}"},
        {R"({"5":{}})",
         {{"resources.json", R"({"5":{"oil":{"a":0,"b":0},"gold":{"a":0,"b":1},"coal":{"a":3},"metal":{"a":"2"}}})"}},
         5,
         R"({"resources":{"gold":{"a":0.0,"b":1.0}}})"},
        {R"({"5":{}})", {{"resources.json", R"({"5":{"fortification":3.9,"industry":{"level":2.5,"income":1}}})"}}, 5,
         R"({"industry":2,"fortification":3,"extra":{"od_industry":{"level":2.5,"income":1}}})"},
        {R"({"5":{}})", {{"resources.json", R"({"5":{"industry":5,"fortification":-1e12}})"}}, 5,
         R"({"fortification":-2147483648})"},
        {R"({"5":{}})", {{"ports.json", R"({"5":{"level":2}})"}}, 5, R"({"port_level":2})"},
        {R"({"5":{}})", {{"ports.json", R"({"5":3})"}}, 5, "{}"},
        {R"({"5":{}})",
         {{"armies.json", R"({"5":[{"count":1500}]})"},
          {"minorities.json", R"({"5":"x"})"},
          {"political_compass.json", R"({"5":[1,2]})"},
          {"resources.json", R"({"5":{"industry":{}}})"}},
         5,
         R"({"extra":{"od_industry":{},"od_compass":[1,2],"od_minorities":"x",)"
         R"("garrison":[{"owner":"","count":1500,"health":1.5}]}})"},
        {R"({"5":{}})", {{"armies.json", R"({"5":{"count":1}})"}, {"minorities.json", R"({"5":null})"}}, 5,
         R"({"extra":{"od_minorities":null}})"},
    };
    // A resource is kept only when a and b are numbers and not both zero, so only gold survives,
    // as doubles. An industry object gives its level cut to an integer and is kept whole as
    // od_industry, while a plain industry number is ignored. Fortification is cut and clamped to
    // the 32-bit range, so -1e12 becomes -2147483648. A port needs an object with level, a
    // non-array army list gives no garrison, and a null minorities value is kept.
    for (const Case& c : cases) {
        OdmapFixture fixture;
        fixture.json("provinces.json") = parseJson(c.provinces);
        fixture.remove("population.json");
        for (const auto& [member, json] : c.companions) fixture.json(member) = parseJson(json);
        const test::FixtureRead read = readFixture(fixture, withoutSidecar());
        ASSERT_TRUE(read.ok) << c.provinces;
        const Json provinces = worldToJson(read.world)["provinces"];
        ASSERT_EQ(provinces.size(), 1u) << c.provinces;
        EXPECT_EQ(provinces[0], provinceWith(c.id, c.delta)) << c.provinces << " " << c.delta;
    }
}

// Companion values are found under the id as read, so provinces that read as
// the same id all get them, whole, whichever member comes first.
TEST(OdmapReader, ProvincesOfOneIdEachGetTheirCompanionValues) {
    OdmapFixture fixture;
    fixture.json("provinces.json") = parseJson(R"({"5":{},"6":{"id":5},"7":{}})");
    fixture.remove("population.json");
    fixture.json("resources.json") = parseJson(R"({"5":{"industry":{"level":1,"income":2}},"7":{"industry":{}}})");
    fixture.json("political_compass.json") = parseJson(R"({"5":{"x":1.5,"y":-2},"7":[3]})");
    fixture.json("minorities.json") = parseJson(R"({"5":[{"group":"North","share":0.25}]})");
    const test::FixtureRead read = readFixture(fixture, withoutSidecar());
    ASSERT_TRUE(read.ok);
    const Json provinces = worldToJson(read.world)["provinces"];
    ASSERT_EQ(provinces.size(), 3u);
    const Json shared = provinceWith(5, R"({"industry":1,"extra":{"od_industry":{"level":1,"income":2},)"
                                        R"("od_compass":{"x":1.5,"y":-2},"od_minorities":[{"group":"North",)"
                                        R"("share":0.25}]}})");
    EXPECT_EQ(provinces[0], shared);
    EXPECT_EQ(provinces[1], shared);
    // Province 7's industry object is empty, so its industry level stays 0 while od_industry is
    // still kept.
    EXPECT_EQ(provinces[2], provinceWith(7, R"({"extra":{"od_industry":{},"od_compass":[3]}})"));
}

// Relations are read only under keys that name a nation, but partners need not name one: AAA's
// relation to the unknown ZZZ is kept, with its flags renamed to snake case and "other" dropped.
TEST(OdmapReader, RelationsGoToKnownNationsOnly) {
    OdmapFixture fixture;
    fixture.json("relations.json") =
        parseJson(R"({"AAA":{"ZZZ":{"atWar":true,"ally":true,"other":1},"BBB":{}},"":{"AAA":{"ally":true}},)"
                  R"("BBB":{"AAA":{"nonAggression":true,"guarantee":true,"truce":false}}})");
    // Adds a nation keyed "", so the "" entry of relations.json has a nation it could match.
    fixture.json("countries.json")["3"] = parseJson(R"({"iso_a3":""})");
    const test::FixtureRead read = readFixture(fixture);
    ASSERT_TRUE(read.ok) << read.error;
    const Json nations = worldToJson(read.world)["nations"];
    ASSERT_EQ(nations.size(), 3u);
    EXPECT_FALSE(nations[0].contains("relations"));  // the nation keyed ""
    EXPECT_EQ(nations[1]["relations"], parseJson(R"({"ZZZ":{"ally":true,"at_war":true}})"));
    // False flags, such as BBB's truce, are left out of the document.
    EXPECT_EQ(nations[2]["relations"], parseJson(R"({"AAA":{"non_aggression":true,"guarantee":true}})"));
    // A partner with no flag set is still stored.
    ASSERT_EQ(read.world.nations[1].relations.count("BBB"), 1u);
    // AAA's empty entry for BBB is stored with no flag set, even though the document shows no
    // entry for it.
    const RelationFlags none = read.world.nations[1].relations.at("BBB");
    EXPECT_FALSE(none.ally || none.non_aggression || none.guarantee || none.truce || none.at_war);
}

// AAA's claims 2.5 and "3" are dropped, leaving 1 and 4. Claims under keys with no nation go to
// orphan_claims, so ZZZ's [7,8.0,8] comes out as [7,8] and "" keeps [9]. QQQ's empty list and
// CCC's non-array value leave nothing.
TEST(OdmapReader, ClaimsOfUnknownNationsBecomeOrphans) {
    OdmapFixture fixture;
    fixture.json("claims.json") =
        parseJson(R"({"ZZZ":[7,8.0,8],"AAA":[1,2.5,"3",4],"BBB":[],"QQQ":[],"":[9],"CCC":"1"})");
    const test::FixtureRead read = readFixture(fixture, withoutSidecar());
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.world.nations[0].claims, (std::vector<std::int64_t>{1, 4}));
    EXPECT_TRUE(read.world.nations[1].claims.empty());
    EXPECT_EQ(read.world.sidecar, parseJson(R"({"od":{"orphan_claims":{"ZZZ":[7,8],"":[9]}}})"));
}

// Provinces sort by numeric id, so -1 comes first and 10 last. Nations sort by the byte order of
// their keys, so capital B precedes a, and a precedes ab.
TEST(OdmapReader, ProvincesAndNationsAreSorted) {
    OdmapFixture fixture;
    fixture.json("provinces.json") = parseJson(R"({"3":{},"-1":{},"10":{},"2":{}})");
    fixture.json("countries.json") = parseJson(R"({"1":{"iso_a3":"b"},"2":{"iso_a3":"ab"},"3":{"iso_a3":"a"},)"
                                               R"("4":{"iso_a3":"B"}})");
    const test::FixtureRead read = readFixture(fixture);
    ASSERT_TRUE(read.ok) << read.error;
    std::vector<std::int64_t> ids;
    for (const Province& p : read.world.provinces) ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{-1, 2, 3, 10}));
    std::vector<std::string> keys;
    for (const Nation& n : read.world.nations) keys.push_back(n.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "b"}));
    EXPECT_EQ(read.report.diagnostics.back().message, "read 4 provinces and 4 nations from " + read.path);
}

// Scripts are the file members whose path starts exactly with "scripts/", named without that
// prefix. Entries under other/scripts/ and Scripts/ do not count, and the directory entry is
// skipped.
TEST(OdmapReader, ScriptsAreTheMembersUnderScripts) {
    OdmapFixture fixture;
    fixture.addDirectory("scripts/");
    fixture.setText("scripts/a/b.txt", "first line\n  #OD/MapEngine/2 later");
    fixture.setText("other/scripts/x.txt", "#OD/MapEngine/");
    fixture.setText("scripts/plain.lua", "print 1");
    fixture.setText("Scripts/upper.lua", "");
    fixture.setBytes("scripts/empty", {});
    const test::FixtureRead read = readFixture(fixture);
    ASSERT_TRUE(read.ok) << read.error;
    // Scripts keep archive order, so empty comes after plain.lua. a/b.txt is an entrypoint, with
    // its #OD/MapEngine/ marker indented on its second line.
    EXPECT_EQ(worldToJson(read.world)["scripts"],
              parseJson(R"([{"name":"a/b.txt","entrypoint":true,"text":"first line\n  #OD/MapEngine/2 later"},)"
                        R"({"name":"plain.lua","entrypoint":false,"text":"print 1"},)"
                        R"({"name":"empty","entrypoint":false,"text":""}])"));
}

// With the switch off, unknown members are kept neither as files nor as blobs. Only orphan claims
// and ships, with their looked-up owner and province, reach the sidecar.
TEST(OdmapReader, WithoutTheSidecarSwitchOnlyClaimsAndShipsAreCarried) {
    OdmapFixture fixture;
    fixture.json("claims.json") = parseJson(R"({"ZZZ":[1]})");
    fixture.json("ships.json") = parseJson(R"([{"lat":0,"lon":0}])");
    fixture.setText("notes.txt", "hello");
    fixture.json("extra.json") = Json::object();
    const test::FixtureRead read = readFixture(fixture, withoutSidecar());
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.world.sidecar,
              parseJson(R"({"od":{"orphan_claims":{"ZZZ":[1]},"ships":[{"lat":0,"lon":0,"owner":"","province":0}]}})"));
    EXPECT_TRUE(read.world.sidecar_blobs.empty());
}

// The messages of the diagnostics with this code, in Report order.
std::vector<std::string> messagesOf(const Report& report, const std::string& code) {
    std::vector<std::string> messages;
    for (const Diagnostic& d : report.diagnostics) {
        if (d.code == code) messages.push_back(d.message);
    }
    return messages;
}

// What a large map holds beside the model is gathered by name while it is
// read: one warning per member, however many provinces hold it, and every
// name counted (each province here also has a name of its own).
TEST(OdmapReader, WhatIsNotKeptIsNamedOncePerMemberOfALargeMap) {
    // Builds 100000 provinces, each with one unmapped member they all share and one unique to it.
    // Every resources, ports and armies entry also gets one unmapped member.
    constexpr int kProvinces = 100000;
    OdmapFixture fixture;
    Json provinces = Json::object();
    Json resources = Json::object();
    Json ports = Json::object();
    Json armies = Json::object();
    for (int id = 1; id <= kProvinces; ++id) {
        const std::string key = std::to_string(id);
        appendNewMember(provinces, key,
                        Json{{"id", id}, {"iso_a3", "AAA"}, {"tags", Json::array({"x"})}, {"u" + key, 1}});
        appendNewMember(resources, key, Json{{"coal", {{"a", 1.0}}}, {"fortification", 1}});
        appendNewMember(ports, key, Json{{"level", 1}, {"capacity", 5}});
        appendNewMember(armies, key, Json::array({Json{{"country_id", 1}, {"count", 9}, {"type", "tank"}}}));
    }
    fixture.json("provinces.json") = std::move(provinces);
    fixture.json("resources.json") = std::move(resources);
    fixture.json("ports.json") = std::move(ports);
    fixture.json("armies.json") = std::move(armies);
    const test::FixtureRead read = readFixture(fixture);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.world.provinces.size(), static_cast<std::size_t>(kProvinces));
    EXPECT_EQ(read.world.provinces.back().fortification, 1);
    // Worked count: 100000 unique u names plus tags make 100001 names, so five are listed and
    // 99996 are counted as more. tags, found in every province, leads. u1 to u4 follow in reading
    // order rather than text order, in which u10 would precede u2. Army members are counted in
    // units, and a single name takes the singular "it".
    EXPECT_EQ(messagesOf(read.report, "od.notkept"),
              (std::vector<std::string>{
                  "provinces.json: not kept: \"tags\" (in 100000 provinces), \"u1\" (in 1 province), \"u2\" (in 1 "
                  "province), \"u3\" (in 1 province), \"u4\" (in 1 province) and 99996 more; a map written from "
                  "this one leaves them out",
                  "resources.json: not kept: \"coal\" (in 100000 provinces); a map written from this one leaves it "
                  "out",
                  "ports.json: not kept: \"capacity\" (in 100000 provinces); a map written from this one leaves it "
                  "out",
                  "armies.json: not kept: \"type\" (in 100000 units); a map written from this one leaves it out"}));
    // Named after everything is read, before the read's own summary.
    EXPECT_EQ(read.report.diagnostics.back().code, "od.read");
}

// Members the writer writes again from the model are not named, nor the
// research and compass of a nation keyed "": only its relations are lost,
// since an empty key finds no nation there.
TEST(OdmapReader, MembersTheWriterRegeneratesAreNotNamed) {
    // The nation keyed "" lets the research and compass entries under "" match it. The resource,
    // port, research and compass values here are all left unnamed.
    OdmapFixture fixture;
    fixture.json("countries.json")["3"] = parseJson(R"({"iso_a3":""})");
    fixture.json("research.json") = parseJson(R"({"":["ind1"],"AAA":["ind2"]})");
    fixture.json("country_compass.json") = parseJson(R"({"":1,"BBB":[2]})");
    fixture.json("relations.json") = parseJson(R"({"":{"AAA":{"ally":true}},"AAA":{"BBB":{"ally":true}}})");
    fixture.json("resources.json") =
        parseJson(R"({"1":{"oil":{"a":1,"b":2},"gold":{},"industry":{"level":1,"x":2},"fortification":2}})");
    fixture.json("ports.json") = parseJson(R"({"1":{"level":1}})");
    const test::FixtureRead read = readFixture(fixture);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(messagesOf(read.report, "od.notkept"),
              (std::vector<std::string>{"relations.json: not kept: \"\" (an empty key names no nation); a map "
                                        "written from this one leaves it out"}));
}

// Given kFormatUnknown, loadWorld detects the archive and reads it the same way as when given
// kFormatOdmap.
TEST(OdmapReader, LoadDispatchDetectsAndReadsAnArchive) {
    test::TempDir dir;
    const std::string path = OdmapFixture().write(dir.file("map.odmap"));
    for (std::int32_t format : {kFormatUnknown, kFormatOdmap}) {
        World world;
        Report report;
        ASSERT_TRUE(loadWorld(path, format, ConvertSwitches(), world, report)) << format;
        EXPECT_EQ(world.provinces.size(), 3u);
        EXPECT_EQ(report.diagnostics.back().code, "od.read");
    }
}

}  // namespace
}  // namespace zelvarin

namespace zelvarin {
namespace {

// Countries that countries.json gives one key are all kept, each later one
// under a tag of its own that no country of the file has, named in a
// warning; a province that names the shared key belongs to the one its
// country_id names, when that id is the renamed country's alone.
TEST(OdmapReader, CountriesThatShareAKeyAreKeptApart) {
    // Worked renaming: three countries give iso_a3 FRA, so the first keeps it and the later two
    // get tags. FR2 is the iso_a3 of country 5, so they become FR3 and FR4.
    OdmapFixture fixture;
    fixture.json("countries.json") = parseJson(R"({
        "1": {"id": 1, "iso_a3": "FRA", "name": "France"},
        "2": {"id": 2, "iso_a3": "FRA", "name": "Free France"},
        "3": {"id": 3, "iso_a3": "FRA", "name": "Free France"},
        "FRE": {"id": 4, "name": "Frisia"},
        "5": {"id": 5, "iso_a3": "FR2", "name": "Other"}})");
    // Provinces 2 and 3 name FRA with country_id 2 and 3, the renamed countries' ids, so they move
    // to FR3 and FR4. Province 1's country_id 1 belongs to the first FRA, so it stays.
    fixture.json("provinces.json") = parseJson(R"({
        "1": {"id": 1, "iso_a3": "FRA", "country_id": 1},
        "2": {"id": 2, "iso_a3": "FRA", "country_id": 2},
        "3": {"id": 3, "iso_a3": "FRA", "country_id": 3},
        "4": {"id": 4, "iso_a3": "FRE", "country_id": 2}})");
    fixture.json("country_compass.json") = parseJson(R"({"FRA": {"x": 1}})");
    const test::FixtureRead read = readFixture(fixture, withoutSidecar());
    ASSERT_TRUE(read.ok) << read.error;

    std::vector<std::pair<std::string, std::string>> nations;
    for (const Nation& nation : read.world.nations) nations.emplace_back(nation.key, nation.name);
    // "FRE" and "FR2" are keys of the file: the tags pass over them.
    EXPECT_EQ(nations, (std::vector<std::pair<std::string, std::string>>{
                           {"FR2", "Other"}, {"FR3", "Free France"}, {"FR4", "Free France"}, {"FRA", "France"},
                           {"FRE", "Frisia"}}));
    std::vector<std::string> owners;
    for (const Province& province : read.world.provinces) owners.push_back(province.owner);
    // Province 4 names "FRE", the key of Frisia: its country_id does not move it.
    EXPECT_EQ(owners, (std::vector<std::string>{"FRA", "FR3", "FR4", "FRE"}));
    // The compass of "FRA" stays with the country of that key.
    EXPECT_TRUE(read.world.nations[3].extra["od"].contains("country_compass"));
    // In the sorted keys, index 1 is FR3, which gets nothing from the FRA compass entry.
    EXPECT_FALSE(read.world.nations[1].extra["od"].contains("country_compass"));

    // Each renamed country gets its own warning, and both come before the summary.
    EXPECT_EQ(diagnosticLines(read.report),
              (std::vector<std::string>{
                  "od.keycollision: two countries of countries.json are both \"FRA\"; the later, \"Free France\", "
                  "is read as \"FR3\", and owns the provinces whose country_id is its id",
                  "od.keycollision: two countries of countries.json are both \"FRA\"; the later, \"Free France\", "
                  "is read as \"FR4\", and owns the provinces whose country_id is its id",
                  "od.read: read 4 provinces and 5 nations from " + read.path}));
}

}  // namespace
}  // namespace zelvarin
