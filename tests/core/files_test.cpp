#include "core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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
    EXPECT_FALSE(pathExists(dir.file("dangling")));
}

TEST(Files, MakeDirectories) {
    TempDir dir;
    EXPECT_TRUE(makeDirectories(dir.path()));
    EXPECT_TRUE(makeDirectories(dir.file("a/b/c")));
    EXPECT_TRUE(isDirectory(dir.file("a/b/c")));
    ASSERT_TRUE(writeFileText(dir.file("plain"), ""));
    EXPECT_FALSE(makeDirectories(dir.file("plain")));
    EXPECT_FALSE(makeDirectories(""));
}

TEST(Files, WriteFileCreatesParentsAndTruncates) {
    TempDir dir;
    const std::string path = dir.file("x/y/file.bin");
    ASSERT_TRUE(writeFileText(path, "longer text"));
    ASSERT_TRUE(writeFileText(path, "short"));
    Bytes read;
    ASSERT_TRUE(readFileBytes(path, read));
    EXPECT_EQ(std::string(read.begin(), read.end()), "short");

    ASSERT_TRUE(writeFile(dir.file("empty"), nullptr, 0));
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
        EXPECT_FALSE(writeFileText("/dev/full", std::string(1 << 16, 'x')));
    }
}

TEST(Files, ReadFileBytesRefusesWhatIsNotARegularFile) {
    TempDir dir;
    Bytes out{1, 2, 3};
    EXPECT_FALSE(readFileBytes(dir.file("missing"), out));
    EXPECT_FALSE(readFileBytes(dir.path(), out));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(readFileBytes(dir.file("fifo"), out));
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
}

TEST(Files, ReadFileBytesReadsEveryByte) {
    TempDir dir;
    Bytes data;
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
        bool created = !c.created;
        const FileDescriptor fd = openDirectoryPath(c.path, c.create, &created, c.followLink);
        EXPECT_EQ(fd.valid(), c.opened) << c.path;
        EXPECT_EQ(created, c.created) << c.path;
    }
    EXPECT_TRUE(isDirectory(dir.file("real/new")));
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
    EXPECT_FALSE(writeFileBeneath(d.get(), "link", Bytes{1}));
    EXPECT_FALSE(writeFileBeneath(d.get(), "file", Bytes{1}));
    EXPECT_TRUE(writeFileBeneath(d.get(), "new", Bytes{1, 2}));
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"outside", "keep"}, {"d/file", "old"},
                                     {"d/new", std::string("\1\2", 2)}}) {
        Bytes read;
        ASSERT_TRUE(readFileBytes(dir.file(name), read)) << name;
        EXPECT_EQ(bytesToString(read), text) << name;
    }
    EXPECT_EQ(fileKindBeneath(d.get(), "link"), FileKind::Link);
    EXPECT_EQ(fileKindBeneath(d.get(), "missing"), FileKind::None);
}

}  // namespace
}  // namespace zelvarin
