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

// A link on the way to the tech tree, at any level below the folder
// searched, is never followed: the search stops there (a tree further up is
// not taken instead in silence) and the warning names the link.
TEST(Gd5Shared, ResearchTemplateIsNeverReadThroughALink) {
    namespace fs = std::filesystem;
    struct Case {
        const char* linked;  // below the map directory
        const char* target;  // below the private folder
    };
    const Case cases[] = {
        {"data", "private"},
        {"data/json", "private/json"},
        {"data/json/research_template.json", "private/json/research_template.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linked);
        TempDir dir;
        ASSERT_TRUE(writeFileText(dir.file("private/json/research_template.json"), R"({"secret":1})"));
        ASSERT_TRUE(writeFileText(dir.file("data/json/research_template.json"), R"({"installation":1})"));
        const std::string map = dir.file("maps/map");
        const std::string link = map + "/" + c.linked;
        ASSERT_TRUE(makeDirectories(fs::path(link).parent_path().string()));
        fs::create_symlink(dir.file(c.target), link);

        EXPECT_EQ(findResearchTemplate(map), map + "/data/json/research_template.json");
        Report report;
        EXPECT_EQ(readResearchTemplate(map, report), Json::object());
        ASSERT_EQ(report.diagnostics.size(), 1u);
        EXPECT_EQ(report.diagnostics[0].code, "gd5.unreadable");
        EXPECT_EQ(report.diagnostics[0].message, link + " was not read: it is a symbolic link");

        // The same below the map directory's own descriptor.
        const FileDescriptor fd = openDirectoryByPath(map);
        ASSERT_TRUE(fd.valid());
        Report again;
        EXPECT_EQ(readResearchTemplate(map, again, fd.get()), Json::object());
        EXPECT_EQ(again.diagnostics.size(), 1u);
    }
}

// The folders searched are the caller's path and its parents, links in
// them included; only below each is nothing followed.
TEST(Gd5Shared, ResearchTemplateAboveALinkedMapPathIsFound) {
    TempDir dir;
    ASSERT_TRUE(writeFileText(dir.file("install/data/json/research_template.json"), R"({"tank":{}})"));
    ASSERT_TRUE(makeDirectories(dir.file("real/map")));
    std::filesystem::create_directory_symlink(dir.file("real/map"), dir.file("install/map"));
    Report report;
    EXPECT_EQ(readResearchTemplate(dir.file("install/map"), report), Json::parse(R"({"tank":{}})"));
    EXPECT_TRUE(report.diagnostics.empty());
}

TEST(Gd5Shared, JsonFileBelowADirectoryNamesALinkOnTheWay) {
    TempDir dir;
    ASSERT_TRUE(writeFileText(dir.file("outside/meta.json"), R"({"secret":1})"));
    ASSERT_TRUE(writeFileText(dir.file("map/own/meta.json"), R"({"own":1})"));
    std::filesystem::create_directory_symlink(dir.file("outside"), dir.file("map/linked"));
    const FileDescriptor fd = openDirectoryByPath(dir.file("map"));
    ASSERT_TRUE(fd.valid());
    Report report;
    EXPECT_EQ(readJsonFileAt(fd.get(), dir.file("map"), "own/meta.json", report), Json::parse(R"({"own":1})"));
    EXPECT_TRUE(readJsonFileAt(fd.get(), dir.file("map"), "linked/meta.json", report).is_null());
    EXPECT_TRUE(readJsonFileAt(fd.get(), dir.file("map"), "missing/meta.json", report).is_null());
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].message, dir.file("map/linked") + " was not read: it is a symbolic link");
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
