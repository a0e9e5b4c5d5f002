/*
 * Tests the descriptor calls that resolve a relative path against an open directory and never
 * leave it. The fixture builds root/a/b/file.txt plus a secret file outside root, and keeps root
 * open as a FileDescriptor. Each test plants links toward the outside folder to show they are not
 * followed. The tests cover opening, creating files and making folders, removing trees, and the
 * move and release rules of FileDescriptor itself.
 */
#include "core/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace zelvarin {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// A map-like tree: root/a/b/file.txt, plus root/outside/secret.txt that a
// link below root points at.
class OpenBeneath : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.file("root/a/b"));
        fs::create_directories(dir.file("outside"));
        std::ofstream(dir.file("root/a/b/file.txt")) << "inside";
        std::ofstream(dir.file("outside/secret.txt")) << "secret";
        // reset takes ownership of the raw descriptor. An ASSERT in SetUp fails the test before
        // its body runs.
        root.reset(::open(dir.file("root").c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_TRUE(root.valid());
    }
    TempDir dir;
    FileDescriptor root;
};

TEST_F(OpenBeneath, OpensFilesAndFoldersBelowTheBase) {
    // Repeated slashes and "." pieces must resolve to the same file. The plain path is listed
    // twice to show that a second open of the same file works too.
    for (const char* path : {"a/b/file.txt", "a//b/./file.txt", "./a/b/file.txt", "a/b/file.txt"}) {
        FileDescriptor fd = openBeneath(root.get(), path, O_RDONLY);
        ASSERT_TRUE(fd.valid()) << path;
        char text[16] = {};
        // The buffer is zero-filled and longer than the 6 bytes of "inside", so EXPECT_STREQ finds
        // a terminator.
        EXPECT_EQ(::read(fd.get(), text, sizeof text), 6) << path;
        EXPECT_STREQ(text, "inside") << path;
    }
    EXPECT_TRUE(openBeneath(root.get(), "a/b", O_RDONLY | O_DIRECTORY).valid());
    // An empty path opens the base directory itself.
    EXPECT_TRUE(openBeneath(root.get(), "", O_RDONLY | O_DIRECTORY).valid());
}

TEST_F(OpenBeneath, CreatesTheLastPieceWithTheCallersFlags) {
    FileDescriptor fd = openBeneath(root.get(), "a/new.txt", O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_TRUE(fd.valid());
    EXPECT_TRUE(fs::is_regular_file(dir.file("root/a/new.txt")));
    // O_EXCL on a file that now exists must fail with EEXIST, which shows the caller's flags reach
    // the final open.
    EXPECT_FALSE(openBeneath(root.get(), "a/new.txt", O_WRONLY | O_CREAT | O_EXCL, 0600).valid());
    EXPECT_EQ(errno, EEXIST);
}

TEST_F(OpenBeneath, NeverFollowsALinkNorLeavesTheBase) {
    fs::create_directory_symlink(dir.file("outside"), dir.file("root/a/linked"));
    fs::create_symlink(dir.file("outside/secret.txt"), dir.file("root/a/b/link.txt"));
    struct Case {
        const char* path;
        int flags;
    };
    // The cases cover a linked folder in the middle, a link as the last piece, a create through a
    // link, ".." escapes and an absolute path. Each one must give an invalid descriptor.
    const Case cases[] = {
        {"a/linked/secret.txt", O_RDONLY},
        {"a/linked", O_RDONLY | O_DIRECTORY},
        {"a/linked/new.txt", O_WRONLY | O_CREAT},
        {"a/b/link.txt", O_RDONLY},
        {"../outside/secret.txt", O_RDONLY},
        {"a/../../outside/secret.txt", O_RDONLY},
        {"/etc/passwd", O_RDONLY},
    };
    for (const Case& c : cases) EXPECT_FALSE(openBeneath(root.get(), c.path, c.flags).valid()) << c.path;
    // The create through "a/linked" left nothing in the outside folder.
    EXPECT_FALSE(fs::exists(dir.file("outside/new.txt")));
}

// A folder made below the base is the one made: anything already at the name,
// a link to a folder elsewhere above all, makes it fail.
TEST_F(OpenBeneath, MakesOnlyNewFolders) {
    fs::create_directory_symlink(dir.file("outside"), dir.file("root/linked"));
    // An existing folder, a link to a folder and a file all count as taken, and each must fail
    // with EEXIST.
    for (const char* taken : {"a", "linked", "a/b/file.txt"}) {
        EXPECT_FALSE(makeDirectoryBeneath(root.get(), taken, 0700).valid()) << taken;
        EXPECT_EQ(errno, EEXIST) << taken;
    }
    const FileDescriptor made = makeDirectoryBeneath(root.get(), "new", 0700);
    ASSERT_TRUE(made.valid());
    struct stat st {};
    ASSERT_EQ(::fstat(made.get(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The new folder keeps the mode asked for, 0700, in its permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Removing a tree removes the links in it, never what they point at.
TEST_F(OpenBeneath, RemovesATreeWithoutFollowingItsLinks) {
    fs::create_directory_symlink(dir.file("outside"), dir.file("root/a/linked"));
    fs::create_symlink(dir.file("outside/secret.txt"), dir.file("root/a/b/link.txt"));
    fs::create_directory_symlink(dir.file("outside"), dir.file("root/top"));
    // "a" holds a folder link and a file link, and "top" is itself a folder link. Removing a name
    // that does not exist also reports success.
    EXPECT_TRUE(removeBeneath(root.get(), "a"));
    EXPECT_TRUE(removeBeneath(root.get(), "top"));
    EXPECT_TRUE(removeBeneath(root.get(), "missing"));
    EXPECT_TRUE(fs::is_empty(dir.file("root")));
    // The link targets survive: the secret file is still a regular file.
    EXPECT_TRUE(fs::is_regular_file(dir.file("outside/secret.txt")));
}

TEST(FileDescriptorOwnership, ClosesOnceAndHandsOver) {
    TempDir dir;
    int raw = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(raw, 0);
    FileDescriptor a(raw);
    // After the move, a no longer holds a descriptor and b holds the same raw number.
    FileDescriptor b(std::move(a));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), raw);
    const int taken = b.release();
    EXPECT_FALSE(b.valid());
    // release hands back the number without closing it, so ::close returning 0 shows the
    // descriptor was still open.
    EXPECT_EQ(::close(taken), 0);
}

}  // namespace
}  // namespace zelvarin
