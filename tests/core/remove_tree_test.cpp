/*
 * Tests removeTree on a tree holding files, an empty directory, a fifo and a link to an outside
 * directory. It also covers a plain file, a top-level link and a missing path. Every call must
 * report success and leave nothing at the path, while the file behind the links survives.
 */
#include "core/remove_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/files.h"
#include "support/temp_dir.h"

namespace zelvarin {
namespace {

using test::TempDir;

// Whatever stands at the path goes, a whole tree too, and nothing a link
// inside it points to is touched.
TEST(RemoveTree, RemovesWhatStandsThereAndFollowsNoLink) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string outside = dir.file("outside");
    ASSERT_TRUE(writeFileText(outside + "/kept.txt", "kept"));
    const std::string tree = dir.file("tree");
    ASSERT_TRUE(writeFileText(tree + "/a.txt", "a"));
    ASSERT_TRUE(writeFileText(tree + "/deep/er/b.txt", "b"));
    ASSERT_TRUE(makeDirectories(tree + "/empty"));
    // This link inside the tree points outside it, so removal must drop the link itself, not the
    // directory it leads to.
    fs::create_directory_symlink(outside, tree + "/deep/link");
    // A fifo is an entry that is neither a regular file nor a directory.
    ASSERT_EQ(::mkfifo((tree + "/fifo").c_str(), 0600), 0);
    ASSERT_TRUE(writeFileText(dir.file("file"), "file"));
    fs::create_directory_symlink(outside, dir.file("link"));

    // A path with nothing at it also counts as removed.
    for (const std::string& path : {tree, dir.file("file"), dir.file("link"), dir.file("nothing")}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(removeTree(path));
        EXPECT_EQ(fileKindOf(path), FileKind::None);
    }
    EXPECT_TRUE(removeTree(""));
    Bytes kept;
    EXPECT_TRUE(readFileBytes(outside + "/kept.txt", kept));
    // kept.txt still holds all 4 bytes of "kept".
    EXPECT_EQ(kept.size(), 4U);
}

}  // namespace
}  // namespace zelvarin
