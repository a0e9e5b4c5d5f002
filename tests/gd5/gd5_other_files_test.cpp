/*
 * Tests that otherMapDirectoryEntries lists whatever a map folder holds beyond the map's own
 * files, its sidecar folder and the writer's .zelvarin-tmp and .zelvarin-old leftovers. The list
 * is sorted, with real folders marked by a trailing slash, and links are named rather than
 * followed. warnOfOtherMapFiles turns a non-empty list into one gd5.notkept warning that names the
 * first five entries and counts the rest.
 */
#include "gd5/gd5_other_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "support/gd5_fixture.h"
#include "support/temp_dir.h"

namespace zelvarin {
namespace {

using Names = std::vector<std::string>;

void plant(const test::TempDir& dir, const std::vector<std::string>& files) {
    // ASSERT inside a void helper returns only from plant, so a failed write is reported and the
    // test body goes on.
    for (const std::string& file : files) ASSERT_TRUE(writeFileText(dir.file(file), "x")) << file;
}

TEST(OtherMapFiles, TheMapsOwnFilesAndTheLibrarysTemporariesAreNotOthers) {
    test::TempDir dir;
    test::Gd5Fixture().write(dir.path());
    // data/json/research_template.json makes data a folder the reader knows, unlike the next test,
    // where data/ without it is listed.
    plant(dir, {"political.png", "cores.png", "terrain.png", "zelvarin_sidecar/sidecar.json",
                "meta.json.zelvarin-tmp", "zelvarin_sidecar.zelvarin-tmp/sidecar.json",
                "zelvarin_sidecar.zelvarin-old/sidecar.json", "data/json/research_template.json"});
    EXPECT_EQ(otherMapDirectoryEntries(dir.path()), Names{});
    Report report;
    warnOfOtherMapFiles(dir.path(), report);
    EXPECT_TRUE(report.diagnostics.empty());
}

TEST(OtherMapFiles, OthersAreListedSortedWithoutFollowingLinks) {
    test::TempDir dir;
    test::Gd5Fixture().write(dir.path());
    // A "data" folder without the tech tree is no folder of the reader's.
    plant(dir, {"preview.png", "README.txt", "localisation/en.json", "data/notes.txt", ".hidden",
                "map_data.json.bak", "Meta.json"});
    // lang links to a folder yet is listed without a slash, and dangling points nowhere and is
    // still listed.
    std::filesystem::create_directory_symlink(dir.file("localisation"), dir.file("lang"));
    std::filesystem::create_symlink(dir.file("nowhere"), dir.file("dangling"));
    // The sort is by byte, so .hidden and the upper-case names come before lower-case ones.
    // Meta.json differs from meta.json only in case and counts as another file.
    EXPECT_EQ(otherMapDirectoryEntries(dir.path()),
              (Names{".hidden", "Meta.json", "README.txt", "dangling", "data/", "lang", "localisation/",
                     "map_data.json.bak", "preview.png"}));

    Report report;
    warnOfOtherMapFiles(dir.path(), report);
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].code, "gd5.notkept");
    EXPECT_EQ(report.diagnostics[0].severity, kWarning);
    EXPECT_EQ(report.diagnostics[0].message,
              dir.path() + ": not kept: \".hidden\", \"Meta.json\", \"README.txt\", \"dangling\", \"data/\" and 4 "
                           "more (not part of the map: a map written from this one leaves them out)");
}

TEST(OtherMapFiles, ADirectoryThatCannotBeListedHasNone) {
    test::TempDir dir;
    // A folder that does not exist yields an empty list, not an error.
    EXPECT_EQ(otherMapDirectoryEntries(dir.file("missing")), Names{});
}

}  // namespace
}  // namespace zelvarin
