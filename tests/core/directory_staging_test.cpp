// The staging below a directory descriptor, used directly: what a commit
// leaves, and what a staging that never commits leaves.
#include "core/directory_staging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "support/dir_snapshot.h"
#include "support/temp_dir.h"

namespace zelvarin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

FileDescriptor openDir(const std::string& path) {
    return FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A commit moves in what was staged and takes away the owned names that
// were not staged (a file, a folder with everything in it: a map written
// without a sidecar loses its old one); it leaves no record, no temporary
// and no old name, and every other entry as it was.
TEST(DirectoryStaging, ACommitLeavesExactlyTheNewFilesAndTheOthers) {
    TempDir dir;
    ASSERT_TRUE(writeFileText(dir.file("a"), "old a"));
    ASSERT_TRUE(writeFileText(dir.file("b"), "old b"));
    ASSERT_TRUE(writeFileText(dir.file("f/inside/x"), "old x"));
    ASSERT_TRUE(writeFileText(dir.file("mine.txt"), "not the writer's"));
    {
        DirectoryStaging staging({"a", "b"}, {"f"});
        std::string error;
        ASSERT_TRUE(staging.open(openDir(dir.path()), dir.path(), error)) << error;
        ASSERT_TRUE(staging.stageFile("a", "new a", 5, error)) << error;
        ASSERT_TRUE(staging.commit(error)) << error;
    }
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a", "mine.txt"}));
    Bytes a;
    ASSERT_TRUE(readFileBytes(dir.file("a"), a));
    EXPECT_EQ(std::string(a.begin(), a.end()), "new a");
}

// A staging that goes without its commit removes what it staged, file and
// folder, and nothing else.
TEST(DirectoryStaging, AStagingThatNeverCommitsLeavesTheDirectoryAsItWas) {
    TempDir dir;
    ASSERT_TRUE(writeFileText(dir.file("a"), "old a"));
    ASSERT_TRUE(writeFileText(dir.file("f/x"), "old x"));
    const test::Snapshot before = test::snapshot(dir.path());
    {
        DirectoryStaging staging({"a"}, {"f"});
        std::string error;
        ASSERT_TRUE(staging.open(openDir(dir.path()), dir.path(), error)) << error;
        ASSERT_TRUE(staging.stageFile("a", "new a", 5, error)) << error;
        const FileDescriptor folder = staging.stageFolder("f", error);
        ASSERT_TRUE(folder.valid()) << error;
        ASSERT_TRUE(writeFileBeneath(folder.get(), "y", "new y", 5));
        EXPECT_FALSE(staging.stageFile("f", "a folder's name", 15, error));
        EXPECT_EQ(error, "could not write " + dir.file("f"));
    }
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

}  // namespace
}  // namespace zelvarin
