#include "gd5/gd5_shared.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/files.h"
#include "support/temp_dir.h"

namespace zelvarin {
namespace {

using test::TempDir;

TEST(Gd5Shared, ReadJsonFileToleratesDamage) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        bool isNull;
        bool warns;
    };
    const Case cases[] = {
        {"good.json", R"({"a":[1,2]})", false, false},
        {"open.json", "{", true, true},
        {"empty.json", "", true, false},
        {"missing.json", nullptr, true, false},
        {"trailing.json", "{} more", true, true},
        {"comment.json", "{} // note", true, true},
        {"comment2.json", "/* c */ {}", true, true},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        if (c.content != nullptr) {
            ASSERT_TRUE(writeFileText(path, c.content));
        }
        Report report;
        const Json value = readJsonFile(path, report);
        EXPECT_EQ(value.is_null(), c.isNull) << c.name;
        ASSERT_EQ(report.diagnostics.size(), c.warns ? 1u : 0u) << c.name;
        if (c.warns) {
            EXPECT_EQ(report.diagnostics[0].code, "gd5.badjson");
            EXPECT_EQ(report.diagnostics[0].severity, kWarning);
            EXPECT_EQ(report.diagnostics[0].message.rfind(path + " is not valid JSON and was skipped: ", 0), 0u)
                << report.diagnostics[0].message;
        }
    }
}

TEST(Gd5Shared, ResearchTemplateIsSoughtFourLevelsUp) {
    TempDir dir;
    const std::string map = dir.file("a/b/c/d/map");
    ASSERT_TRUE(makeDirectories(map));
    const std::string tooFar = dir.file("data/json/research_template.json");
    const std::string fourUp = dir.file("a/data/json/research_template.json");
    const std::string here = map + "/data/json/research_template.json";
    Report report;
    ASSERT_TRUE(writeFileText(tooFar, R"({"far":1})"));
    EXPECT_EQ(findResearchTemplate(map), "");
    EXPECT_TRUE(readResearchTemplate(map, report).empty());

    ASSERT_TRUE(writeFileText(fourUp, R"({"level":4})"));
    EXPECT_EQ(findResearchTemplate(map), fourUp);
    EXPECT_EQ(readResearchTemplate(map, report).dump(), R"({"level":4})");
    EXPECT_TRUE(report.diagnostics.empty());

    ASSERT_TRUE(writeFileText(here, R"({"level":0})"));
    EXPECT_EQ(findResearchTemplate(map), here);
}

// A damaged tree is the installation's matter and reported nowhere; one that
// is no file to read (here a directory) is named in a warning.
TEST(Gd5Shared, ResearchTemplateThatIsNoObjectReadsEmpty) {
    TempDir dir;
    ASSERT_TRUE(makeDirectories(dir.file("data/json/research_template.json")));
    EXPECT_EQ(findResearchTemplate(dir.path()), dir.file("data/json/research_template.json"));
    Report report;
    EXPECT_TRUE(readResearchTemplate(dir.path(), report).is_object());
    EXPECT_TRUE(readResearchTemplate(dir.path(), report).empty());
    ASSERT_EQ(report.diagnostics.size(), 2u);
    EXPECT_EQ(report.diagnostics[0].code, "gd5.unreadable");
    EXPECT_EQ(report.diagnostics[0].message,
              dir.file("data/json/research_template.json") + " was not read: it is a directory");

    TempDir other;
    Report quiet;
    ASSERT_TRUE(writeFileText(other.file("data/json/research_template.json"), "[1,2"));
    EXPECT_TRUE(readResearchTemplate(other.path(), quiet).empty());
    ASSERT_TRUE(writeFileText(other.file("data/json/research_template.json"), "[1,2]"));
    EXPECT_TRUE(readResearchTemplate(other.path(), quiet).is_object());
    EXPECT_TRUE(quiet.diagnostics.empty());
}

TEST(Gd5Shared, FortLevels) {
    struct Case {
        const char* building;
        int level;
    };
    const Case cases[] = {
        {"Fort Lvl 4", 4},  {"Fort Lvl 20", 20}, {"Fort Lvl 007", 7},  {"Fort Lvl 21", 0},
        {"Fort Lvl 0", 0},  {"Fort Lvl ", 0},    {"Fort Lvl 3 ", 0},   {"Fort Lvl -3", 0},
        {"fort lvl 4", 0},  {"Fort Lvl4", 0},    {"Fort Lvl 99999999999999999999999999", 0},
        {"Fort Lvl 00000000000000000000000000005", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(parseFortLevel(c.building), c.level) << c.building;
}

}  // namespace
}  // namespace zelvarin
