/*
 * Tests for turning a World into an .odmap archive. buildOdmapArchive builds the member list in
 * memory and records diagnostics in a Report. writeOdmap writes that list to disk through a
 * ".zelvarin-tmp" file and adds an "od.write" diagnostic, and writeWorld reaches it through the
 * format dispatch. Small helpers build nations and provinces and read members back as names, text
 * or JSON. The tests check member order and content, how country ids are assigned, gap filling in
 * the raster, warnings and strict mode, failures that leave the destination as it was, and that
 * the World given to the writer is left unchanged.
 */
#include "odmap/odmap_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/dispatch.h"
#include "core/files.h"
#include "core/interchange.h"
#include "core/json_parse.h"
#include "core/text.h"
#include "raster/color_coding.h"
#include "raster/image.h"
#include "sidecar/sidecar_document.h"
#include "support/temp_dir.h"
#include "support/sanitized_build.h"

namespace zelvarin {
namespace {

ConvertSwitches withoutSidecar() {
    ConvertSwitches switches;
    switches.sidecar = 0;
    return switches;
}

std::vector<std::string> memberNames(const Archive& archive) {
    std::vector<std::string> names;
    // Directory entries get a " [dir]" suffix, so a comparison with plain names fails if a member
    // comes out as a directory.
    for (const ZipEntry& entry : archive) names.push_back(entry.name + (entry.is_dir ? " [dir]" : ""));
    return names;
}

std::string memberText(const Archive& archive, const std::string& name) {
    const ZipEntry* entry = findArchiveEntry(archive, name);
    // A missing member is recorded as a failure but yields an empty string, so the calling test
    // goes on without dereferencing null.
    EXPECT_NE(entry, nullptr) << name;
    return entry == nullptr ? std::string() : bytesToString(entry->bytes);
}

Json memberJson(const Archive& archive, const std::string& name) { return parseJson(memberText(archive, name)); }

// Each diagnostic becomes "code: message", in the order the report holds them, so tests compare
// both the wording and the sequence.
std::vector<std::string> diagnosticLines(const Report& report) {
    std::vector<std::string> lines;
    for (const Diagnostic& d : report.diagnostics) lines.push_back(d.code + ": " + d.message);
    return lines;
}

// The default treasury of 100 gives every nation a treasury, which keeps the od.treasury warning
// out of tests that write to disk.
Nation nation(const std::string& key, double treasury = 100) {
    Nation n;
    n.key = key;
    n.name = key + " land";
    n.treasury = treasury;
    return n;
}

// Names follow the id, so province(-5) is named "P-5", which the provinces.json expectations rely
// on.
Province province(std::int64_t id, const std::string& owner = "") {
    Province p;
    p.id = id;
    p.name = "P" + std::to_string(id);
    p.owner = owner;
    return p;
}

// The report is dropped, so tests that check diagnostics call buildOdmapArchive themselves.
Archive build(const World& world, const ConvertSwitches& switches = withoutSidecar()) {
    Report report;
    return buildOdmapArchive(world, switches, report);
}

// These members come in this order for every world, even an empty one: the two PNGs, then
// metadata.json, then the JSON members. Extra members such as flags, scripts and kept files are
// placed around this block.
const std::vector<std::string> kAlwaysWritten = {
    "provinces.png",  "land_sea.png",   "metadata.json",          "provinces.json",       "countries.json",
    "population.json", "resources.json", "ports.json",             "armies.json",          "ships.json",
    "relations.json", "claims.json",    "political_compass.json", "country_compass.json", "minorities.json",
};

TEST(OdmapWriter, EmptyWorldGivesTheAlwaysWrittenMembers) {
    const World world;
    const Archive archive = build(world);
    EXPECT_EQ(memberNames(archive), kAlwaysWritten);
    // With no raster, both images are members holding zero bytes rather than being left out.
    EXPECT_TRUE(findArchiveEntry(archive, "provinces.png")->bytes.empty());
    EXPECT_TRUE(findArchiveEntry(archive, "land_sea.png")->bytes.empty());
    // An empty world still gets a full metadata object with the default date January 1 AD and
    // has_scripts false.
    EXPECT_EQ(memberText(archive, "metadata.json"),
              R"({"name":"","description":"","author":"","map_date":"January 1 AD","license":"","has_scripts":false})");
    EXPECT_EQ(memberText(archive, "ships.json"), "[]");
    // The loop starts at index 3 to skip provinces.png, land_sea.png and metadata.json. Of the
    // rest, only ships.json is an array, and every other member is an empty object.
    for (std::size_t i = 3; i < kAlwaysWritten.size(); ++i) {
        const std::string& name = kAlwaysWritten[i];
        if (name != "ships.json") {
            EXPECT_EQ(memberText(archive, name), "{}") << name;
        }
    }

    // The default switches turn the sidecar on, and its member is appended after all others.
    std::vector<std::string> withSidecar = kAlwaysWritten;
    withSidecar.push_back("zelvarin/sidecar.json");
    EXPECT_EQ(memberNames(build(world, ConvertSwitches())), withSidecar);
}

TEST(OdmapWriter, EmptyWorldIsWrittenToDisk) {
    test::TempDir dir;
    const std::string path = dir.file("empty.odmap");
    Report report;
    // writeOdmap reports failure through its return value and lastError(), which is streamed here
    // so a failing run shows the reason.
    ASSERT_TRUE(writeOdmap(path, World(), ConvertSwitches(), report)) << lastError();
    EXPECT_EQ(diagnosticLines(report), std::vector<std::string>{"od.write: wrote 0 provinces to " + path});
    Archive back;
    std::string error;
    ASSERT_TRUE(readZipArchive(path, back, error)) << error;
    std::vector<std::string> expected = kAlwaysWritten;
    expected.push_back("zelvarin/sidecar.json");
    EXPECT_EQ(memberNames(back), expected);
    // A successful write leaves no temporary file beside the destination.
    EXPECT_FALSE(pathExists(path + ".zelvarin-tmp"));
}

TEST(OdmapWriter, WriteDispatchRoutesFormatOneHere) {
    test::TempDir dir;
    const std::string path = dir.file("dispatched.odmap");
    World world;
    // A single default-constructed province is enough for the count in the od.write message to
    // read 1.
    world.provinces = {Province()};
    Report report;
    ASSERT_TRUE(writeWorld(world, path, kFormatOdmap, ConvertSwitches(), report)) << lastError();
    // The dispatch leaves the writer's own od.write message as the last diagnostic, and the
    // written file is detected as an .odmap again.
    EXPECT_EQ(report.diagnostics.back().message, "wrote 1 provinces to " + path);
    EXPECT_EQ(detectFormat(path), kFormatOdmap);
}

TEST(OdmapWriter, CountryIdsKeepCarriedNumbersAndFillTheSmallestFree) {
    World world;
    world.nations = {nation("AAA"), nation("BBB"), nation("CCC"), nation("DDD")};
    // BBB and CCC both carry id 1. Only the first to claim it keeps it as its key.
    world.nations[1].extra["od"] = parseJson(R"({"id":1})");
    world.nations[2].extra["od"] = parseJson(R"({"id":1})");
    world.provinces = {province(1, "CCC"), province(2, "BBB"), province(3, "nobody")};
    const Archive archive = build(world);

    const Json countries = memberJson(archive, "countries.json");
    std::vector<std::string> keys;
    for (auto it = countries.begin(); it != countries.end(); ++it) keys.push_back(it.key());
    // Keys follow nation order. BBB keeps its carried 1. AAA has none and takes the smallest free
    // number, 2. CCC's 1 is already taken, so it gets 3, and DDD gets 4.
    EXPECT_EQ(keys, (std::vector<std::string>{"2", "1", "3", "4"}));
    EXPECT_EQ(countries["2"]["iso_a3"], "AAA");
    // The carried id is copied over the assigned number.
    EXPECT_EQ(countries["3"]["iso_a3"], "CCC");
    EXPECT_EQ(countries["3"]["id"], 1);
    const Json provinces = memberJson(archive, "provinces.json");
    // A province's country_id is its owner's key (3 for CCC), not the id copied into the country
    // object. An owner that matches no nation gives 0.
    EXPECT_EQ(provinces["1"]["country_id"], 3);
    EXPECT_EQ(provinces["2"]["country_id"], 1);
    EXPECT_EQ(provinces["3"]["country_id"], 0);
}

TEST(OdmapWriter, CarriedIdsOfEveryIntegerKindCount) {
    World world;
    world.nations = {nation("AAA"), nation("BBB"), nation("CCC"), nation("DDD"), nation("EEE")};
    world.nations[0].extra["od"] = parseJson(R"({"id":0})");
    world.nations[1].extra["od"] = parseJson(R"({"id":-3})");
    world.nations[2].extra["od"] = parseJson(R"({"id":2.0})");  // a float is no carried id
    // This is the largest unsigned 64-bit value. It shows up as key -1, the same 64 bits read as a
    // signed integer.
    world.nations[3].extra["od"] = parseJson(R"({"id":18446744073709551615})");
    // Here "od" is an array rather than an object, so it carries no id.
    world.nations[4].extra = parseJson(R"({"od":[1]})");
    const Json countries = memberJson(build(world), "countries.json");
    std::vector<std::string> keys;
    for (auto it = countries.begin(); it != countries.end(); ++it) keys.push_back(it.key());
    // Integers 0 and -3 are kept as they are. CCC (float) and EEE (array) get the smallest free
    // numbers, 1 and 2, in nation order.
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "-3", "1", "-1", "2"}));
}

TEST(OdmapWriter, CountriesCarryFlagsAndTheirKeptMembers) {
    World world;
    world.nations = {nation("AAA"), nation("BBB"), nation("CCC"), nation("DDD")};
    world.nations[0].color = 0x112233;
    world.nations[0].flag_bytes = {1, 2, 3};
    world.nations[1].flag = "flags/b.png";
    world.nations[2].flag = "flags/c.png";
    world.nations[2].flag_bytes = {9};
    // Blob key "od/flags/c.png" becomes member "flags/c.png": the "od/" prefix is removed when a
    // blob is turned back into a member.
    world.sidecar_blobs["od/flags/c.png"] = {7, 7};
    world.nations[3].extra["od"] =
        parseJson(R"({"id":9,"flag_censored":{"image":"x.png"},"custom":[1],"country_compass":{"e":1},)"
                  R"("starting_policies":{"p":2}})");
    const Archive archive = build(world);

    const Json countries = memberJson(archive, "countries.json");
    // A nation with flag bytes but no path gets the path "flags/<iso>.png", used for both
    // flag_actual and flag_censored. Colour is written as #rrggbb and treasury as a float.
    EXPECT_EQ(countries["1"].dump(),
              R"({"id":1,"iso_a3":"AAA","name":"AAA land","color":"#112233",)"
              R"("flag_actual":{"image":"flags/AAA.png"},"flag_censored":{"image":"flags/AAA.png"},"treasury":100.0})");
    EXPECT_EQ(countries["2"]["flag_censored"], parseJson(R"({"image":"flags/b.png"})"));
    // Carried od members that are not moved elsewhere (flag_censored, custom) follow the written
    // fields. The carried id becomes the key, and without flag bytes or a path no flag_actual
    // appears.
    EXPECT_EQ(countries["9"].dump(),
              R"({"id":9,"iso_a3":"DDD","name":"DDD land","color":"#000000","treasury":100.0,)"
              R"("flag_censored":{"image":"x.png"},"custom":[1]})");
    // country_compass and starting_policies are taken out of the country object and written to
    // their own files, keyed by iso code.
    EXPECT_EQ(memberText(archive, "country_compass.json"), R"({"DDD":{"e":1}})");
    // starting_policies.json is not in kAlwaysWritten. It appears only because a nation carries
    // policies, and it is wrapped in a "starting_policies" object.
    EXPECT_EQ(memberText(archive, "starting_policies.json"), R"({"starting_policies":{"DDD":{"p":2}}})");

    // Flag members come first; a flag path without bytes gives no member; a
    // flag kept as a blob comes back from the blob after the JSON members.
    std::vector<std::string> expected = {"flags/AAA.png"};
    // The expected order here is: flags written from nation bytes, then the fixed block, then
    // starting policies, then members rebuilt from blobs.
    expected.insert(expected.end(), kAlwaysWritten.begin(), kAlwaysWritten.end());
    expected.push_back("starting_policies.json");
    expected.push_back("flags/c.png");
    EXPECT_EQ(memberNames(archive), expected);
    EXPECT_EQ(findArchiveEntry(archive, "flags/AAA.png")->bytes, (Bytes{1, 2, 3}));
    EXPECT_EQ(findArchiveEntry(archive, "flags/c.png")->bytes, (Bytes{7, 7}));
}

TEST(OdmapWriter, TwoNationsOfOneFlagPathShareTheMember) {
    World world;
    world.nations = {nation("AAA"), nation("BBB")};
    world.nations[0].flag = "flags/shared.png";
    world.nations[0].flag_bytes = {1};
    world.nations[1].flag = "flags/shared.png";
    world.nations[1].flag_bytes = {2};
    const Archive archive = build(world);
    // Nations that share a flag path share one member. It holds the bytes of the later nation
    // ({2}), and it is the only entry before provinces.png.
    EXPECT_EQ(archive.front().name, "flags/shared.png");
    EXPECT_EQ(archive.front().bytes, Bytes{2});
    EXPECT_EQ(archive[1].name, "provinces.png");
}

TEST(OdmapWriter, ProvinceMembers) {
    World world;
    world.nations = {nation("AAA")};
    Province negative = province(-5, "AAA");
    negative.population = 1234;
    negative.industry = 3;
    negative.fortification = 2;
    negative.port_level = 4;
    // "gold" is one of the five resources written, and its a and b values are copied as doubles.
    negative.resources["gold"] = ResourcePair{0.5, 2};
    negative.resources["coal"] = ResourcePair{9, 9};  // not an Open Doctrines resource
    negative.extra = parseJson(R"({"od_compass":{"x":1},"od_minorities":["m"],"garrison":[]})");
    // Id 2^24 + 1 is used to show that ids past 24 bits are still written in full as keys.
    Province wide = province((std::int64_t{1} << 24) + 1);
    wide.extra = parseJson(R"({"od_industry":"kept as it is"})");
    world.provinces = {negative, wide, province(1)};
    const Archive archive = build(world);

    // The colour is the id's low 24 bits: -5 gives #fffffb, and 2^24 + 1 gives #000001, the same
    // colour as province 1. A province with no owner gets country_id 0 and an empty iso_a3.
    EXPECT_EQ(memberText(archive, "provinces.json"),
              R"({"-5":{"id":-5,"name":"P-5","country_id":1,"iso_a3":"AAA","color":"#fffffb"},)"
              R"("16777217":{"id":16777217,"name":"P16777217","country_id":0,"iso_a3":"","color":"#000001"},)"
              R"("1":{"id":1,"name":"P1","country_id":0,"iso_a3":"","color":"#000001"}})");
    EXPECT_EQ(memberText(archive, "population.json"), R"({"-5":1234,"16777217":0,"1":0})");
    const Json resources = memberJson(archive, "resources.json");
    // All five resources are listed, with zeros where the province has none, and coal is dropped.
    // The industry object is built from the industry level with fixed defaults, and fortification
    // appears at the top level.
    EXPECT_EQ(resources["-5"].dump(),
              R"({"oil":{"a":0.0,"b":0.0},"gold":{"a":0.5,"b":2.0},"rubber":{"a":0.0,"b":0.0},)"
              R"("gemstones":{"a":0.0,"b":0.0},"metal":{"a":0.0,"b":0.0},)"
              R"("industry":{"level":3,"income":0.0,"specialization":"","resourceIncome":0.0,"popIncome":0.0,)"
              R"("popModifier":1.0,"fortification":0},"fortification":2})");
    // A carried od_industry value replaces the built industry object whatever its type, here a
    // string.
    EXPECT_EQ(resources["16777217"]["industry"], "kept as it is");
    // Only provinces with a port level get a ports entry. od_compass and od_minorities carried in
    // extra are written to their own members.
    EXPECT_EQ(memberText(archive, "ports.json"), R"({"-5":{"level":4}})");
    EXPECT_EQ(memberText(archive, "political_compass.json"), R"({"-5":{"x":1}})");
    EXPECT_EQ(memberText(archive, "minorities.json"), R"({"-5":["m"]})");
    EXPECT_EQ(memberText(archive, "armies.json"), "{}");  // an empty garrison gives no entry
}

TEST(OdmapWriter, GarrisonEntriesBecomeArmies) {
    struct Case {
        const char* entry;
        const char* army;
    };
    // Each case pairs a garrison entry with the army expected for province 7. A count present and
    // above zero is used as an integer (2.9 gives 2). A count of 0 or a missing count makes health
    // times 1000 the count, so 0.75 gives 750.
    const Case cases[] = {
        {R"({"owner":"AAA","health":0.75})", R"({"country_id":1,"count":750})"},
        {R"({"count":3,"health":0.75})", R"({"country_id":0,"count":3})"},
        {R"({"owner":"AAA","count":0,"health":0.5})", R"({"country_id":1,"count":500})"},
        {R"({"owner":"AAA","count":0,"health":0.0005})", R"({"country_id":1,"count":1})"},
        {R"({"owner":"ZZZ","count":2})", R"({"country_id":0,"count":2})"},
        {R"({"owner":"AAA","count":2.9})", R"({"country_id":1,"count":2})"},
        {R"({"owner":"AAA"})", R"({"country_id":1,"count":0})"},
        {R"({"owner":"AAA","health":1e300})", R"({"country_id":1,"count":9223372036854775807})"},
        // 1000 times this health is 2^63 exactly, the first count past the range.
        {R"({"owner":"AAA","health":9223372036854776})", R"({"country_id":1,"count":9223372036854775807})"},
    };
    // Each case uses a fresh world with nation AAA and province 7, so country_id 1 means AAA and 0
    // means no matching owner.
    for (const Case& c : cases) {
        World world;
        world.nations = {nation("AAA")};
        world.provinces = {province(7)};
        // The entry sits in extra["garrison"] as a one-element array, so armies.json holds one
        // army under key "7".
        world.provinces[0].extra["garrison"] = Json::array({parseJson(c.entry)});
        EXPECT_EQ(memberText(build(world), "armies.json"), std::string(R"({"7":[)") + c.army + "]}") << c.entry;
    }
}

TEST(OdmapWriter, RelationsHoldOnlySetFlags) {
    World world;
    world.nations = {nation("AAA"), nation("DDD")};
    RelationFlags allyAtWar;
    allyAtWar.ally = true;
    allyAtWar.at_war = true;
    RelationFlags truce;
    truce.truce = true;
    truce.non_aggression = true;
    truce.guarantee = true;
    // Keys "b" and "B" differ only in case, and the output lists "B" first.
    world.nations[0].relations["b"] = truce;
    world.nations[0].relations["B"] = allyAtWar;
    world.nations[0].relations["CCC"] = RelationFlags();
    world.nations[1].relations["AAA"] = RelationFlags();
    // Only flags set to true are written, under camelCase names, in a fixed order that does not
    // depend on the order they were set. Relations with no flag set are dropped, and DDD, left
    // with none, does not appear.
    EXPECT_EQ(memberText(build(world), "relations.json"),
              R"({"AAA":{"B":{"ally":true,"atWar":true},"b":{"nonAggression":true,"guarantee":true,"truce":true}}})");
}

TEST(OdmapWriter, ClaimsOfNationsThenOrphans) {
    World world;
    world.nations = {nation("AAA"), nation("BBB")};
    world.nations[0].claims = {3, 1};
    // Orphan claims come from sidecar od.orphan_claims. An entry for a key that is also a nation
    // ("AAA":[9]) is left out, so the nation's own claims win.
    world.sidecar = parseJson(R"({"od":{"orphan_claims":{"ZZZ":[5],"AAA":[9],"YYY":"copied as it is"}}})");
    // Nation claims keep their given order (3, 1). Orphan entries follow in their carried order,
    // and values that are not arrays are copied as they are.
    EXPECT_EQ(memberText(build(world), "claims.json"), R"({"AAA":[3,1],"ZZZ":[5],"YYY":"copied as it is"})");
}

TEST(OdmapWriter, ShipsLoseWhatTheReaderAdded) {
    World world;
    world.nations = {nation("BBB"), nation("AAA")};
    // Ships come only from sidecar od.ships, and owner and province are removed from each one.
    world.sidecar = parseJson(R"({"od":{"ships":[)"
                              R"({"name":"x","owner":"AAA","province":5,"country_id":9},)"
                              R"({"name":"y","owner":"QQQ","province":5,"country_id":9},)"
                              R"({"owner":"BBB","name":"z"}]}})");
    // Where the owner is a nation, country_id is its position in the nation list: AAA is second,
    // so 2, and BBB first, so 1. An unknown owner (QQQ) keeps the carried 9.
    EXPECT_EQ(memberText(build(world), "ships.json"),
              R"([{"name":"x","country_id":2},{"name":"y","country_id":9},{"name":"z","country_id":1}])");
}

TEST(OdmapWriter, ResearchDerivedFromGd5OrCarried) {
    World world;
    world.sidecar = parseJson(R"({"gd5":{"tech_tree":{"factory":{"max_lvl":10}}}})");
    world.nations = {nation("AAA"), nation("BBB"), nation("CCC"), nation("DDD")};
    // With the tech tree's factory max_lvl of 10, a factory level of 5 becomes the five entries
    // ind1 to ind5.
    world.nations[0].extra["gd5"] = parseJson(R"({"research":{"factory":5}})");
    // A carried od.research, even an empty one, takes the place of anything derived from gd5
    // research.
    world.nations[1].extra = parseJson(R"({"gd5":{"research":{"factory":5}},"od":{"research":[]}})");
    world.nations[2].extra = parseJson(R"({"od":{"research":["navy1"]}})");
    world.nations[3].extra["gd5"] = parseJson(R"({"research":{"factory":0}})");  // nothing translates
    Report report;
    const Archive archive = buildOdmapArchive(world, withoutSidecar(), report);
    // DDD gets no entry because its levels translate to nothing. BBB and CCC keep their carried
    // lists.
    EXPECT_EQ(memberText(archive, "research.json"),
              R"({"AAA":["ind1","ind2","ind3","ind4","ind5"],"BBB":[],"CCC":["navy1"]})");
    // The od.research message counts the three nations written. With the sidecar off, two
    // od.uncarried warnings follow: one for research levels and one for GD5's own files.
    EXPECT_EQ(diagnosticLines(report),
              (std::vector<std::string>{
                  "od.research: wrote research.json for 3 nation(s). Open Doctrines does not read this file yet -- "
                  "see docs/research.md for the fifteen lines in Game_Loading that would make it take effect.",
                  // Without the sidecar the levels that unlock nothing are gone, and so is the tree.
                  "od.uncarried: an .odmap has no place for GD5 research levels (1 nation), and with the sidecar "
                  "switch off this is lost",
                  "od.uncarried: an .odmap has no place for GD5's own files (the rest of meta.json, history.json, the "
                  "tech tree, terrain.png), and with the sidecar switch off this is lost"}));
}

TEST(OdmapWriter, NoResearchWithoutATechTree) {
    World world;
    world.nations = {nation("AAA")};
    world.nations[0].extra["gd5"] = parseJson(R"({"research":{"factory":5,"militia":1}})");
    Report report;
    const Archive archive = buildOdmapArchive(world, withoutSidecar(), report);
    // With no gd5.tech_tree in the sidecar, no research.json is written at all, and the levels
    // count as uncarried.
    EXPECT_EQ(findArchiveEntry(archive, "research.json"), nullptr);
    // The warning about GD5's own files is absent here, where world.sidecar has no gd5 member.
    EXPECT_EQ(diagnosticLines(report),
              (std::vector<std::string>{"od.uncarried: an .odmap has no place for GD5 research levels (1 nation), and "
                                        "with the sidecar switch off this is lost"}));
}

TEST(OdmapWriter, MetadataScriptsAndKeptMembers) {
    World world;
    world.name = "Map";
    world.description = "Über";
    world.author = "me";
    world.license = "CC0";
    world.date.year = 44;
    world.date.month = 3;
    world.date.ad = false;
    // Two scripts share the name main.txt. Only one member results, holding the later text
    // "second", in the place of the first.
    world.scripts = {Script{"main.txt", "first", true}, Script{"other.txt", "x", false},
                     Script{"main.txt", "second", false}};
    // Kept files come from sidecar od.files. metadata.json and scripts/other.txt are skipped
    // because the writer makes those itself.
    world.sidecar = parseJson(R"({"od":{"files":{"extra.json":{"a":[1, 2]},"metadata.json":{"old":true},)"
                              R"("starting_policies.json":{"kept":1},"scripts/other.txt":{}}}})");
    // Blobs under "od/" come back as members with the prefix removed. od/scripts/main.txt is
    // skipped because the script is written, and the gaps/ blob is not an od member.
    world.sidecar_blobs["od/notes.txt"] = {'h', 'i'};
    world.sidecar_blobs["od/scripts/main.txt"] = {'?'};
    world.sidecar_blobs["gaps/id_gaps.png"] = {1};
    const Archive archive = build(world);

    // The date is written as month name, year and AD or BC, so year 44, month 3, not AD gives
    // "March 44 BC". has_scripts is true because scripts exist, and non-ASCII text is written
    // unescaped.
    EXPECT_EQ(memberText(archive, "metadata.json"),
              R"({"name":"Map","description":"Über","author":"me","map_date":"March 44 BC","license":"CC0",)"
              R"("has_scripts":true})");
    std::vector<std::string> expected = kAlwaysWritten;
    expected.insert(expected.end(),
                    {"scripts/main.txt", "scripts/other.txt", "extra.json", "starting_policies.json", "notes.txt"});
    // Scripts come right after the fixed block, then kept files, then members rebuilt from blobs.
    EXPECT_EQ(memberNames(archive), expected);
    EXPECT_EQ(memberText(archive, "scripts/main.txt"), "second");
    EXPECT_EQ(memberText(archive, "scripts/other.txt"), "x");
    EXPECT_EQ(memberText(archive, "extra.json"), R"({"a":[1,2]})");
    // The source's own starting policies come back when the writer has none.
    EXPECT_EQ(memberText(archive, "starting_policies.json"), R"({"kept":1})");
    EXPECT_EQ(memberText(archive, "notes.txt"), "hi");
}

// map_date holds a month name and a year other than 0: a GD5 year 0 or
// thirteenth month is written as the text it gives, and warned of.
TEST(OdmapWriter, DateMapDateCannotHoldIsWarnedOf) {
    struct Case {
        MapDate date;
        bool sidecar;
        const char* text;
        std::vector<std::string> diagnostics;
    };
    // Each case gives a MapDate, the sidecar switch, the expected map_date text and the expected
    // diagnostics. The warning wording changes with the switch: the sidecar carries the date back,
    // or the date is lost.
    const Case cases[] = {
        {{1936, 3, 1, 0, true}, true, "March 1936 AD", {}},
        {{0, 3, 1, 0, true}, true, "March 0 AD",
         {"od.date: the map date (year 0, month 3) cannot be written as an Open Doctrines map_date; metadata.json "
          "says \"March 0 AD\", which does not read as a date, and the sidecar carries the date back"}},
        {{1936, 13, 1, 0, false}, false, "January 1936 BC",
         {"od.date: the map date (year 1936, month 13) cannot be written as an Open Doctrines map_date; "
          "metadata.json says \"January 1936 BC\", and with the sidecar switch off the date is lost"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        World world;
        world.date = c.date;
        ConvertSwitches switches;
        // The switch is set explicitly because the default ConvertSwitches turns the sidecar on.
        switches.sidecar = c.sidecar ? 1 : 0;
        Report report;
        const Archive archive = buildOdmapArchive(world, switches, report);
        EXPECT_EQ(memberJson(archive, "metadata.json")["map_date"], c.text);
        EXPECT_EQ(diagnosticLines(report), c.diagnostics);
    }
}

TEST(OdmapWriter, WritersStartingPoliciesWinOverTheKeptOnes) {
    World world;
    world.nations = {nation("AAA")};
    world.nations[0].extra["od"] = parseJson(R"({"starting_policies":["p"]})");
    world.sidecar = parseJson(R"({"od":{"files":{"starting_policies.json":{"kept":1}}}})");
    // Policies carried by nations replace a kept starting_policies.json entirely, not merged with
    // it.
    EXPECT_EQ(memberText(build(world), "starting_policies.json"), R"({"starting_policies":{"AAA":["p"]}})");
}

// A 10 x 11 raster: the top row painted, the ten rows below it unpainted.
World worldWithGaps(int seaPixels) {
    // Pixel values are province ids, and 0 is unpainted. Province 1 is the sea and province 2 is
    // land.
    World world;
    world.raster.width = 10;
    world.raster.height = 11;
    world.raster.pixels.assign(110, 0);
    // The first seaPixels cells of row 0 get id 1 and the rest id 2. With seaPixels 10 the whole
    // top row is sea.
    for (int x = 0; x < 10; ++x) world.raster.pixels[static_cast<std::size_t>(x)] = x < seaPixels ? 1 : 2;
    Province sea = province(1);
    sea.is_sea = true;
    world.provinces = {sea, province(2)};
    return world;
}

std::vector<std::uint32_t> decodedIds(const Archive& archive, const std::string& name) {
    Image image;
    EXPECT_TRUE(decodePng(findArchiveEntry(archive, name)->bytes, image)) << name;
    // The PNG's RGB colours are turned back into ids, so tests can compare against raw id arrays.
    return rasterFromRgbImage(image);
}

TEST(OdmapWriter, GapsAreFilledWhenTheWaterIsDividedIntoSeaProvinces) {
    const World world = worldWithGaps(10);
    Report report;
    // The default switches are used here so that the gap mask is carried in the sidecar.
    const Archive archive = buildOdmapArchive(world, ConvertSwitches(), report);
    EXPECT_EQ(diagnosticLines(report),
              std::vector<std::string>{"od.filled: filled 100 unpainted pixels from their nearest province, because "
                                       "Open Doctrines reads an unpainted pixel as open water"});
    // Rows up to eight steps away take the sea; the two farthest stay black.
    std::vector<std::uint32_t> expected(110, 1);
    for (std::size_t i = 90; i < 110; ++i) expected[i] = 0;
    EXPECT_EQ(decodedIds(archive, "provinces.png"), expected);
    Image landSea;
    ASSERT_TRUE(decodePng(findArchiveEntry(archive, "land_sea.png")->bytes, landSea));
    // Pixel 0 is sea, which land_sea.png marks with the value 40.
    EXPECT_EQ(landSea.pixels[0], 40);
    // The mask of what was filled travels in the sidecar.
    const ZipEntry* mask = findArchiveEntry(archive, "zelvarin/blobs/gaps/id_gaps.png");
    ASSERT_NE(mask, nullptr);
    Image maskImage;
    ASSERT_TRUE(decodePng(mask->bytes, maskImage));
    EXPECT_EQ(maskImage.width, 10);
    EXPECT_EQ(maskImage.height, 11);
    EXPECT_EQ(maskImage.pixels[0], 0);
    // Pixels are RGBA, so 4 * i is pixel i. The painted pixel 0 is 0 in the mask, and the gap
    // pixels at 10 and 109 are 255.
    EXPECT_EQ(maskImage.pixels[4 * 10], 255);
    EXPECT_EQ(maskImage.pixels[4 * 109], 255);

    // Without the sidecar the mask goes nowhere, though the filling is told.
    Report plain;
    // The filling does not depend on the sidecar: the same pixels come out, and the od.filled
    // diagnostic still comes first.
    const Archive withoutMask = buildOdmapArchive(world, withoutSidecar(), plain);
    ASSERT_FALSE(plain.diagnostics.empty());
    EXPECT_EQ(plain.diagnostics[0].code, "od.filled");
    // The rest name what an archive without the sidecar has no place for.
    for (std::size_t i = 1; i < plain.diagnostics.size(); ++i) EXPECT_EQ(plain.diagnostics[i].code, "od.uncarried");
    // Without the sidecar neither the mask nor the sidecar member is written.
    EXPECT_EQ(memberNames(withoutMask), kAlwaysWritten);
    EXPECT_EQ(decodedIds(withoutMask, "provinces.png"), expected);
}

TEST(OdmapWriter, GapsStayOpenWaterWithoutEnoughSea) {
    const World world = worldWithGaps(9);
    Report report;
    const Archive archive = buildOdmapArchive(world, ConvertSwitches(), report);
    EXPECT_TRUE(report.diagnostics.empty());
    // With one land pixel in the top row no filling happens: provinces.png keeps the raster
    // exactly, zero ids included, and no mask or diagnostic is produced.
    EXPECT_EQ(decodedIds(archive, "provinces.png"), world.raster.pixels);
    EXPECT_EQ(findArchiveEntry(archive, "zelvarin/blobs/gaps/id_gaps.png"), nullptr);
    Image landSea;
    ASSERT_TRUE(decodePng(findArchiveEntry(archive, "land_sea.png")->bytes, landSea));
    EXPECT_EQ(landSea.pixels[4 * 0], 40);    // sea
    EXPECT_EQ(landSea.pixels[4 * 9], 200);   // land
    EXPECT_EQ(landSea.pixels[4 * 10], 40);   // unpainted
}

// A fully painted raster needs no filling, and ids 5 and 6 round-trip through provinces.png.
TEST(OdmapWriter, RasterWithoutGapsOrWithoutPixelsIsNotFilled) {
    World full;
    full.raster.width = 2;
    full.raster.height = 1;
    full.raster.pixels = {5, 6};
    Report report;
    Archive archive = buildOdmapArchive(full, ConvertSwitches(), report);
    EXPECT_TRUE(report.diagnostics.empty());
    EXPECT_EQ(decodedIds(archive, "provinces.png"), full.raster.pixels);

    World sizesOnly;  // as read from interchange JSON
    sizesOnly.raster.width = 3;
    sizesOnly.raster.height = 2;
    // The report is reused, so the emptiness check covers both builds. A raster with sizes but no
    // pixels gives empty images, as with an empty world.
    archive = buildOdmapArchive(sizesOnly, ConvertSwitches(), report);
    EXPECT_TRUE(report.diagnostics.empty());
    EXPECT_TRUE(findArchiveEntry(archive, "provinces.png")->bytes.empty());
    EXPECT_TRUE(findArchiveEntry(archive, "land_sea.png")->bytes.empty());
}

TEST(OdmapWriter, RecordedMemberOrderIsRestoredWithoutTheSidecarSwitch) {
    World world;
    world.scripts = {Script{"s.txt", "t", false}};
    // The recorded order, directory flags and mtimes are applied even with the sidecar switch off,
    // which build() uses by default.
    world.sidecar = parseJson(R"({"od":{"zip_order":[)"
                              R"({"name":"scripts/","dir":true,"mtime":1000000000},)"
                              R"({"name":"scripts/s.txt","dir":false,"mtime":1000000002},)"
                              R"({"name":"political.png","dir":false,"mtime":5},)"
                              R"({"name":"metadata.json","dir":false,"mtime":1000000004}]}})");
    const Archive archive = build(world);
    ASSERT_GE(archive.size(), 3u);
    EXPECT_EQ(archive[0].name, "scripts/");
    EXPECT_TRUE(archive[0].is_dir);
    EXPECT_EQ(archive[0].mtime, 1000000000);
    EXPECT_EQ(archive[1].name, "scripts/s.txt");
    EXPECT_EQ(archive[1].mtime, 1000000002);
    EXPECT_EQ(archive[2].name, "metadata.json");
    EXPECT_EQ(archive[2].mtime, 1000000004);
    // Members not named in the recorded order follow it, with mtime 0.
    EXPECT_EQ(archive[3].name, "provinces.png");
    EXPECT_EQ(archive[3].mtime, 0);
    // A recorded name the writer does not produce is dropped rather than written empty.
    EXPECT_EQ(findArchiveEntry(archive, "political.png"), nullptr);
}

TEST(OdmapWriter, TreasuryWarningWhenAlmostNoNationHasOne) {
    struct Case {
        int nations;
        int funded;
        const char* counts;  // "" for no warning
    };
    // Each case gives the nation count, how many are funded, and the expected "n of m" text. The
    // cases put the boundary between 1 funded of 20 (no warning) and 1 of 21 (warning), and zero
    // nations never warn.
    const Case cases[] = {{0, 0, ""}, {1, 0, "0 of 1"}, {19, 1, ""}, {20, 1, ""}, {21, 1, "1 of 21"}};
    for (const Case& c : cases) {
        World world;
        // Funded nations get a treasury of 5 and the rest 0.
        for (int i = 0; i < c.nations; ++i) world.nations.push_back(nation("N" + std::to_string(i), i < c.funded ? 5 : 0));
        test::TempDir dir;
        const std::string path = dir.file("t.odmap");
        Report report;
        ASSERT_TRUE(writeOdmap(path, world, withoutSidecar(), report)) << lastError();
        std::vector<std::string> expected;
        // The warning comes from writeOdmap and is placed before the od.write line.
        if (*c.counts != '\0') {
            expected.push_back(std::string("od.treasury: almost no nation on this map has a treasury (") + c.counts +
                               "). GD5 starts its nations with an empty stockpile and Open Doctrines expects a "
                               "starting endowment, so the map will load and play but every country goes bankrupt "
                               "on the first turn. Set starting treasuries in Open Doctrines' map editor, or in "
                               "countries.json.");
        }
        expected.push_back("od.write: wrote 0 provinces to " + path);
        EXPECT_EQ(diagnosticLines(report), expected) << c.nations;
    }
}

TEST(OdmapWriter, NanTreasuryIsNoTreasury) {
    World world;
    world.nations = {nation("AAA", std::nan(""))};
    // A NaN treasury is written as JSON null.
    EXPECT_EQ(memberJson(build(world), "countries.json")["1"]["treasury"], nullptr);
    test::TempDir dir;
    Report report;
    ASSERT_TRUE(writeOdmap(dir.file("t.odmap"), world, withoutSidecar(), report));
    // A NaN treasury counts as no treasury, so a single such nation triggers the warning.
    EXPECT_EQ(report.diagnostics.front().code, "od.treasury");
}

TEST(OdmapWriter, StrictModeFailsOnAnyWarningAfterWriting) {
    test::TempDir dir;
    ConvertSwitches strict;
    strict.strict = 1;
    World world;
    world.nations = {nation("AAA")};

    Report clean;
    EXPECT_TRUE(writeOdmap(dir.file("clean.odmap"), world, strict, clean)) << lastError();

    // A warning from the load of the same call counts too.
    Report loaded;
    // The passed-in report already holds a warning, as a load done before the write would leave.
    addWarning(loaded, "od.date", "metadata.json has no readable map_date; defaulting to January 1 AD");
    const std::string path = dir.file("strict.odmap");
    // lastError is cleared so the check below sees only this call's message.
    setLastError("");
    // In strict mode the file is still written and od.write still appended, but the call returns
    // false once the report holds any warning.
    EXPECT_FALSE(writeOdmap(path, world, strict, loaded));
    EXPECT_EQ(lastError(), "strict mode: the translation produced warnings");
    EXPECT_TRUE(pathExists(path));
    EXPECT_EQ(loaded.diagnostics.back().code, "od.write");

    // The treasury warning alone is enough.
    world.nations[0].treasury = 0;
    Report poor;
    EXPECT_FALSE(writeOdmap(dir.file("poor.odmap"), world, strict, poor));
}

TEST(OdmapWriter, UnwritableDestinationKeepsItsContent) {
    test::TempDir dir;
    const std::string missing = dir.file("no/such/dir/map.odmap");
    Report report;
    EXPECT_FALSE(writeOdmap(missing, World(), ConvertSwitches(), report));
    // When the parent directory is missing, opening the temporary file fails before any diagnostic
    // is added.
    EXPECT_EQ(lastError(), "could not open " + missing + ".zelvarin-tmp for writing");
    EXPECT_TRUE(report.diagnostics.empty());

    // A destination that is a directory stays as it was.
    const std::string blocked = dir.file("blocked");
    // A directory with content is put at the destination path to show that it survives the refused
    // write.
    ASSERT_TRUE(makeDirectories(blocked + "/inside"));
    EXPECT_FALSE(writeOdmap(blocked, World(), ConvertSwitches(), report));
    EXPECT_EQ(lastError(),
              "will not replace " + blocked + ": it is a directory, and a map is only written over a regular file");
    EXPECT_TRUE(isDirectory(blocked + "/inside"));
    // The directory check comes before any temporary file is created.
    EXPECT_FALSE(pathExists(blocked + ".zelvarin-tmp"));
}

TEST(OdmapWriter, MalformedCarriedDataRaisesBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::function<void(World&)> damage;
        const char* message;
    };
    // Each case damages one carried value. The exception comes from the JSON library, and its
    // message is compared word for word. The health case sets count to 0, since health is read
    // only when the count does not settle the army.
    const Case cases[] = {
        {"a ship that is not an object",
         [](World& w) { w.sidecar = parseJson(R"({"od":{"ships":[5]}})"); },
         "[json.exception.type_error.307] cannot use erase() with number"},
        {"a ship owner that is not a text",
         [](World& w) { w.sidecar = parseJson(R"({"od":{"ships":[{"owner":5}]}})"); },
         "[json.exception.type_error.302] type must be string, but is number"},
        {"a garrison entry that is not an object",
         [](World& w) { w.provinces[0].extra["garrison"] = parseJson("[3]"); },
         "[json.exception.type_error.306] cannot use value() with number"},
        {"a garrison owner that is not a text",
         [](World& w) { w.provinces[0].extra["garrison"] = parseJson(R"([{"owner":true}])"); },
         "[json.exception.type_error.302] type must be string, but is boolean"},
        {"a garrison count that is not a number",
         [](World& w) { w.provinces[0].extra["garrison"] = parseJson(R"([{"count":"2"}])"); },
         "[json.exception.type_error.302] type must be number, but is string"},
        {"a consulted health that is not a number",
         [](World& w) { w.provinces[0].extra["garrison"] = parseJson(R"([{"count":0,"health":"x"}])"); },
         "[json.exception.type_error.302] type must be number, but is string"},
        {"orphan claims that are a text",
         [](World& w) { w.sidecar = parseJson(R"({"od":{"orphan_claims":"AAA"}})"); },
         "[json.exception.invalid_iterator.207] cannot use key() for non-object iterators"},
        {"orphan claims that are a non-empty array",
         [](World& w) { w.sidecar = parseJson(R"({"od":{"orphan_claims":[1]}})"); },
         "[json.exception.invalid_iterator.207] cannot use key() for non-object iterators"},
        {"a member order element that is not an object",
         [](World& w) { w.sidecar = parseJson(R"({"od":{"zip_order":[5]}})"); },
         "[json.exception.type_error.306] cannot use value() with number"},
        {"a tech tree level that is not a number",
         [](World& w) {
             w.sidecar = parseJson(R"({"gd5":{"tech_tree":{"factory":{"max_lvl":"10"}}}})");
             w.nations[0].extra["gd5"] = parseJson(R"({"research":{"factory":1}})");
         },
         "[json.exception.type_error.302] type must be number, but is string"},
        {"a name that is not UTF-8",
         [](World& w) { w.provinces[0].name = "\xff"; },
         "[json.exception.type_error.316] invalid UTF-8 byte at index 0: 0xFF"},
        {"a script name that is not UTF-8 (in the sidecar)",
         [](World& w) { w.scripts = {Script{"\xfe.txt", "t", false}}; },
         "[json.exception.type_error.316] invalid UTF-8 byte at index 0: 0xFE"},
    };
    for (const Case& c : cases) {
        World world;
        world.nations = {nation("AAA")};
        world.provinces = {province(1, "AAA")};
        // The base world has nation AAA and province 1 owned by AAA, so each damage function
        // touches one field of an otherwise valid world.
        c.damage(world);
        test::TempDir dir;
        const std::string path = dir.file("broken.odmap");
        Report report;
        // writeOdmap does not catch these exceptions. The test catches them, and reaching
        // ADD_FAILURE means nothing was thrown.
        try {
            writeOdmap(path, world, ConvertSwitches(), report);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Json::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
        // Neither the destination nor the temporary file exists after the throw, so the archive is
        // built before the file is opened.
        EXPECT_FALSE(pathExists(path)) << c.what;
        EXPECT_FALSE(pathExists(path + ".zelvarin-tmp")) << c.what;
    }
}

TEST(OdmapWriter, TheWorldIsOnlyRead) {
    World world = worldWithGaps(10);
    world.nations = {nation("AAA", 0)};
    world.nations[0].flag_bytes = {1};
    world.provinces[1].extra["garrison"] = parseJson(R"([{"owner":"AAA","health":0.5}])");
    world.sidecar = parseJson(R"({"od":{"ships":[{"owner":"AAA","province":1}],"zip_order":[{"name":"x/","dir":true}]}})");
    world.sidecar_blobs["od/notes.txt"] = {1};
    // The world is set up so that filling, flag members, army and ship translation, member order
    // and blobs all run before the copy is compared.
    const World before = world;
    test::TempDir dir;
    Report report;
    ASSERT_TRUE(writeOdmap(dir.file("m.odmap"), world, ConvertSwitches(), report));
    // Beyond the JSON form, the raster, flag bytes and blobs are also compared directly.
    EXPECT_EQ(worldToJson(world), worldToJson(before));
    EXPECT_EQ(world.raster.pixels, before.raster.pixels);
    EXPECT_EQ(world.nations[0].flag_bytes, before.nations[0].flag_bytes);
    EXPECT_EQ(world.sidecar_blobs, before.sidecar_blobs);
}

}  // namespace
}  // namespace zelvarin

namespace zelvarin {
namespace {


// A GD5 map may keep a terrain picture larger than an archive can carry:
// the write fails before anything is written, and says why, instead of
// leaving an archive that cannot be read.
TEST(OdmapWriter, ArchiveBeyondTheReadersBoundIsNotWritten) {
    // Sanitized builds skip this test because of its memory use.
    if (zelvarin::test::kSanitizedBuild) GTEST_SKIP() << "holds twice the archive bound in memory";
    test::TempDir dir;
    const std::string path = dir.file("large.odmap");
    ASSERT_TRUE(writeFileText(path, "as it was"));
    World world;
    // A terrain blob of exactly kMaxArchiveInflatedBytes zero bytes, together with the other
    // members, pushes the archive past the bound.
    world.sidecar_blobs[kTerrainBlob] = Bytes(kMaxArchiveInflatedBytes, 0);
    Report report;
    // The existing file holding "as it was" must survive the failed write unchanged, with no
    // temporary file left behind.
    ASSERT_FALSE(writeOdmap(path, world, ConvertSwitches(), report));
    const std::string error = lastError();
    EXPECT_TRUE(startsWith(error, "the members of the map would hold ")) << error;
    // The message states the inflated total, the 256 MiB bound and the destination path.
    EXPECT_TRUE(endsWith(error, " bytes once inflated, more than the 256 MiB this library reads from one archive, "
                                "so nothing was written to " + path))
        << error;
    Bytes kept;
    ASSERT_TRUE(readFileBytes(path, kept));
    EXPECT_EQ(bytesToString(kept), "as it was");
    EXPECT_FALSE(pathExists(path + ".zelvarin-tmp"));
    // Without the sidecar the picture is not carried, and the map is written.
    EXPECT_TRUE(writeOdmap(path, world, withoutSidecar(), report)) << lastError();
}

// The same picture beside a kept member of 5 MiB that does not compress:
// the archive then takes room enough on disk to hold all its members, 64
// times that, and is written and read back whole.
TEST(OdmapWriter, ArchiveItsSizeOnDiskAllowsIsWrittenAndReadBack) {
    if (zelvarin::test::kSanitizedBuild) GTEST_SKIP() << "holds twice the archive bound in memory";
    test::TempDir dir;
    const std::string path = dir.file("large.odmap");
    World world;
    world.sidecar_blobs[kTerrainBlob] = Bytes(kMaxArchiveInflatedBytes, 0);
    // 5 MiB of pseudo-random bytes does not compress, so the archive on disk grows enough for the
    // reader to accept the large total.
    Bytes noise(std::size_t{5} << 20);
    std::uint32_t state = 99;
    for (std::uint8_t& byte : noise) {
        // This is a linear congruential step with fixed seed 99. Taking the top byte gives the
        // same noise on every run.
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    world.sidecar_blobs["od/noise.bin"] = noise;
    Report report;
    // The default switches carry the blobs, so the archive holds both the terrain picture and
    // noise.bin.
    ASSERT_TRUE(writeOdmap(path, world, ConvertSwitches(), report)) << lastError();
    Archive back;
    std::string error;
    ASSERT_TRUE(readZipArchive(path, back, error)) << error;
    std::uint64_t inflated = 0;
    for (const ZipEntry& entry : back) inflated += entry.bytes.size();
    // The total read back is larger than the bound plus the noise, so this read goes beyond the
    // limit applied in the previous test.
    EXPECT_GT(inflated, kMaxArchiveInflatedBytes + noise.size());
    // The blob "od/noise.bin" comes back as member "noise.bin", with its bytes unchanged.
    const ZipEntry* kept = findArchiveEntry(back, "noise.bin");
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->bytes == noise);
}

}  // namespace
}  // namespace zelvarin
