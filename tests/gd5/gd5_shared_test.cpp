/*
 * Tests for the helpers shared by the GD5 reader and writer: tolerant JSON reading, the search for
 * GD5's tech tree (research_template.json), and fort-level parsing. The tree is sought in the map
 * folder and in up to four of its parents, nearest first. The search stops at a symbolic link
 * found below a searched folder, and it passes over anything that belongs to another user. Each
 * outcome is checked both by its return value and by the exact diagnostics written into a Report.
 * Damage inside a tree that is found is never reported, but a path that cannot be read as a file
 * is.
 */
#include "gd5/gd5_shared.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/files.h"
#include "core/text.h"
#include "support/temp_dir.h"

namespace zelvarin {
namespace {

using test::TempDir;

// Each case reads one file into a fresh Report. A missing or empty file reads as null and warns
// nothing. Text that does not parse, including trailing words and either style of comment, also
// reads as null but adds exactly one gd5.badjson warning.
TEST(Gd5Shared, ReadJsonFileToleratesDamage) {
    TempDir dir;
    struct Case {
        const char* name;
        // A null content means the file is never written, so that case reads a path that does not
        // exist.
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
        // This is an ASSERT because the checks below index diagnostics[0], which needs exactly one
        // entry when a warning is expected.
        ASSERT_EQ(report.diagnostics.size(), c.warns ? 1u : 0u) << c.name;
        if (c.warns) {
            EXPECT_EQ(report.diagnostics[0].code, "gd5.badjson");
            EXPECT_EQ(report.diagnostics[0].severity, kWarning);
            // rfind with position 0 returns 0 only when the message starts with the path followed
            // by the fixed wording.
            EXPECT_EQ(report.diagnostics[0].message.rfind(path + " is not valid JSON and was skipped: ", 0), 0u)
                << report.diagnostics[0].message;
        }
    }
}

// Counting up from a/b/c/d/map, "a" is the fourth parent and the temp root is the fifth. So a tree
// at a/data/json is found, while the one at the root is out of reach.
TEST(Gd5Shared, ResearchTemplateIsSoughtFourLevelsUp) {
    TempDir dir;
    const std::string map = dir.file("a/b/c/d/map");
    ASSERT_TRUE(makeDirectories(map));
    const std::string tooFar = dir.file("data/json/research_template.json");
    const std::string fourUp = dir.file("a/data/json/research_template.json");
    const std::string here = map + "/data/json/research_template.json";
    Report report;
    ASSERT_TRUE(writeFileText(tooFar, R"({"far":1})"));
    // When nothing is found, the result is an empty string and the read gives an empty result.
    EXPECT_EQ(findResearchTemplate(map), "");
    EXPECT_TRUE(readResearchTemplate(map, report).empty());

    ASSERT_TRUE(writeFileText(fourUp, R"({"level":4})"));
    EXPECT_EQ(findResearchTemplate(map), fourUp);
    EXPECT_EQ(readResearchTemplate(map, report).dump(), R"({"level":4})");
    // Neither the failed search nor the successful read added a diagnostic.
    EXPECT_TRUE(report.diagnostics.empty());

    // The map folder's own tree is checked before its parents', so it wins over the one four
    // levels up.
    ASSERT_TRUE(writeFileText(here, R"({"level":0})"));
    EXPECT_EQ(findResearchTemplate(map), here);
}

// A damaged tree is the installation's matter and reported nowhere; one that
// is no file to read (here a directory) is named in a warning.
TEST(Gd5Shared, ResearchTemplateThatIsNoObjectReadsEmpty) {
    TempDir dir;
    ASSERT_TRUE(makeDirectories(dir.file("data/json/research_template.json")));
    // The search only locates the path; it does not check that the path is a file.
    EXPECT_EQ(findResearchTemplate(dir.path()), dir.file("data/json/research_template.json"));
    Report report;
    EXPECT_TRUE(readResearchTemplate(dir.path(), report).is_object());
    EXPECT_TRUE(readResearchTemplate(dir.path(), report).empty());
    // There is one warning per read, and the reads above made two.
    ASSERT_EQ(report.diagnostics.size(), 2u);
    EXPECT_EQ(report.diagnostics[0].code, "gd5.unreadable");
    EXPECT_EQ(report.diagnostics[0].message,
              dir.file("data/json/research_template.json") + " was not read: it is a directory");

    TempDir other;
    Report quiet;
    // An unclosed array reads empty and adds nothing to quiet.
    ASSERT_TRUE(writeFileText(other.file("data/json/research_template.json"), "[1,2"));
    EXPECT_TRUE(readResearchTemplate(other.path(), quiet).empty());
    ASSERT_TRUE(writeFileText(other.file("data/json/research_template.json"), "[1,2]"));
    // A well-formed array is still not taken as the tree: the result is an object, and no warning
    // is given.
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
    // The link sits at each depth in turn: the data folder, the json folder, and the file itself.
    // Each one points into the private copy.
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
        // The link's parent folders must exist before create_symlink; for "data", that parent is
        // the map folder.
        ASSERT_TRUE(makeDirectories(fs::path(link).parent_path().string()));
        fs::create_symlink(dir.file(c.target), link);

        // The search returns the path through the link. Only the read refuses it.
        EXPECT_EQ(findResearchTemplate(map), map + "/data/json/research_template.json");
        Report report;
        // The result is an empty object, not the installation's tree two levels up: the search
        // ends at the link.
        EXPECT_EQ(readResearchTemplate(map, report), Json::object());
        ASSERT_EQ(report.diagnostics.size(), 1u);
        EXPECT_EQ(report.diagnostics[0].code, "gd5.unreadable");
        EXPECT_EQ(report.diagnostics[0].message, link + " was not read: it is a symbolic link");

        // The same below the map directory's own descriptor.
        const FileDescriptor fd = openDirectoryByPath(map);
        ASSERT_TRUE(fd.valid());
        Report again;
        // Passing the map folder's descriptor gives the same outcome and one warning.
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
    // The map path given is itself a link into real/map, which has no tree of its own.
    std::filesystem::create_directory_symlink(dir.file("real/map"), dir.file("install/map"));
    Report report;
    // The parents searched are those of the path as given, so install/data is found; links in that
    // path are followed.
    EXPECT_EQ(readResearchTemplate(dir.file("install/map"), report), Json::parse(R"({"tank":{}})"));
    EXPECT_TRUE(report.diagnostics.empty());
}

// A tech tree that another user's folder or file leads to could have been
// planted there (a shared folder such as the temporary directory is anyone's):
// it is passed over with a warning that names it, and the search goes on to
// the installation further up. Root gives each piece in turn to another
// user; a caller who is not root cannot.
TEST(Gd5Shared, ResearchTemplateOfAnotherUserIsPassedOver) {
    // Giving files to another user needs an effective user id of 0, so the test skips otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    constexpr uid_t kOther = 65534;
    // The empty piece stands for the shared folder itself. Each later piece is one step deeper
    // toward the planted file.
    const char* const pieces[] = {"", "data", "data/json", "data/json/research_template.json"};
    for (const char* piece : pieces) {
        SCOPED_TRACE(piece);
        TempDir dir;
        const std::string shared = dir.file("shared");
        const std::string map = shared + "/map";
        ASSERT_TRUE(makeDirectories(map));
        const std::string planted = shared + "/data/json/research_template.json";
        const std::string installed = dir.file("data/json/research_template.json");
        ASSERT_TRUE(writeFileText(planted, R"({"planted":{}})"));
        ASSERT_TRUE(writeFileText(installed, R"({"installed":{}})"));
        const std::string foreign = *piece == '\0' ? shared : shared + "/" + piece;
        // lchown changes the owner of the entry itself and would not follow a link.
        ASSERT_EQ(::lchown(foreign.c_str(), kOther, kOther), 0);

        const std::string warning = "passed over GD5's tech tree at " + planted + ": " + foreign +
                                    " belongs to user 65534, who is neither this process's user nor root, so another "
                                    "user may have put it there";
        Report report;
        // find and read each pass over the planted tree, which is one level up, and go on to the
        // installed one two levels up. Each warns once, so the report ends with two identical
        // warnings.
        EXPECT_EQ(findResearchTemplate(map, -1, &report), installed);
        EXPECT_EQ(readResearchTemplate(map, report), Json::parse(R"({"installed":{}})"));
        ASSERT_EQ(report.diagnostics.size(), 2u);
        for (const Diagnostic& d : report.diagnostics) {
            EXPECT_EQ(d.code, "gd5.research");
            EXPECT_EQ(d.severity, kWarning);
            EXPECT_EQ(d.message, warning);
        }
        // The map directory's own tree, below another user's folders, likewise.
        ASSERT_TRUE(writeFileText(map + "/data/json/research_template.json", R"({"own":{}})"));
        // Only the map folder changes owner here; the foreign piece from above is still in place.
        ASSERT_EQ(::chown(map.c_str(), kOther, kOther), 0);
        const FileDescriptor fd = openDirectoryByPath(map);
        Report again;
        EXPECT_EQ(readResearchTemplate(map, again, fd.get()), Json::parse(R"({"installed":{}})"));
        ASSERT_EQ(again.diagnostics.size(), 2u);
        // Only the first warning is checked. It names the map folder's own tree and the map folder
        // as the foreign owner.
        EXPECT_EQ(again.diagnostics[0].message,
                  "passed over GD5's tech tree at " + map + "/data/json/research_template.json: " + map +
                      " belongs to user 65534, who is neither this process's user nor root, so another user may "
                      "have put it there");
    }
}

// A link on the way that belongs to another user is passed over as its
// folder would be; one of this user is named as unreadable, as before.
TEST(Gd5Shared, ResearchTemplateLinkOfAnotherUserIsPassedOver) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    TempDir dir;
    const std::string map = dir.file("shared/map");
    ASSERT_TRUE(makeDirectories(map));
    ASSERT_TRUE(writeFileText(dir.file("elsewhere/json/research_template.json"), R"({"elsewhere":{}})"));
    ASSERT_TRUE(writeFileText(dir.file("data/json/research_template.json"), R"({"installed":{}})"));
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), dir.file("shared/data"));
    // lchown gives only the link to the other user, while elsewhere stays with this user. A link
    // owned by this user would instead be named as unreadable.
    ASSERT_EQ(::lchown(dir.file("shared/data").c_str(), 65534, 65534), 0);
    Report report;
    EXPECT_EQ(readResearchTemplate(map, report), Json::parse(R"({"installed":{}})"));
    // The search passes over the link and goes on to the installed tree without a second warning.
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].code, "gd5.research");
    EXPECT_TRUE(startsWith(report.diagnostics[0].message, "passed over GD5's tech tree at " +
                                                             dir.file("shared/data/json/research_template.json") +
                                                             ": " + dir.file("shared/data") + " belongs to user 65534"))
        << report.diagnostics[0].message;
}

TEST(Gd5Shared, JsonFileBelowADirectoryNamesALinkOnTheWay) {
    TempDir dir;
    ASSERT_TRUE(writeFileText(dir.file("outside/meta.json"), R"({"secret":1})"));
    ASSERT_TRUE(writeFileText(dir.file("map/own/meta.json"), R"({"own":1})"));
    std::filesystem::create_directory_symlink(dir.file("outside"), dir.file("map/linked"));
    // The descriptor fixes the folder that relative paths are resolved from, so the links inside
    // it are judged on the way down.
    const FileDescriptor fd = openDirectoryByPath(dir.file("map"));
    ASSERT_TRUE(fd.valid());
    Report report;
    EXPECT_EQ(readJsonFileAt(fd.get(), dir.file("map"), "own/meta.json", report), Json::parse(R"({"own":1})"));
    EXPECT_TRUE(readJsonFileAt(fd.get(), dir.file("map"), "linked/meta.json", report).is_null());
    EXPECT_TRUE(readJsonFileAt(fd.get(), dir.file("map"), "missing/meta.json", report).is_null());
    // Only the linked read warns; a missing file reads as null silently.
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].message, dir.file("map/linked") + " was not read: it is a symbolic link");
}

// Only "Fort Lvl " followed by digits whose value lies from 1 to 20 gives a level, and leading
// zeros are allowed. Any other text gives 0, as does an out-of-range value. That covers a trailing
// space, a sign, lower case, a missing space and a number too long to hold.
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
