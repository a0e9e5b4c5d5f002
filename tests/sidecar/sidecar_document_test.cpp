/*
 * Covers the sidecar document in both directions. buildSidecarDocument turns a World, plus the
 * nation names a writer used, into a header, data, model, nation_keys and scripts.
 * sidecarDocumentText and sidecarDocumentBytes print that document. applySidecarDocument goes the
 * other way: it merges data into the World's sidecar, stores the model as restore_model, gives
 * nations back their keys by name and restores scripts. checkSidecarDocument finds the same bad
 * script elements without touching any World, and applying a document that fails changes nothing.
 */
#include "sidecar/sidecar_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/world.h"

namespace zelvarin {
namespace {

// Iterates in the Json object's own order, so tests can check the order in which members were
// written, not only which members exist.
std::vector<std::string> memberNames(const Json& object) {
    std::vector<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it) names.push_back(it.key());
    return names;
}

Nation nation(const std::string& key, const std::string& name) {
    Nation n;
    n.key = key;
    n.name = name;
    return n;
}

// Json equality treats 1 and 1.0 as the same, so the extra integer check is what keeps the version
// from being written as a float.
TEST(SidecarDocument, EmptyWorld) {
    const World world;
    const Json doc = buildSidecarDocument(world);
    EXPECT_EQ(memberNames(doc), (std::vector<std::string>{"zelvarin", "data", "model", "nation_keys", "scripts"}));
    EXPECT_EQ(doc["zelvarin"], Json::parse(R"({"format":"zelvarin-sidecar","version":1,"library":"0.4.1",
                                              "origin":"unknown"})"));
    EXPECT_TRUE(doc["zelvarin"]["version"].is_number_integer());
    EXPECT_EQ(doc["data"], Json::object());
    EXPECT_EQ(doc["model"]["origin"], "unknown");
    EXPECT_EQ(doc["nation_keys"], Json::object());
    EXPECT_EQ(doc["scripts"], Json::array());
}

// The model is the World's interchange form without sidecar or sidecar_blobs, and data repeats
// world.sidecar unchanged.
TEST(SidecarDocument, ModelIsTheInterchangeDocumentWithoutSidecar) {
    World world;
    world.name = "Map";
    world.origin = kFormatGd5;
    world.sidecar = Json::parse(R"({"gd5":{"history":{"a":1}}})");
    world.sidecar_blobs["gd5/terrain.png"] = {1, 2, 3};
    world.raster.width = 1;
    world.raster.height = 1;
    world.raster.pixels = {2};
    Province province;
    province.id = 2;
    world.provinces = {province};
    const Json doc = buildSidecarDocument(world);
    EXPECT_EQ(doc["zelvarin"]["origin"], "gd5");
    EXPECT_EQ(doc["data"], world.sidecar);
    // The raster travels as its size and digest only (FNV-1a of the bytes 02 00 00 00).
    EXPECT_EQ(doc["model"], Json::parse(R"({
        "schema":"zelvarin/world/1","name":"Map","description":"","author":"","license":"",
        "date":{"year":1,"month":1,"day":1,"turn":0,"ad":true},"origin":"gd5",
        "raster":{"width":1,"height":1,"pixels":1,"digest":10167666227858214167},
        "provinces":[{"id":2,"name":"","owner":"","is_sea":false,"is_coastal":false,"terrain":"",
                      "population":0,"industry":0,"fortification":0,"port_level":0}],
        "nations":[],"events":[],"scripts":[]})"));
    EXPECT_FALSE(doc["model"].contains("sidecar"));
    EXPECT_FALSE(doc["model"].contains("sidecar_blobs"));
    // Equality of the model ignores order, so its last member is checked separately.
    EXPECT_EQ(memberNames(doc["model"]).back(), "scripts");
}

TEST(SidecarDocument, HeaderOrigin) {
    // Only 1 and 2 have names; 0 and any other code, such as 7, become "unknown".
    const std::pair<std::int32_t, const char*> cases[] = {{0, "unknown"}, {1, "odmap"}, {2, "gd5"}, {7, "unknown"}};
    for (const auto& [origin, name] : cases) {
        World world;
        world.origin = origin;
        EXPECT_EQ(buildSidecarDocument(world)["zelvarin"]["origin"], name) << origin;
    }
}

// K3 shares the name "A" with K1 and replaces its key, but "A" stays in first position. An empty
// name is a usable member name.
TEST(SidecarDocument, NationKeysByNameLaterNationWinsAtFirstPlace) {
    World world;
    world.nations = {nation("K1", "A"), nation("K2", "B"), nation("K3", "A"), nation("K4", "")};
    const Json keys = buildSidecarDocument(world)["nation_keys"];
    EXPECT_EQ(memberNames(keys), (std::vector<std::string>{"A", "B", ""}));
    EXPECT_EQ(keys["A"], "K3");
    EXPECT_EQ(keys["B"], "K2");
    EXPECT_EQ(keys[""], "K4");
}

// A map that names nations apart stores each key under the name it wrote.
TEST(SidecarDocument, NationKeysUnderTheWrittenNames) {
    // Written names take over where given: BBB is stored under "Same (2)", so it no longer clashes
    // with AAA. Q1X, which has no name, is stored under its written name. OWN has no written name
    // and falls back to its own name.
    World world;
    world.nations = {nation("AAA", "Same"), nation("BBB", "Same"), nation("Q1X", ""), nation("OWN", "Own")};
    const WrittenNationNames written = {{"AAA", "Same"}, {"BBB", "Same (2)"}, {"Q1X", "Q1X"}};
    const Json keys = buildSidecarDocument(world, written)["nation_keys"];
    EXPECT_EQ(keys, Json::parse(R"j({"Same":"AAA","Same (2)":"BBB","Q1X":"Q1X","Own":"OWN"})j"));
}

// Scripts keep their array order, and each object lists name, text and entrypoint in that order.
TEST(SidecarDocument, ScriptsInOrderWithTheirMembers) {
    World world;
    world.scripts = {{"main.lua", "print(1)", true}, {"util.lua", "", false}};
    const Json scripts = buildSidecarDocument(world)["scripts"];
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(memberNames(scripts[0]), (std::vector<std::string>{"name", "text", "entrypoint"}));
    EXPECT_EQ(scripts[0], Json::parse(R"j({"name":"main.lua","text":"print(1)","entrypoint":true})j"));
    EXPECT_EQ(scripts[1], Json::parse(R"({"name":"util.lua","text":"","entrypoint":false})"));
}

TEST(SidecarDocument, TextIsIndentedByOneSpaceAndKeepsUtf8) {
    World world;
    world.name = "Zürich";
    const std::string text = sidecarDocumentText(buildSidecarDocument(world));
    // An rfind at position 0 is a prefix check: one space per nesting level, and "zelvarin" is the
    // first member.
    EXPECT_EQ(text.rfind("{\n \"zelvarin\": {\n  \"format\": \"zelvarin-sidecar\",", 0), 0u) << text.substr(0, 60);
    EXPECT_NE(text.find("\"name\": \"Zürich\""), std::string::npos);
}

TEST(SidecarDocument, TextRefusesInvalidUtf8) {
    World world;
    // The 0xff byte makes the script name invalid UTF-8. Building still succeeds, and only
    // printing throws.
    world.scripts = {{"bad\xff.lua", "", false}};
    try {
        sidecarDocumentText(buildSidecarDocument(world));
        FAIL() << "no exception";
    } catch (const Json::type_error& e) {
        EXPECT_EQ(e.id, 316);
    }
}

// The stored bytes are printed straight from the World; they must be those
// of the built document, whatever the provinces' extras hold.
TEST(SidecarDocument, BytesAreTheTextOfTheBuiltDocument) {
    // Each entry is an extra of a different JSON kind, down to nested lists and non-ASCII keys, so
    // the direct printer must match the library's dump for all of them.
    const char* const extras[] = {
        nullptr,  // the province keeps its default extra
        "null",
        "{}",
        "[]",
        "\"text\"",
        "7",
        "[1,{\"a\":[]}]",
        R"({"od":{"x":1.5,"y":[{},[]]},"garrison":[{"owner":"AAA","count":3,"gd5":{"health":0.003}}],"ü":"ß"})",
    };
    World world;
    world.name = "Zürich";
    world.origin = kFormatGd5;
    world.sidecar = Json::parse(R"({"gd5":{"meta":{"a":[1,2]},"history":{}},"od":{"files":{"x.json":{"k":null}}}})");
    world.sidecar_blobs["gd5/terrain.png"] = {1, 2};
    world.raster.width = 2;
    world.raster.height = 1;
    world.raster.pixels = {1, 2};
    std::int64_t id = 1;
    for (const char* extra : extras) {
        Province province;
        province.id = id++;
        // The quote in every name forces escaping in both printers.
        province.name = "P\"" + std::to_string(province.id);
        // Odd and even ids alternate between provinces with and without neighbors.
        province.has_neighbors = province.id % 2 == 0;
        province.resources["oil"] = {0.1, 2.5};
        if (extra != nullptr) province.extra = Json::parse(extra);
        world.provinces.push_back(province);
    }
    Nation n = nation("AAA", "Ä");
    n.extra = Json::parse(R"({"gd5":{"research":{}}})");
    world.nations = {n, nation("BBB", "B")};
    world.scripts = {{"main.lua", "print(\"x\")\n", true}};
    const WrittenNationNames written = {{"BBB", "B (2)"}};

    // An empty World is compared as well, so the printers must also agree on all default and empty
    // members.
    for (const World& shown : {World{}, world}) {
        const Bytes bytes = sidecarDocumentBytes(shown, written);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), sidecarDocumentText(buildSidecarDocument(shown, written)));
    }
}

// The bytes path must fail the same way as the text path, with the same exception type and the
// same message.
TEST(SidecarDocument, BytesRefuseInvalidUtf8InAnExtra) {
    World world;
    Province province;
    province.extra = Json::object();
    province.extra["od"] = std::string("bad\xff");
    world.provinces = {province};
    std::string expected;
    try {
        sidecarDocumentText(buildSidecarDocument(world));
    } catch (const Json::type_error& e) {
        expected = e.what();
    }
    // Makes sure the text path really threw; otherwise the comparison below would be against an
    // empty message.
    ASSERT_FALSE(expected.empty());
    try {
        sidecarDocumentBytes(world);
        FAIL() << "no exception";
    } catch (const Json::type_error& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
}

// ---- applying a document ------------------------------------------------

TEST(ApplySidecarDocument, DataMerge) {
    // Besides the merge rule, the cases show that a member that is an object on only one side is
    // never merged, and that a null sidecar takes the data as it is.
    struct Case {
        const char* world;
        const char* data;
        const char* expected;
    };
    const Case cases[] = {
        // What the reader read wins one level down; missing members are added.
        {R"({"gd5":{"meta":"M1"}})", R"({"gd5":{"meta":"M2","synthetic_ocean":"S"},"od":"O"})",
         R"({"gd5":{"meta":"M1","synthetic_ocean":"S"},"od":"O"})"},
        // A World member that is not an object stays as it is.
        {R"({"od":[1]})", R"({"od":{"files":"F"}})", R"({"od":[1]})"},
        {R"({"od":{"files":1}})", R"({"od":[2]})", R"({"od":{"files":1}})"},
        {R"({})", R"({"od":{"ships":[]}})", R"({"od":{"ships":[]}})"},
        {R"(null)", R"({"gd5":{}})", R"({"gd5":{}})"},
    };
    for (const Case& c : cases) {
        World world;
        world.sidecar = Json::parse(c.world);
        Json doc = Json::object();
        // The document holds only "data", so no other part of the World is touched.
        doc["data"] = Json::parse(c.data);
        applySidecarDocument(doc, world);
        EXPECT_EQ(world.sidecar, Json::parse(c.expected)) << c.world << " + " << c.data;
    }
}

TEST(ApplySidecarDocument, DataIntoSidecarOfAnotherKindThrows) {
    World world;
    // An array sidecar cannot take object members, so the merge throws instead of replacing it.
    world.sidecar = Json::array();
    EXPECT_THROW(applySidecarDocument(Json::parse(R"({"data":{"od":{}}})"), world), Json::type_error);
}

// A model that is not an object is skipped, and the restore_model set by the first call stays.
TEST(ApplySidecarDocument, ModelBecomesTheRestoreModel) {
    World world;
    applySidecarDocument(Json::parse(R"({"model":{"name":"M"}})"), world);
    EXPECT_EQ(world.restore_model, Json::parse(R"({"name":"M"})"));
    applySidecarDocument(Json::parse(R"({"model":[1]})"), world);
    EXPECT_EQ(world.restore_model, Json::parse(R"({"name":"M"})"));
}

// Keys are handed out in nation order, and each request is checked against the keys the nations
// hold at that moment.
TEST(ApplySidecarDocument, NationKeysStayUnique) {
    World world;
    world.nations = {nation("a1", "Alpha"), nation("b1", "Beta"), nation("c1", "Gamma"), nation("d1", "Delta"),
                     nation("", "Epsilon")};
    applySidecarDocument(Json::parse(R"({"nation_keys":{
        "Alpha": "ALP",
        "Beta": "c1",
        "Gamma": 5,
        "Delta": "ALP",
        "Epsilon": "EPS"}})"),
                         world);
    // Beta's key is held by Gamma; a number is no key; Delta's key was just
    // given to Alpha; an empty key is no obstacle to taking one.
    EXPECT_EQ(world.nations[0].key, "ALP");
    EXPECT_EQ(world.nations[1].key, "b1");
    EXPECT_EQ(world.nations[2].key, "c1");
    EXPECT_EQ(world.nations[3].key, "d1");
    EXPECT_EQ(world.nations[4].key, "EPS");
}

// First gives up X by taking Z before Second's request is checked, so Second can take X.
TEST(ApplySidecarDocument, NationKeyFreedByAnEarlierNationCanBeTaken) {
    World world;
    world.nations = {nation("X", "First"), nation("Y", "Second")};
    applySidecarDocument(Json::parse(R"({"nation_keys":{"First":"Z","Second":"X"}})"), world);
    EXPECT_EQ(world.nations[0].key, "Z");
    EXPECT_EQ(world.nations[1].key, "X");
}

// Only the nation's own key changes, so a province still naming the old key now points at no
// nation.
TEST(ApplySidecarDocument, NationKeysDoNotRewriteReferences) {
    World world;
    world.nations = {nation("old", "Alpha")};
    Province p;
    p.owner = "old";
    world.provinces = {p};
    applySidecarDocument(Json::parse(R"({"nation_keys":{"Alpha":"new"}})"), world);
    EXPECT_EQ(world.nations[0].key, "new");
    EXPECT_EQ(world.provinces[0].owner, "old");
}

// Entries with an empty or missing name are dropped. A missing text becomes empty, and a missing
// entrypoint becomes false.
TEST(ApplySidecarDocument, Scripts) {
    World world;
    applySidecarDocument(Json::parse(R"({"scripts":[
        {"name":"a.lua","text":"x","entrypoint":true},
        {"name":"","text":"dropped"},
        {"text":"no name"},
        {"name":"only.lua"}]})"),
                         world);
    ASSERT_EQ(world.scripts.size(), 2u);
    EXPECT_EQ(world.scripts[0].name, "a.lua");
    EXPECT_EQ(world.scripts[0].text, "x");
    EXPECT_TRUE(world.scripts[0].entrypoint);
    EXPECT_EQ(world.scripts[1].name, "only.lua");
    EXPECT_EQ(world.scripts[1].text, "");
    EXPECT_FALSE(world.scripts[1].entrypoint);
}

// A World that already has scripts keeps exactly those; stored scripts are never added to them.
TEST(ApplySidecarDocument, ScriptsIgnoredWhenTheWorldHasSome) {
    World world;
    world.scripts = {{"own.lua", "", false}};
    applySidecarDocument(Json::parse(R"({"scripts":[{"name":"a.lua"},{"name":"b.lua"}]})"), world);
    ASSERT_EQ(world.scripts.size(), 1u);
    EXPECT_EQ(world.scripts[0].name, "own.lua");
}

// A document that fails part-way is applied not at all: neither its model,
// its data, its nation keys nor the scripts before the bad one are taken,
// and checkSidecarDocument throws the same without changing anything.
TEST(ApplySidecarDocument, BadScriptElementThrowsAndAppliesNothing) {
    // Three bad kinds: an element that is not an object, a name that is not a string, and an
    // entrypoint that is not a boolean. In each case the first element is valid, so any partial
    // apply would show.
    const char* cases[] = {R"([{"name":"a.lua"}, 5])", R"([{"name":"a.lua"}, {"name":1}])",
                           R"([{"name":"a.lua"}, {"name":"b","entrypoint":"yes"}])"};
    for (const char* scripts : cases) {
        World world;
        world.sidecar = Json::parse(R"({"od":{"mine":1}})");
        Nation nation;
        nation.key = "AAA";
        nation.name = "Aland";
        world.nations.push_back(nation);
        Json doc = Json::parse(R"({"model":{"name":"stored"},"data":{"od":{"stored":2},"gd5":{}},)"
                               R"("nation_keys":{"Aland":"ZZZ"}})");
        doc["scripts"] = Json::parse(scripts);
        EXPECT_THROW(checkSidecarDocument(doc), Json::type_error) << scripts;
        EXPECT_THROW(applySidecarDocument(doc, world), Json::type_error) << scripts;
        EXPECT_TRUE(world.scripts.empty()) << scripts;
        EXPECT_EQ(world.sidecar, Json::parse(R"({"od":{"mine":1}})")) << scripts;
        EXPECT_EQ(world.nations[0].key, "AAA") << scripts;
        // Depending on how World is set up, a restore_model that was never set reads as null or as
        // an empty object.
        EXPECT_TRUE(world.restore_model.is_null() || world.restore_model.empty()) << scripts;
    }
}

// A script the World holds as the document stored it (same name and text)
// takes the stored entrypoint flag; a script changed since keeps its own.
TEST(ApplySidecarDocument, StoredEntrypointsOfTheScriptsTheWorldHolds) {
    // own.txt matches its stored name and text, so it takes the stored false even though the World
    // had it as true. edited.txt's text differs, so it keeps its own false.
    World world;
    world.scripts = {{"main.txt", "print 1", false}, {"edited.txt", "new text", false}, {"own.txt", "x", true}};
    applySidecarDocument(Json::parse(R"({"scripts":[{"name":"main.txt","text":"print 1","entrypoint":true},)"
                                     R"({"name":"edited.txt","text":"old text","entrypoint":true},)"
                                     R"({"name":"own.txt","text":"x","entrypoint":false}]})"),
                         world);
    ASSERT_EQ(world.scripts.size(), 3u);
    EXPECT_TRUE(world.scripts[0].entrypoint);
    EXPECT_FALSE(world.scripts[1].entrypoint);
    EXPECT_FALSE(world.scripts[2].entrypoint);
}

TEST(ApplySidecarDocument, NonObjectDocumentChangesNothing) {
    // A document that is not an object leaves a default World as it was, with an empty sidecar and
    // restore_model.
    for (const char* text : {"null", "[1]", "\"x\"", "3"}) {
        World world;
        applySidecarDocument(Json::parse(text), world);
        EXPECT_EQ(world.sidecar, Json::object()) << text;
        EXPECT_EQ(world.restore_model, Json::object()) << text;
    }
}

// Members of the wrong kind are skipped without an exception. This differs from bad elements
// inside a scripts array, which throw.
TEST(ApplySidecarDocument, MembersOfOtherKindsAreSkipped) {
    World world;
    world.nations = {nation("k", "N")};
    applySidecarDocument(Json::parse(R"({"model":1,"data":[1],"nation_keys":["x"],"scripts":{"name":"a"}})"), world);
    EXPECT_EQ(world.restore_model, Json::object());
    EXPECT_EQ(world.sidecar, Json::object());
    EXPECT_EQ(world.nations[0].key, "k");
    EXPECT_TRUE(world.scripts.empty());
}

}  // namespace
}  // namespace zelvarin
