/*
 * Tests the path helpers and file reads and writes of core/files against a temporary directory.
 * The pure string functions joinPath and normalPath are checked against tables of inputs. The
 * reads are checked both by path and below an open directory: only regular files are read, a link
 * at the last piece or anywhere below the base is refused, and a failed read leaves the output
 * untouched. A test hook swaps files and folders between the look and the open, to show the opened
 * file is checked again. Writes below a directory only make new files.
 */
#include "core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "core/text.h"
#include "support/temp_dir.h"

namespace zelvarin {
namespace {

using test::TempDir;

TEST(Files, JoinPath) {
    struct Case {
        const char* dir;
        const char* name;
        const char* joined;
    };
    // An empty dir gives the name alone, an empty name leaves a trailing slash, and an absolute
    // name replaces the dir. Neither ".." nor a double slash is resolved.
    const Case cases[] = {
        {"", "name", "name"},       {"a", "", "a/"},          {"a/", "b", "a/b"},
        {"a", "/abs", "/abs"},      {"a", "b/../c", "a/b/../c"}, {"a//b", "c", "a//b/c"},
    };
    for (const Case& c : cases) EXPECT_EQ(joinPath(c.dir, c.name), c.joined) << c.dir << " + " << c.name;
}

TEST(Files, NormalPath) {
    struct Case {
        const char* path;
        const char* normal;
    };
    // "." pieces and trailing slashes go, and ".." cancels the piece before it. A leading ".."
    // with nothing to cancel is kept, a path that cancels to nothing becomes ".", and "/" stays
    // "/".
    const Case cases[] = {
        {"a/b", "a/b"},       {"a/b/", "a/b"},   {"a/./b/.", "a/b"}, {"a/z/../b", "a/b"}, {"a//b///", "a/b"},
        {"/", "/"},           {"/a/", "/a"},     {".", "."},         {"./", "."},         {"a/..", "."},
        {"../a/", "../a"},    {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(normalPath(c.path), c.normal) << c.path;
}

TEST(Files, PathTests) {
    TempDir dir;
    const std::string file = dir.file("f");
    ASSERT_TRUE(writeFileText(file, "x"));
    EXPECT_TRUE(pathExists(file));
    EXPECT_FALSE(isDirectory(file));
    EXPECT_TRUE(pathExists(dir.path()));
    EXPECT_TRUE(isDirectory(dir.path()));
    EXPECT_FALSE(pathExists(dir.file("missing")));
    std::filesystem::create_symlink(dir.file("missing"), dir.file("dangling"));
    // A dangling link counts as missing: pathExists looks at what the link points to.
    EXPECT_FALSE(pathExists(dir.file("dangling")));
}

TEST(Files, MakeDirectories) {
    TempDir dir;
    // A directory that already exists counts as success.
    EXPECT_TRUE(makeDirectories(dir.path()));
    EXPECT_TRUE(makeDirectories(dir.file("a/b/c")));
    EXPECT_TRUE(isDirectory(dir.file("a/b/c")));
    ASSERT_TRUE(writeFileText(dir.file("plain"), ""));
    // A file in the way makes it fail, and so does an empty path.
    EXPECT_FALSE(makeDirectories(dir.file("plain")));
    EXPECT_FALSE(makeDirectories(""));
}

TEST(Files, WriteFileCreatesParentsAndTruncates) {
    TempDir dir;
    const std::string path = dir.file("x/y/file.bin");
    ASSERT_TRUE(writeFileText(path, "longer text"));
    // The shorter second write must truncate: nothing of "longer text" remains.
    ASSERT_TRUE(writeFileText(path, "short"));
    Bytes read;
    ASSERT_TRUE(readFileBytes(path, read));
    EXPECT_EQ(std::string(read.begin(), read.end()), "short");

    ASSERT_TRUE(writeFile(dir.file("empty"), nullptr, 0));
    // The output starts non-empty, so reading the empty file must replace its contents rather than
    // append to them.
    Bytes empty{9};
    ASSERT_TRUE(readFileBytes(dir.file("empty"), empty));
    EXPECT_TRUE(empty.empty());
}

TEST(Files, WriteFileFailures) {
    TempDir dir;
    EXPECT_FALSE(writeFileText(dir.path(), "a directory"));
    ASSERT_TRUE(writeFileText(dir.file("plain"), ""));
    EXPECT_FALSE(writeFileText(dir.file("plain/under"), "parent is a file"));
    // A full device must not look like success.
    if (pathExists("/dev/full")) {
        // Every write to /dev/full fails, so 64 KiB of text must come back as a failure.
        EXPECT_FALSE(writeFileText("/dev/full", std::string(1 << 16, 'x')));
    }
}

TEST(Files, ReadFileBytesRefusesWhatIsNotARegularFile) {
    TempDir dir;
    // Every refusal below must leave out as {1, 2, 3}; this is checked after the last one.
    Bytes out{1, 2, 3};
    EXPECT_FALSE(readFileBytes(dir.file("missing"), out));
    EXPECT_FALSE(readFileBytes(dir.path(), out));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(readFileBytes(dir.file("fifo"), out));
    // A link to a readable file is not followed.
    ASSERT_TRUE(writeFileText(dir.file("target"), "target"));
    std::filesystem::create_symlink(dir.file("target"), dir.file("link"));
    EXPECT_FALSE(readFileBytes(dir.file("link"), out));
    // A file one byte over the bound (sparse: it takes no room) is not read.
    ASSERT_TRUE(writeFileText(dir.file("huge"), ""));
    // resize_file makes the file sparse, so it is kMaxReadFileBytes + 1 bytes long without filling
    // the disk.
    std::filesystem::resize_file(dir.file("huge"), kMaxReadFileBytes + 1);
    EXPECT_FALSE(readFileBytes(dir.file("huge"), out));
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
    // The folders before the last piece are the caller's, links included.
    std::filesystem::create_directory_symlink(dir.path(), dir.file("folder_link"));
    // Only the last piece is refused as a link: "folder_link" lies before it and is followed.
    ASSERT_TRUE(readFileBytes(dir.file("folder_link/target"), out));
    EXPECT_EQ(bytesToString(out), "target");
}

// A map-like tree for the reads below a directory: root/f, root/sub/f and
// root/sub/deep/f, with outside/f beside root holding a secret, and links
// below root that lead to it.
class BelowADirectory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(writeFileText(dir.file("root/f"), "top"));
        ASSERT_TRUE(writeFileText(dir.file("root/sub/f"), "sub"));
        ASSERT_TRUE(writeFileText(dir.file("root/sub/deep/f"), "deep"));
        ASSERT_TRUE(writeFileText(dir.file("root/plain"), "plain"));
        ASSERT_TRUE(writeFileText(dir.file("outside/f"), "secret"));
        ASSERT_TRUE(writeFileText(dir.file("outside/deep/f"), "secret"));
        // Three links lead out: one to a folder from root, one to a folder from sub, and one to a
        // file from sub.
        std::filesystem::create_directory_symlink(dir.file("outside"), dir.file("root/linked_dir"));
        std::filesystem::create_directory_symlink(dir.file("outside/deep"), dir.file("root/sub/linked_deep"));
        std::filesystem::create_symlink(dir.file("outside/f"), dir.file("root/sub/linked_f"));
        root = openDirectoryByPath(dir.file("root"));
        ASSERT_TRUE(root.valid());
    }
    TempDir dir;
    FileDescriptor root;
};

TEST_F(BelowADirectory, ReadsOnlyRegularFilesBelowWithoutFollowingALink) {
    struct Case {
        const char* relative;
        const char* read;  // nullptr: refused
    };
    // A read succeeds only for a regular file reached through real folders. Links at any depth,
    // ".." escapes, absolute and empty paths, folders, a file used as a folder and a missing
    // folder are all refused.
    const Case cases[] = {
        {"f", "top"},
        {"sub/f", "sub"},
        {"./sub//deep/f", "deep"},
        {"linked_dir/f", nullptr},
        {"linked_dir/deep/f", nullptr},
        {"sub/linked_deep/f", nullptr},
        {"sub/linked_f", nullptr},
        {"../outside/f", nullptr},
        {"sub/../../outside/f", nullptr},
        {"/etc/hostname", nullptr},
        {"", nullptr},
        {"sub", nullptr},
        {"sub/", nullptr},
        {"plain/f", nullptr},
        {"missing/f", nullptr},
    };
    for (const Case& c : cases) {
        // out starts as {7}, so a refused read must leave exactly "\x07" in it.
        Bytes out{7};
        const bool read = readFileBytesAt(root.get(), c.relative, out);
        EXPECT_EQ(read, c.read != nullptr) << c.relative;
        EXPECT_EQ(bytesToString(out), c.read != nullptr ? c.read : "\x07") << c.relative;
    }
}

TEST_F(BelowADirectory, KindBeneathNamesTheFirstLinkOnTheWay) {
    struct Case {
        const char* relative;
        FileKind kind;
        const char* stoppedAt;
    };
    // stoppedAt gives the normalised path of the first link on the way, or of the whole path when
    // nothing stopped it. ".." and absolute paths give Unknown with no place.
    const Case cases[] = {
        {"sub/deep/f", FileKind::Regular, "sub/deep/f"},
        {"./sub//f", FileKind::Regular, "sub/f"},
        {"sub/deep", FileKind::Directory, "sub/deep"},
        {"linked_dir/deep/f", FileKind::Link, "linked_dir"},
        {"sub/linked_deep/f", FileKind::Link, "sub/linked_deep"},
        {"sub/linked_f", FileKind::Link, "sub/linked_f"},
        {"sub/missing", FileKind::None, "sub/missing"},
        {"missing/f", FileKind::None, ""},
        {"plain/f", FileKind::None, ""},
        {"../outside/f", FileKind::Unknown, ""},
        {"/etc", FileKind::Unknown, ""},
    };
    for (const Case& c : cases) {
        // "before" is a marker that shows whether the call wrote stoppedAt at all.
        std::string stoppedAt = "before";
        EXPECT_EQ(fileKindBeneath(root.get(), c.relative, stoppedAt), c.kind) << c.relative;
        // Only a link or the last piece says where it stopped.
        if (c.kind != FileKind::None || std::string(c.stoppedAt) != "") {
            EXPECT_EQ(stoppedAt, c.stoppedAt) << c.relative;
        }
    }
}

// Swaps what a test names, at the moment the read has looked at a file and
// not yet opened it.
std::function<void(const std::string&)> swapBeforeOpen;
// The hook is installed as this plain function, which forwards to the std::function a test has
// set.
void callSwap(const std::string& relative) {
    if (swapBeforeOpen) swapBeforeOpen(relative);
}
struct SwapHook {
    // The constructor sets the callable before the hook, so the hook never calls an empty
    // function.
    explicit SwapHook(std::function<void(const std::string&)> swap) {
        swapBeforeOpen = std::move(swap);
        setBeforeOpenHookForTesting(&callSwap);
    }
    ~SwapHook() {
        // The destructor clears the hook first, so later tests read files with no swap.
        setBeforeOpenHookForTesting(nullptr);
        swapBeforeOpen = nullptr;
    }
};

// The look before the open is no guard: what is opened is checked again, so
// a link or a FIFO put in its place in between is refused, at once.
TEST_F(BelowADirectory, AFileSwappedAfterTheLookIsNotRead) {
    namespace fs = std::filesystem;
    const std::string victim = dir.file("root/sub/f");
    struct Swap {
        const char* what;
        std::function<void()> plant;
    };
    const Swap swaps[] = {
        {"a link", [&] { fs::create_symlink(dir.file("outside/f"), victim); }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(victim.c_str(), 0600), 0); }},
    };
    for (const Swap& swap : swaps) {
        // Each swap is tried through readFileBytesAt below root and through readFileBytes by full
        // path.
        for (const bool below : {false, true}) {
            SCOPED_TRACE(std::string(swap.what) + (below ? ", read below root" : ", read by path"));
            // The previous round left a link or a FIFO at this name, so it is removed and the file
            // written again.
            fs::remove(victim);
            ASSERT_TRUE(writeFileText(victim, "sub"));
            int calls = 0;
            const SwapHook hook([&](const std::string&) {
                ++calls;
                fs::remove(victim);
                swap.plant();
            });
            Bytes out;
            EXPECT_FALSE(below ? readFileBytesAt(root.get(), "sub/f", out) : readFileBytes(victim, out));
            // Exactly one call shows the read looked once and did not retry after the swap.
            EXPECT_EQ(calls, 1);
            EXPECT_TRUE(out.empty());
        }
    }
}

// A folder on the way swapped for a link after it was entered: the read goes
// on in the folder it entered, which now has another name, and never
// reaches the link's target.
TEST_F(BelowADirectory, AFolderSwappedAfterItWasEnteredIsNotLeft) {
    namespace fs = std::filesystem;
    // The hook moves sub to "moved" and puts a link to outside at sub's old name. The read still
    // returns "deep" from the moved folder.
    const SwapHook hook([&](const std::string& relative) {
        EXPECT_EQ(relative, "sub/deep/f");
        fs::rename(dir.file("root/sub"), dir.file("root/moved"));
        fs::create_directory_symlink(dir.file("outside"), dir.file("root/sub"));
    });
    Bytes out;
    ASSERT_TRUE(readFileBytesAt(root.get(), "sub/deep/f", out));
    EXPECT_EQ(bytesToString(out), "deep");
}

TEST(Files, ReadFileBytesReadsEveryByte) {
    TempDir dir;
    Bytes data;
    // 70000 bytes is more than 65536, and i * 7 cut to a byte repeats only every 256 bytes, so a
    // byte out of place would show.
    for (int i = 0; i < 70000; ++i) data.push_back(static_cast<std::uint8_t>(i * 7));
    ASSERT_TRUE(writeFileBytes(dir.file("data"), data));
    Bytes out;
    ASSERT_TRUE(readFileBytes(dir.file("data"), out));
    EXPECT_EQ(out, data);
}


// The directory a write goes into: made with its parents when asked, never
// reached through a link at its own name unless the caller allows it.
TEST(Files, OpenDirectoryPath) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("real"));
    std::filesystem::create_directory_symlink(dir.file("real"), dir.file("link"));
    ASSERT_TRUE(writeFileText(dir.file("plain"), ""));
    struct Case {
        std::string path;
        bool create;
        bool followLink;
        bool opened;
        bool created;
    };
    // Fields per case: path, create, followLink, then whether it is expected to open and whether
    // it is expected to create. A link at the path's own name is refused unless followLink is set,
    // even with a trailing slash or create. A link in an earlier piece, as in "link/new", is
    // followed and makes real/new.
    const Case cases[] = {
        {dir.file("real"), false, false, true, false},
        {dir.file("real/"), false, false, true, false},
        {dir.file("link"), false, false, false, false},
        {dir.file("link/"), true, false, false, false},
        {dir.file("link"), false, true, true, false},
        {dir.file("link/new"), true, false, true, true},
        {dir.file("missing"), false, false, false, false},
        {dir.file("a/b/c"), true, false, true, true},
        {dir.file("plain"), true, false, false, false},
        {dir.file("plain/under"), true, false, false, false},
        {"", true, false, false, false},
    };
    for (const Case& c : cases) {
        // created starts as the opposite of the expected value, so each case shows the call sets
        // it, to false on failure as well.
        bool created = !c.created;
        const FileDescriptor fd = openDirectoryPath(c.path, c.create, &created, c.followLink);
        EXPECT_EQ(fd.valid(), c.opened) << c.path;
        EXPECT_EQ(created, c.created) << c.path;
    }
    EXPECT_TRUE(isDirectory(dir.file("real/new")));
    // None of the cases replaced the link at "link".
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
}

// A file made below an open directory is new or nothing: whatever stands at
// the name (a file, a link to one elsewhere) is left as it was.
TEST(Files, WriteFileBeneathOnlyMakesNewFiles) {
    TempDir dir;
    ASSERT_TRUE(writeFileText(dir.file("outside"), "keep"));
    std::filesystem::create_directories(dir.file("d"));
    std::filesystem::create_symlink(dir.file("outside"), dir.file("d/link"));
    ASSERT_TRUE(writeFileText(dir.file("d/file"), "old"));
    const FileDescriptor d = openDirectoryPath(dir.file("d"), false);
    ASSERT_TRUE(d.valid());
    // An existing link and an existing file both make it fail, and neither is changed. Only the
    // name that is free is written.
    EXPECT_FALSE(writeFileBeneath(d.get(), "link", Bytes{1}));
    EXPECT_FALSE(writeFileBeneath(d.get(), "file", Bytes{1}));
    EXPECT_TRUE(writeFileBeneath(d.get(), "new", Bytes{1, 2}));
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"outside", "keep"}, {"d/file", "old"},
                                     {"d/new", std::string("\1\2", 2)}}) {
        Bytes read;
        ASSERT_TRUE(readFileBytes(dir.file(name), read)) << name;
        EXPECT_EQ(bytesToString(read), text) << name;
    }
    // The two-argument fileKindBeneath still sees the link at "link", not the file it points to.
    EXPECT_EQ(fileKindBeneath(d.get(), "link"), FileKind::Link);
    EXPECT_EQ(fileKindBeneath(d.get(), "missing"), FileKind::None);
}

}  // namespace
}  // namespace zelvarin
