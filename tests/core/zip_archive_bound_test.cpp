// How much an archive may inflate to: a fixed floor for every archive, a
// multiple of its size on disk above it, and a ceiling.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/zip_archive.h"
#include "support/sanitized_build.h"
#include "support/temp_dir.h"
#include "support/zip_bytes.h"

namespace zelvarin {
namespace {

using test::RawZipMember;
using test::TempDir;

// One mebibyte, 2^20 bytes.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

TEST(ZipArchiveBound, FloorRatioAndCeiling) {
    struct Case {
        std::uint64_t on_disk;
        std::uint64_t bound;
        std::string text;
    };
    const std::string floor = "the 256 MiB this library reads from one archive";
    // Up to 4 MiB on disk the bound is the 256 MiB floor. Above that it is 64 times the size on
    // disk: 4 MiB + 1 gives 256 MiB + 64, and 10 MiB gives 640 MiB. From 16 MiB, where 64 times
    // the size reaches 1024 MiB, the ceiling applies, even at the largest uint64. Each of the
    // three cases has its own text.
    const Case cases[] = {
        {0, 256 * kMiB, floor},
        {1024 * 1024, 256 * kMiB, floor},
        {4 * kMiB, 256 * kMiB, floor},
        {4 * kMiB + 1, 256 * kMiB + 64,
         "the 268435520 bytes this library reads from an archive that takes 4194305 bytes on disk (64 times as "
         "many)"},
        {10 * kMiB, 640 * kMiB,
         "the 671088640 bytes this library reads from an archive that takes 10485760 bytes on disk (64 times as "
         "many)"},
        {16 * kMiB, 1024 * kMiB, "the 1024 MiB this library reads from any archive"},
        {~std::uint64_t{0}, 1024 * kMiB, "the 1024 MiB this library reads from any archive"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(archiveInflatedBound(c.on_disk), c.bound) << c.on_disk;
        EXPECT_EQ(archiveInflatedBoundText(c.on_disk), c.text) << c.on_disk;
    }
}

// A fixed-seed linear congruential generator that keeps each state's top byte, giving the same
// pseudo-random bytes on every run.
Bytes noise(std::size_t size) {
    Bytes bytes(size);
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

std::uint64_t readLe32(const Bytes& bytes, std::size_t at) {
    // Reads a little-endian 32-bit value. The top byte is widened to 64 bits before its shift, so
    // bit 31 never lands in a signed int.
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (std::uint64_t{bytes[at + 3]} << 24);
}

// `zip` with a hole of `hole` bytes between the members' data and the
// central directory, whose offset in the end record moves with it.
bool writeWithHole(const std::string& path, Bytes zip, std::uint64_t hole) {
    // With no archive comment, the end-of-central-directory record is the last 22 bytes, and the
    // central directory's offset sits 16 bytes into it.
    const std::size_t end = zip.size() - 22;
    const std::size_t directory = static_cast<std::size_t>(readLe32(zip, end + 16));
    const std::uint64_t moved = directory + hole;
    // Writes the moved offset back in little-endian order.
    for (int i = 0; i < 4; ++i) zip[end + 16 + i] = static_cast<std::uint8_t>(moved >> (8 * i));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The members go at offset 0 and the directory and end record at the moved offset. The bytes
    // between are never written, so they read as zeros and can take no blocks on a filesystem with
    // sparse files.
    const bool ok = ::pwrite(fd, zip.data(), directory, 0) == static_cast<ssize_t>(directory) &&
                    ::pwrite(fd, zip.data() + directory, zip.size() - directory, static_cast<off_t>(moved)) ==
                        static_cast<ssize_t>(zip.size() - directory);
    // close is checked, and the descriptor closed, even when a write failed.
    return ::close(fd) == 0 && ok;
}

// An archive of 5 MiB on disk may hold 320 MiB: its 261 MiB are read. The
// same members behind a hole of 64 MiB that takes no room on disk gain
// nothing from it, and are refused before anything is inflated.
TEST(ZipArchiveBound, LargeArchiveIsReadAndSparseOneRefused) {
    if (test::kSanitizedBuild) GTEST_SKIP() << "inflates 261 MiB";
    RawZipMember stored;
    stored.name = "noise.bin";
    stored.data = noise(5 * kMiB);
    // 5 MiB of stored noise on disk allows 5 * 64 = 320 MiB, which covers the 261 MiB that the two
    // members inflate to.
    const std::vector<RawZipMember> members = {stored, test::zeroMember("zeros.json", 256 * kMiB)};
    TempDir dir;

    const std::string large = dir.file("large.zip");
    ASSERT_TRUE(writeFileBytes(large, test::buildZip(members)));
    Archive archive;
    std::string error;
    ASSERT_TRUE(readZipArchive(large, archive, error)) << error;
    ASSERT_EQ(archive.size(), 2u);
    EXPECT_TRUE(archive[0].bytes == stored.data);
    ASSERT_EQ(archive[1].bytes.size(), 256 * kMiB);
    EXPECT_TRUE(std::all_of(archive[1].bytes.begin(), archive[1].bytes.end(), [](std::uint8_t b) { return b == 0; }));
    // Cleared so that the refused read below starts from an empty archive.
    archive.clear();

    RawZipMember small;
    small.name = "small.txt";
    small.data = Bytes{'x'};
    const std::string sparse = dir.file("sparse.zip");
    // Judged by its apparent size of over 64 MiB, this file would be allowed over 4 GiB. Judged by
    // the few blocks it takes, only the 256 MiB floor applies, and its members declare 256 MiB +
    // 1.
    ASSERT_TRUE(writeWithHole(sparse, test::buildZip({small, test::zeroMember("zeros.json", 256 * kMiB)}),
                              64 * kMiB));
    struct stat status {};
    ASSERT_EQ(::stat(sparse.c_str(), &status), 0);
    // st_blocks counts 512-byte units. If the hole took real room there are no sparse files here,
    // and the refusal below would prove nothing.
    if (static_cast<std::uint64_t>(status.st_blocks) * 512 > 4 * kMiB) GTEST_SKIP() << "no sparse files here";
    EXPECT_GT(static_cast<std::uint64_t>(status.st_size), 64 * kMiB);
    // The refusal comes from the declared sizes, before any member is inflated.
    EXPECT_FALSE(readZipArchive(sparse, archive, error));
    EXPECT_EQ(error, "the members of " + sparse + " declare " + std::to_string(256 * kMiB + 1) +
                         " bytes once inflated, more than the 256 MiB this library reads from one archive");
}

// A refusal given to the write is asked with what the finished file takes
// on disk, and leaves the destination as it was.
TEST(ZipArchiveBound, WriteRefusedBeforeItReplacesTheDestination) {
    TempDir dir;
    const std::string path = dir.file("out.zip");
    ASSERT_TRUE(writeFileText(path, "as it was"));
    Archive archive(1);
    archive[0].name = "noise.bin";
    archive[0].bytes = noise(100000);
    std::uint64_t asked = 0;
    std::string error;
    // The check receives the finished file's size on disk. A non-empty string refuses and becomes
    // the error, while an empty one accepts.
    EXPECT_FALSE(writeZipArchive(path, archive, error, [&](std::uint64_t onDisk) {
        asked = onDisk;
        return std::string("refused");
    }));
    EXPECT_EQ(error, "refused");
    Bytes kept;
    ASSERT_TRUE(readFileBytes(path, kept));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "as it was");
    // The refused write leaves no temporary file behind.
    EXPECT_FALSE(pathExists(path + ".zelvarin-tmp"));

    ASSERT_TRUE(writeZipArchive(path, archive, error, [](std::uint64_t) { return std::string(); })) << error;
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // asked comes from the refused write, and must exceed the 100000 noise bytes and not exceed
    // the size of the same archive once written.
    EXPECT_GT(asked, 100000u);
    EXPECT_LE(asked, static_cast<std::uint64_t>(status.st_size));
}

// Detection reads the central directory once; the read extracts the
// members from that same reading, once.
TEST(ZipDirectory, NamesFirstThenMembersFromOneReading) {
    RawZipMember folder;
    folder.name = "provinces.png/";
    RawZipMember countries;
    countries.name = "countries.json";
    countries.data = Bytes{'{', '}'};
    countries.deflate = true;
    TempDir dir;
    const std::string path = dir.file("map.odmap");
    ASSERT_TRUE(writeFileBytes(path, test::buildZip({folder, countries})));
    const FileDescriptor fd = openArchiveFile(path);
    ASSERT_TRUE(fd.valid());
    ZipDirectory directory;
    std::string error;
    // open reads the central directory once, before any member is extracted.
    ASSERT_TRUE(directory.open(fd.get(), path, error)) << error;
    EXPECT_TRUE(directory.hasFile("countries.json"));
    // A directory entry, named with a trailing slash, does not count as a file, and names must
    // match exactly.
    EXPECT_FALSE(directory.hasFile("provinces.png/"));
    EXPECT_FALSE(directory.hasFile("provinces.png"));
    EXPECT_FALSE(directory.hasFile("countries.jso"));
    Archive archive;
    ASSERT_TRUE(readZipArchive(directory, archive, error)) << error;
    ASSERT_EQ(archive.size(), 2u);
    EXPECT_TRUE(archive[0].is_dir);
    EXPECT_EQ(archive[1].bytes, countries.data);
    // The directory is used up by the first read, so a second read is refused.
    EXPECT_FALSE(readZipArchive(directory, archive, error));
    EXPECT_EQ(error, "not a readable zip archive: " + path);

    ZipDirectory junk;
    const std::string text = dir.file("text");
    // A local header signature followed by junk is refused with the same message, and a directory
    // that failed to open finds no files.
    ASSERT_TRUE(writeFileText(text, "PK\x03\x04 and no more"));
    const FileDescriptor other = openArchiveFile(text);
    EXPECT_FALSE(junk.open(other.get(), text, error));
    EXPECT_EQ(error, "not a readable zip archive: " + text);
    EXPECT_FALSE(junk.hasFile("countries.json"));
}

}  // namespace
}  // namespace zelvarin
