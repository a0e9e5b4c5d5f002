/*
 * Tests the GD5 research step. dateResearch turns a tech-tree JSON into a level per technology for
 * a given year. assignGd5Research fills each nation without usable research, either from those
 * date levels or from nodes carried in the nation's "od" extra. It also sets the map's default
 * research and adds diagnostics to the report. ResearchScene holds the shared state: a temp root
 * with the tree at data/json, and a destination two folders below it. Each test sets the scene up
 * and then calls run() once.
 */
#include "gd5/gd5_research.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/files.h"
#include "core/json_parse.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"

namespace zelvarin {
namespace {

using test::makeNation;
using test::TempDir;

// The cases pin each kind of entry. "a", which lists no years, stays 1800 at every date. "b" is 0
// before 1900, 1 at 1936 and 3 after 1940. "cavalry", with mixed-kind years and a fractional
// max_lvl, is 1 from 1850 on and 0 at 1700. "note" is not an object, so it is dropped. "bare" gets
// 0.
TEST(Gd5DateResearch, LevelsByYear) {
    const Json tree = parseJson(
        R"({"a":{"max_lvl":9999},"b":{"max_lvl":3,"years":[1900,1936,1940]},)"
        R"("infantry_type":{"max_lvl":9999,"category":"INFANTRY","years":[1936]},)"
        R"("cavalry":{"max_lvl":9999.5,"years":["1800",null,1700.9]},"note":5,"bare":{}})");
    struct Case {
        std::int32_t year;
        const char* expected;
    };
    // The expected strings list keys in the tree's own order, not sorted, so these comparisons
    // rely on Json dumping objects in insertion order.
    const Case cases[] = {
        {1936, R"({"a":1800,"b":1,"infantry_type":1,"cavalry":1,"bare":0})"},
        {1850, R"({"a":1800,"b":0,"infantry_type":0,"cavalry":1,"bare":0})"},
        {1941, R"({"a":1800,"b":3,"infantry_type":1,"cavalry":1,"bare":0})"},
        {1700, R"({"a":1800,"b":0,"infantry_type":0,"cavalry":0,"bare":0})"},
    };
    for (const Case& c : cases) EXPECT_EQ(dateResearch(tree, c.year).dump(), c.expected) << c.year;
}

TEST(Gd5DateResearch, WrongKindsRaiseTypeErrors) {
    // A string max_lvl throws instead of being skipped.
    EXPECT_THROW(dateResearch(parseJson(R"({"a":{"max_lvl":"10"}})"), 1936), Json::type_error);
    // A non-string category throws when the entry also lists years.
    EXPECT_THROW(dateResearch(parseJson(R"({"a":{"years":[1],"category":5}})"), 1936), Json::type_error);
    // Read only when the entry lists years.
    EXPECT_EQ(dateResearch(parseJson(R"({"a":{"category":5}})"), 1936).dump(), R"({"a":0})");
    // A boolean max_lvl does not throw; the entry just gets 0.
    EXPECT_EQ(dateResearch(parseJson(R"({"a":{"max_lvl":true}})"), 1936).dump(), R"({"a":0})");
}

struct ResearchScene {
    TempDir root;
    // The destination is maps/here, so the tree at root/data/json sits two levels above it; later
    // tests plant other trees between the two.
    std::string dest = root.file("maps/here");
    World world;
    Gd5NameMap names;
    Json nationData = Json::object();
    // default_research starts null, so run() is free to fill it; CarriedDefaultResearchIsKept
    // starts it non-null instead.
    Json meta = Json{{"default_research", nullptr}};
    Report report;

    // nationData is keyed by display name and names maps key to name, so a nation must be added to
    // both together.
    void addNation(Nation nation, Json object = Json::object()) {
        names[nation.key] = nation.name;
        nationData[nation.name] = std::move(object);
        world.nations.push_back(std::move(nation));
    }
    void writeTree(const std::string& text) {
        ASSERT_TRUE(writeFileText(root.file("data/json/research_template.json"), text));
    }
    void run() { assignGd5Research(nationData, meta, world, names, dest, report); }
};

TEST(Gd5AssignResearch, DateLevelsOverlaidWithTranslatedNodes) {
    ResearchScene s;
    s.world.date.year = 1936;
    s.writeTree(test::sampleTechTreeJson());
    Nation rome = makeNation("ROM", "Rome", 0);
    // Rome carries "od" nodes, so its empty research object is filled by translating them rather
    // than from the date.
    rome.extra["od"] = Json{{"research", Json::array({5, "ind5", "nothing"})}};
    s.addNation(rome, Json{{"research", Json::object()}, {"name", "Rome"}});
    Nation gaul = makeNation("GAU", "Gaul", 0);
    gaul.extra["od"] = Json{{"research", Json::array({"arty1"})}};  // no artillery in the tree
    // Gaul's research is a number, not an object, so it is replaced with date levels. Its "arty1"
    // node matches nothing in the tree, and the report counts only Rome as translated.
    s.addNation(gaul, Json{{"research", 4}});
    // Carthage already has non-empty research, which is left exactly as it was.
    s.addNation(makeNation("CAR", "Carthage", 0), Json{{"research", Json{{"factory", 3}}}});
    s.run();

    EXPECT_EQ(s.nationData["Rome"].dump(),
              R"({"research":{"factory":5,"basic_factory":4999,"infantry_type":1,"cavalry":0},"name":"Rome"})");
    EXPECT_EQ(s.nationData["Gaul"].dump(),
              R"({"research":{"factory":1,"basic_factory":1800,"infantry_type":1,"cavalry":0}})");
    EXPECT_EQ(s.nationData["Carthage"].dump(), R"({"research":{"factory":3}})");
    // The null default_research receives the plain date levels, the same ones Gaul got.
    EXPECT_EQ(s.meta.dump(),
              R"({"default_research":{"factory":1,"basic_factory":1800,"infantry_type":1,"cavalry":0}})");

    // There are two info diagnostics in this order: the translated count first, then the
    // date-level count covering both Rome and Gaul.
    ASSERT_EQ(s.report.diagnostics.size(), 2u);
    EXPECT_EQ(s.report.diagnostics[0].code, "gd5.research");
    EXPECT_EQ(s.report.diagnostics[0].severity, kInfo);
    EXPECT_EQ(s.report.diagnostics[0].message,
              "translated the research of 1 nation(s) from the nodes carried in the map, rather than from its date");
    EXPECT_EQ(s.report.diagnostics[1].code, "gd5.research");
    EXPECT_EQ(s.report.diagnostics[1].message,
              "gave 2 nation(s) the research level GD5's own tech tree puts at 1936, across 5 technologies. "
              "Open Doctrines does not store research in a map -- its tree is compiled into the game and seeded "
              "by ISO code.");
}

TEST(Gd5AssignResearch, CarriedDefaultResearchIsKept) {
    ResearchScene s;
    s.writeTree(test::sampleTechTreeJson());
    // A non-null default in meta is kept, yet nations still get research.
    s.meta["default_research"] = Json{{"mine", 1}};
    s.addNation(makeNation("ROM", "Rome", 0));
    s.run();
    EXPECT_EQ(s.meta.dump(), R"({"default_research":{"mine":1}})");
    EXPECT_TRUE(s.nationData["Rome"].contains("research"));
}

TEST(Gd5AssignResearch, WithoutAUsableTechTree) {
    struct Case {
        const char* tree;  // nullptr: no tech tree at all
        bool found;
    };
    // Only a missing file gives the "not found" warning. A malformed file, an empty object and an
    // array all give "could not be read".
    const Case cases[] = {{nullptr, false}, {"{", true}, {"{}", true}, {"[1]", true}};
    for (const Case& c : cases) {
        ResearchScene s;
        const std::string treePath = s.root.file("data/json/research_template.json");
        if (c.tree != nullptr) s.writeTree(c.tree);
        s.addNation(makeNation("ROM", "Rome", 0));
        // Gaul's empty research object counts as having none, so the "not found" message says 2
        // nations.
        s.addNation(makeNation("GAU", "Gaul", 0), Json{{"research", Json::object()}});
        s.run();
        const std::string label = c.tree != nullptr ? c.tree : "missing";
        // With no usable tree, neither meta nor any nation is written.
        EXPECT_EQ(s.meta.dump(), R"({"default_research":null})") << label;
        EXPECT_FALSE(s.nationData["Rome"].contains("research")) << label;
        ASSERT_EQ(s.report.diagnostics.size(), 1u) << label;
        EXPECT_EQ(s.report.diagnostics[0].code, "gd5.research");
        EXPECT_EQ(s.report.diagnostics[0].severity, kWarning);
        EXPECT_EQ(s.report.diagnostics[0].message,
                  c.found ? "GD5's tech tree at " + treePath + " could not be read"
                          : "2 nation(s) have no research, and GD5's tech tree was not found beside the "
                            "destination (data/json/research_template.json). They will start at level zero in "
                            "everything. Convert into a GD5 installation, or set research in GD5's own research "
                            "editor.")
            << label;
    }
}

// The tree beside the destination is read below the folder it is found in:
// a linked folder on the way there is not followed, nor passed over for the
// installation's tree further up.
TEST(Gd5AssignResearch, ATechTreeBehindALinkIsNotUsed) {
    ResearchScene s;
    s.writeTree(test::sampleTechTreeJson());
    ASSERT_TRUE(writeFileText(s.root.file("private/json/research_template.json"), R"({"secret":{"max_lvl":9999}})"));
    ASSERT_TRUE(makeDirectories(s.dest + "/data"));
    // dest/data/json is made a link to root/private, whose tree would otherwise be the nearest one
    // to the destination.
    std::filesystem::create_directory_symlink(s.root.file("private"), s.dest + "/data/json");
    s.addNation(makeNation("ROM", "Rome", 0));
    s.run();
    // Neither the linked tree nor the one at root/data/json is used; the run only warns.
    EXPECT_FALSE(s.nationData["Rome"].contains("research"));
    ASSERT_EQ(s.report.diagnostics.size(), 1u);
    EXPECT_EQ(s.report.diagnostics[0].message,
              "GD5's tech tree at " + s.dest + "/data/json/research_template.json could not be read");
}

// A tree in a folder of another user, beside the destination, is not the
// installation's: the writer says it passed over it and takes the one
// further up.
TEST(Gd5AssignResearch, ATechTreeOfAnotherUserIsPassedOver) {
    // Handing a folder to another user with chown needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    ResearchScene s;
    s.world.date.year = 1936;
    s.writeTree(test::sampleTechTreeJson());
    const std::string planted = s.root.file("maps/data/json/research_template.json");
    ASSERT_TRUE(writeFileText(planted, R"({"planted":{"max_lvl":9999}})"));
    // maps/data goes to user 65534, which is neither this process's user nor root, so the planted
    // tree inside it must be passed over.
    ASSERT_EQ(::chown(s.root.file("maps/data").c_str(), 65534, 65534), 0);
    s.addNation(makeNation("ROM", "Rome", 0));
    s.run();
    EXPECT_FALSE(s.nationData["Rome"]["research"].contains("planted"));
    // The fill instead comes from the tree further up at root/data/json, whose entries include
    // factory.
    EXPECT_TRUE(s.nationData["Rome"]["research"].contains("factory"));
    ASSERT_FALSE(s.report.diagnostics.empty());
    EXPECT_EQ(s.report.diagnostics[0].code, "gd5.research");
    EXPECT_EQ(s.report.diagnostics[0].severity, kWarning);
    EXPECT_EQ(s.report.diagnostics[0].message,
              "passed over GD5's tech tree at " + planted + ": " + s.root.file("maps/data") +
                  " belongs to user 65534, who is neither this process's user nor root, so another user may have "
                  "put it there");
}

TEST(Gd5AssignResearch, NothingToDoWhenEveryNationHasResearch) {
    ResearchScene s;
    // Reading this malformed tree would add a warning, so an empty report shows the tree is never
    // opened when every nation already has research.
    s.writeTree("{");  // never read
    s.addNation(makeNation("ROM", "Rome", 0), Json{{"research", Json{{"a", 1}}}});
    s.run();
    EXPECT_TRUE(s.report.diagnostics.empty());
    // With nothing to fill, the null default_research is left untouched too.
    EXPECT_EQ(s.meta.dump(), R"({"default_research":null})");
}

}  // namespace
}  // namespace zelvarin
