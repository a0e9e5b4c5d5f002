// Maps that once lost or corrupted something on a round trip, through the
// public header: each row is a map, the conversion it makes, and what must
// hold afterwards. For every row the round-trip check through the other
// format (and through the row's own conversion) passes, and the conversions
// warn only of what they did.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "raster/image.h"
#include "support/gd5_fixture.h"
#include "support/odmap_fixture.h"
#include "support/public_maps.h"
#include "support/temp_dir.h"
#include "zelvarin.h"

namespace {

using zelvarin::Bytes;
using zelvarin::Json;
using zelvarin::test::fileJson;
using zelvarin::test::Gd5Fixture;
using zelvarin::test::nationOf;
using zelvarin::test::OdmapFixture;
using zelvarin::test::ownerOf;
using zelvarin::test::provinceOf;
using zelvarin::test::TempDir;
using zelvarin::test::Trip;
using zelvarin::test::writeOdmap;

// Every owner names a nation the World holds.
void expectOwnersAreNations(const Json& world) {
    // Keys of every nation; a province's owner is matched against these keys, not against nation
    // names.
    std::set<std::string> keys;
    for (const Json& nation : world["nations"]) keys.insert(nation["key"].get<std::string>());
    for (const Json& province : world["provinces"]) {
        const std::string owner = province["owner"];
        // An empty owner means unowned and is not looked up.
        if (!owner.empty()) {
            // Exactly one nation must carry the owner's key; the province id and owner are printed
            // on failure.
            EXPECT_EQ(keys.count(owner), 1u) << "province " << province["id"] << " owner " << owner;
        }
    }
}

using Case = zelvarin::test::TripRow;

// GD5 maps start from the fixture, widened to 8 x 4 with most of it
// unpainted water, so that a GD5 write invents sea provinces and the Ocean
// nation: Alpha (1, Germany), Beta (2, France) and the sea province 3.
Gd5Fixture wetGd5Map() {
    // Pixel value 0 is unpainted; the rows below are the 8 x 4 grid in row-major order.
    Gd5Fixture map;
    map.width = 8;
    map.height = 4;
    // Provinces 1 and 2 fill a 4 x 2 block at the top left, province 3 is the single pixel at (0,
    // 2), and every other pixel is 0.
    map.pixels = {1, 1, 2, 2, 0, 0, 0, 0,  //
                  1, 1, 2, 2, 0, 0, 0, 0,  //
                  3, 0, 0, 0, 0, 0, 0, 0,  //
                  0, 0, 0, 0, 0, 0, 0, 0};
    return map;
}

const std::vector<Case>& cases() {
    // Each row gives a name, the source format, a maker, the format to convert to, a list of
    // warning codes, and a holds check; runTripRow does the rest.
    static const std::vector<Case> table = {
        {"two nations share a display name", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 // Both nations get the display name "Same".
                 map.json("countries.json")["1"]["name"] = "Same";
                 map.json("countries.json")["2"]["name"] = "Same";
             });
         },
         ZV_FORMAT_GD5, {"gd5.namecollision", "gd5.research"},
         [](const Trip& trip) {
             const Json nationData = fileJson(zelvarin::joinPath(trip.there, "meta.json"))["nation_data"];
             // GD5 keys nation_data by name, so the second nation is written as "Same (2)".
             EXPECT_TRUE(nationData.contains("Same"));
             EXPECT_TRUE(nationData.contains("Same (2)"));
             // Keys AAA and BBB keep the nations apart in both worlds, each still named "Same",
             // and the provinces keep their owners.
             for (const Json* world : {&trip.thereWorld, &trip.backWorld}) {
                 ASSERT_EQ((*world)["nations"].size(), 2u);
                 EXPECT_EQ(nationOf(*world, "AAA").value("name", "?"), "Same");
                 EXPECT_EQ(nationOf(*world, "BBB").value("name", "?"), "Same");
                 EXPECT_EQ(ownerOf(*world, 1), "AAA");
                 EXPECT_EQ(ownerOf(*world, 2), "BBB");
                 EXPECT_EQ(ownerOf(*world, 3), "AAA");
             }
         }},
        {"a nation without a name", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 Json& country = map.json("countries.json")["2"];
                 // The country gets key Q1X, its name is emptied, and its province is re-owned to
                 // match.
                 country["iso_a3"] = "Q1X";
                 country["name"] = "";
                 map.json("provinces.json")["2"]["iso_a3"] = "Q1X";
             });
         },
         ZV_FORMAT_GD5, {"gd5.research"},
         [](const Trip& trip) {
             // With no name to key it by, nation_data uses the key Q1X.
             EXPECT_TRUE(fileJson(zelvarin::joinPath(trip.there, "meta.json"))["nation_data"].contains("Q1X"));
             for (const Json* world : {&trip.thereWorld, &trip.backWorld}) {
                 ASSERT_EQ((*world)["nations"].size(), 2u);
                 EXPECT_EQ(nationOf(*world, "Q1X").value("name", "?"), "");
                 EXPECT_EQ(ownerOf(*world, 2), "Q1X");
             }
         }},
        {"an unowned sea province of a GD5 map with unpainted water", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             Gd5Fixture map = wetGd5Map();
             // Province 3 is the lone sea pixel; its owner is emptied.
             map.province(3)["owner"] = "";
             map.write(dir.file("source"));
             return dir.file("source");
         },
         ZV_FORMAT_GD5, {"gd5.research"},
         [](const Trip& trip) {
             // GD5 wants an owner: the invented one is "Ocean".
             const Json mapData = fileJson(zelvarin::joinPath(trip.there, "map_data.json"));
             EXPECT_EQ(mapData["(3, 0, 0)"]["owner"], "Ocean");
             // No world gains an Ocean nation or an extra province: two nations, three provinces,
             // province 3 unowned throughout.
             for (const Json* world : {&trip.sourceWorld, &trip.thereWorld, &trip.backWorld}) {
                 EXPECT_EQ((*world)["nations"].size(), 2u);
                 EXPECT_EQ((*world)["provinces"].size(), 3u);
                 EXPECT_EQ(ownerOf(*world, 3), "");
                 expectOwnersAreNations(*world);
             }
         }},
        {"a nation keyed Ocean without a name", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 Json& country = map.json("countries.json")["2"];
                 // The nation takes the key "Ocean" with an empty name, colliding with the owner
                 // GD5 gives to unowned sea.
                 country["iso_a3"] = "Ocean";
                 country["name"] = "";
                 map.json("provinces.json")["2"]["iso_a3"] = "Ocean";
             });
         },
         // "Ocean" is the owner of unowned sea in GD5: the nation takes another name there.
         ZV_FORMAT_GD5, {"gd5.namecollision", "gd5.research"},
         [](const Trip& trip) {
             for (const Json* world : {&trip.thereWorld, &trip.backWorld}) {
                 ASSERT_EQ((*world)["nations"].size(), 2u);
                 EXPECT_EQ(nationOf(*world, "Ocean").value("name", "?"), "");
                 EXPECT_EQ(ownerOf(*world, 2), "Ocean");
                 EXPECT_EQ((*world)["provinces"].size(), 3u);
             }
         }},
        {"a nation with an empty key beside an unowned province", ZV_FORMAT_ODMAP,
         [](const TempDir& dir) {
             return writeOdmap(dir, [](OdmapFixture& map) {
                 // A third country with an empty key, next to a province 3 stripped of both its
                 // iso_a3 and its country_id.
                 map.json("countries.json")["3"] = Json{
                     {"id", 3}, {"iso_a3", ""}, {"name", "Nowhere"}, {"color", "#778899"}, {"treasury", 0.0}};
                 Json& gamma = map.json("provinces.json")["3"];
                 gamma.erase("iso_a3");
                 gamma.erase("country_id");
             });
         },
         ZV_FORMAT_GD5, {"gd5.research"},
         [](const Trip& trip) {
             const Json mapData = fileJson(zelvarin::joinPath(trip.there, "map_data.json"));
             for (const auto& [key, province] : mapData.items()) {
                 const std::int64_t id = province["id"];
                 // Provinces 1 and 2 keep their nations, province 3 is written with owner
                 // "Unclaimed", and any other province (invented sea) gets "Ocean".
                 const char* owner = id == 1 ? "Aland" : id == 2 ? "Bland" : id == 3 ? "Unclaimed" : "Ocean";
                 EXPECT_EQ(province["owner"], owner) << key;
             }
             Bytes png;
             ASSERT_TRUE(zelvarin::readFileBytes(zelvarin::joinPath(trip.there, "political.png"), png));
             zelvarin::Image political;
             ASSERT_TRUE(zelvarin::decodePng(png, political));
             // RGBA byte offset of pixel (x 0, y 1) in a 4-pixel-wide image: 4 * (1 * 4 + 0) = 16.
             const std::size_t gamma = 4 * (1 * 4 + 0);  // pixel (0, 1), RGBA
             // That pixel of political.png must be 0xFF, 0x00, 0xFF in red, green and blue.
             EXPECT_EQ(political.pixels[gamma], 0xFF);
             EXPECT_EQ(political.pixels[gamma + 1], 0x00);
             EXPECT_EQ(political.pixels[gamma + 2], 0xFF);
             for (const Json* world : {&trip.thereWorld, &trip.backWorld}) {
                 // Province 3 stays unowned, and the empty-key nation is still one of the three
                 // nations.
                 EXPECT_EQ(ownerOf(*world, 3), "");
                 EXPECT_EQ((*world)["nations"].size(), 3u);
             }
         }},
        {"GD5 queues and orders", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             Gd5Fixture map;
             Json& alpha = map.province(1);
             // Queues and orders given on province 1 of an otherwise plain fixture map.
             alpha["building_queue"] = Json::parse(R"([{"building":"Factory","turns":3}])");
             alpha["unit_queue"] = Json::parse(R"([{"type":"Infantry","turns":2}])");
             alpha["orders"] = Json::parse(R"([{"type":"MOVE","path":[2]}])");
             map.write(dir.file("source"));
             return dir.file("source");
         },
         ZV_FORMAT_GD5, {"gd5.research"},
         [](const Trip& trip) {
             // GD5 map_data keys provinces by the text "(1, 0, 0)".
             const Json source = fileJson(zelvarin::joinPath(trip.source, "map_data.json"))["(1, 0, 0)"];
             const Json written = fileJson(zelvarin::joinPath(trip.there, "map_data.json"))["(1, 0, 0)"];
             const Json history = fileJson(zelvarin::joinPath(trip.there, "meta.json"))["provinces"]["(1, 0, 0)"];
             for (const char* member : {"building_queue", "unit_queue", "orders"}) {
                 // The written map_data and the per-province history in meta.json both hold each
                 // member exactly as the source did.
                 EXPECT_EQ(written[member], source[member]) << member;
                 EXPECT_EQ(history[member], source[member]) << member;
             }
             // Read back into the World, the orders sit under the province's extra gd5 data.
             EXPECT_EQ(provinceOf(trip.backWorld, 1)["extra"]["gd5"]["orders"], source["orders"]);
         }},
        {"research levels beyond 2^63", ZV_FORMAT_GD5,
         [](const TempDir& dir) {
             // GD5's tech tree lies in the installation the map sits in.
             EXPECT_TRUE(zelvarin::writeFileText(dir.file("inst/data/json/research_template.json"),
                                                 R"({"factory":{"max_lvl":1e20}})"));
             Gd5Fixture map;
             // 1e19 is past 2^63 (about 9.22e18) and max_lvl is 1e20, so the level is one tenth of
             // the maximum.
             map.nation("Germany")["research"] = Json::parse(R"({"factory":1e19})");
             map.write(dir.file("inst/map"));
             return dir.file("inst/map");
         },
         ZV_FORMAT_ODMAP, {"gd5.research"},
         [](const Trip& trip) {
             // A tenth of the way: the first industry node, not all ten.
             EXPECT_EQ(nationOf(trip.thereWorld, "DEU")["extra"]["od"]["research"], Json::array({"ind1"}));
             // The back world keeps the research level itself, 1e19, under extra gd5.
             EXPECT_EQ(nationOf(trip.backWorld, "DEU")["extra"]["gd5"]["research"]["factory"], 1e19);
         }},
    };
    return table;
}

class RoundTripCases : public ::testing::TestWithParam<Case> {};

// runTripRow runs the whole row: the trip, the round-trip checks and the warning comparison named
// at the top of the file.
TEST_P(RoundTripCases, ComeBackWhole) { zelvarin::test::runTripRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Maps, RoundTripCases, ::testing::ValuesIn(cases()), zelvarin::test::rowName<Case>);

// Linear scan over the report; true only when one entry matches both severity and code.
bool hasDiagnostic(zv_report* report, int severity, const std::string& code) {
    for (int i = 0; i < zv_report_count(report); ++i) {
        if (zv_report_severity(report, i) == severity && code == zv_report_code(report, i)) return true;
    }
    return false;
}

// A destination typed with a trailing "/", "." or ".." is the same map
// directory: the tech tree four levels above it is found.
TEST(RoundTripPaths, TechTreeIsFoundWhateverTheSpelling) {
    TempDir dir;
    // The tech tree is placed at inst/data/json, and each destination's map directory is
    // inst/a/b/c/map.
    ASSERT_TRUE(zelvarin::writeFileText(dir.file("inst/data/json/research_template.json"),
                                        R"({"factory":{"max_lvl":10,"years":[1900]}})"));
    const std::string source = OdmapFixture().write(dir.file("source.odmap"));
    // Four spellings of one directory: plain, trailing "/", through "z/..", and with "." segments.
    for (const std::string dest : {"inst/a/b/c/map", "inst/a/b/c/map/", "inst/a/b/c/z/../map", "inst/a/b/c/./map/."}) {
        zv_report* report = nullptr;
        // zv_convert returns 0 on success; on failure the destination and the last error are
        // printed.
        ASSERT_EQ(zv_convert(source.c_str(), dir.file(dest).c_str(), ZV_FORMAT_GD5, nullptr, &report), 0)
            << dest << ": " << zv_last_error();
        // gd5.research arriving as info rather than as a warning is what shows the tech tree was
        // found.
        EXPECT_FALSE(hasDiagnostic(report, ZV_SEVERITY_WARNING, "gd5.research")) << dest;
        EXPECT_TRUE(hasDiagnostic(report, ZV_SEVERITY_INFO, "gd5.research")) << dest;
        // Each report is freed before the next spelling.
        zv_report_free(report);
    }
    // The "z/.." spelling must not leave a directory z behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("inst/a/b/c/z")));
    EXPECT_EQ(zv_detect(dir.file("inst/a/b/c/map").c_str()), ZV_FORMAT_GD5);

    // The map read through a spelling with a trailing separator, whose
    // round trip also searches for the tech tree above it.
    const std::string typed = dir.file("inst/a/b/c/map/");
    // Only a trailing separator is added here; the check is expected to answer 1.
    EXPECT_EQ(zv_roundtrip_check(typed.c_str(), ZV_FORMAT_ODMAP, nullptr, nullptr), 1) << zv_last_error();
}

// A linked destination is refused however it is typed.
TEST(RoundTripPaths, LinkedDestinationIsRefusedWithATrailingSeparator) {
    TempDir dir;
    const std::string source = OdmapFixture().write(dir.file("source.odmap"));
    std::filesystem::create_directory(dir.file("elsewhere"));
    // link is a directory symlink pointing to elsewhere.
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), dir.file("link"));
    for (const std::string dest : {"link", "link/", "link/."}) {
        // zv_convert returns 1 for every spelling of the link.
        EXPECT_EQ(zv_convert(source.c_str(), dir.file(dest).c_str(), ZV_FORMAT_GD5, nullptr, nullptr), 1) << dest;
        // The error names the link without the trailing "/" or "/." it was typed with.
        EXPECT_EQ(std::string(zv_last_error()), dir.file("link") + " is a symbolic link; a GD5 map is not written through one");
    }
    // Nothing was written through the link into the directory it points to.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("elsewhere")));
}

}  // namespace
