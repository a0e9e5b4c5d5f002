// The zip records as other zip tools read and write them: the host a written
// member names, what a local header must agree on with its central record,
// the Zip64 locator, archives behind bytes their offsets do not count, and
// member names that hold a zero byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/zip_archive.h"
#include "support/temp_dir.h"
#include "support/zip_bytes.h"

namespace zelvarin {
namespace {

using test::buildZip;
using test::RawZipMember;
using test::TempDir;

RawZipMember raw(const std::string& name, const std::string& text, bool deflate = false) {
    RawZipMember member;
    member.name = name;
    member.data = Bytes(text.begin(), text.end());
    member.deflate = deflate;
    return member;
}

ZipEntry entry(const std::string& name, const std::string& text, bool is_dir = false) {
    ZipEntry out;
    out.name = name;
    out.bytes = Bytes(text.begin(), text.end());
    out.is_dir = is_dir;
    return out;
}

std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::uint32_t le32(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes.at(at)) | static_cast<std::uint32_t>(bytes.at(at + 1)) << 8 |
           static_cast<std::uint32_t>(bytes.at(at + 2)) << 16 | static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

// Info-ZIP unzip takes a name flagged UTF-8 as UTF-8 only from a Unix host,
// and from that host takes the file's mode from the high half of its
// external attributes: every member is written made on Unix (3), a file
// rw-r--r-- and a directory rwxr-xr-x (still with its DOS attribute), and the
// UTF-8 flag stays.
TEST(ZipRecords, MembersAreWrittenAsMadeOnUnix) {
    TempDir dir;
    const std::string path = dir.file("unix.zip");
    const Archive archive = {entry("extra/Z\xc3\xbcrich.txt", "gr\xc3\xbc\xc3\xbc" "e"), entry("extra/", "", true),
                             entry("empty", "")};
    std::string error;
    ASSERT_TRUE(writeZipArchive(path, archive, error)) << error;
    Bytes bytes;
    ASSERT_TRUE(readFileBytes(path, bytes));
    const std::vector<test::CentralRecord> records = test::readCentralRecords(bytes);
    const std::uint32_t want[] = {0100644u << 16, (040755u << 16) | 0x10, 0100644u << 16};
    ASSERT_EQ(records.size(), std::size(want));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].version_made_by, 0x0314) << records[i].name;
        EXPECT_EQ(records[i].external_attributes, want[i]) << records[i].name;
        EXPECT_EQ(records[i].flags & 0x800, 0x800) << records[i].name;
    }
    Archive read;
    ASSERT_TRUE(readZipArchive(path, read, error)) << error;
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].name, "extra/Z\xc3\xbcrich.txt");
    EXPECT_FALSE(read[0].is_dir);
    EXPECT_TRUE(read[1].is_dir);
    EXPECT_FALSE(read[2].is_dir);
}

// A local header names its member as the central record does, length and
// bytes: other zip readers go by the local headers, so one that differs
// would show them another member than this library reads.
TEST(ZipRecords, LocalHeaderNameMustBeTheCentralRecordsName) {
    const Bytes good = buildZip({raw("first", "1"), raw("names.txt", "content", true)});
    const std::size_t name = 30 + 5 + 1 + 30;  // the second member's name in its local header
    struct Case {
        const char* label;
        std::size_t at;  // byte of the name changed
        std::uint8_t value;
    };
    const Case cases[] = {
        {"first byte", 0, 'N'},
        {"last byte", 8, 'X'},
        {"a zero byte", 3, 0},
        {"a separator", 5, '/'},
    };
    TempDir dir;
    const std::string path = dir.file("names.zip");
    for (const Case& c : cases) {
        Bytes bytes = good;
        ASSERT_EQ(bytes[name], 'n');
        bytes[name + c.at] = c.value;
        ASSERT_TRUE(writeFileBytes(path, bytes));
        Archive archive;
        std::string error;
        EXPECT_FALSE(readZipArchive(path, archive, error)) << c.label;
        EXPECT_EQ(error, "could not extract names.txt from " + path) << c.label;
    }
    ASSERT_TRUE(writeFileBytes(path, good));
    Archive archive;
    std::string error;
    EXPECT_TRUE(readZipArchive(path, archive, error)) << error;
}

// A name holding a zero byte is read whole, as it is stored: cut at the zero
// it would be another member's name.
TEST(ZipRecords, NameWithAZeroByteIsReadWhole) {
    const std::string nul_name("nul\0.bin", 8);
    TempDir dir;
    const std::string path = dir.file("nul.zip");
    ASSERT_TRUE(writeFileBytes(path, buildZip({raw(nul_name, "zero"), raw("nul", "plain", true)})));
    for (const bool list : {false, true}) {
        Archive archive;
        std::string error;
        ASSERT_TRUE(list ? listZipArchive(path, archive, error) : readZipArchive(path, archive, error)) << error;
        ASSERT_EQ(archive.size(), 2u);
        EXPECT_EQ(archive[0].name, nul_name);
        EXPECT_EQ(archive[1].name, "nul");
        if (!list) {
            EXPECT_EQ(textOf(archive[0].bytes), "zero");
            EXPECT_EQ(findArchiveEntry(archive, "nul"), &archive[1]);
        }
    }
    // The writer cannot store such a name and says which.
    std::string error;
    EXPECT_FALSE(writeZipArchive(dir.file("out.zip"), {entry(nul_name, "zero")}, error));
    EXPECT_EQ(error, "could not add " + nul_name + " to the archive");
}

// Bytes put before an archive that does not count them (`cat stub map`):
// with a Zip64 end record the locator then points short of the record by
// their length. The record is found where writers put it, right before its
// locator, as other readers find it; a locator whose record is nowhere, or
// one without its signature where the end record leaves its fields to
// Zip64, is no readable archive, and the message says why for the first.
TEST(ZipRecords, Zip64ArchivesBehindAStub) {
    const std::string big(70000, 'b');
    const std::vector<RawZipMember> members = {raw("a", "alpha"), raw("b", big, true), raw("d/", "")};
    const Bytes zip64 = buildZip(members, "", true);
    const Bytes plain = buildZip(members);
    // The end record is the last 22 bytes, its locator the 20 before them,
    // the Zip64 end record the 56 before that.
    const std::size_t locator = zip64.size() - 22 - 20;
    ASSERT_EQ(le32(zip64, locator), 0x07064b50u);
    ASSERT_EQ(le32(zip64, locator - 56), 0x06064b50u);

    struct Case {
        const char* label;
        Bytes zip;
        std::size_t stub;
        std::size_t at = 0;  // a byte changed, counted from the start of the zip (0: none)
        std::uint8_t value = 0;
        bool read = true;
        std::string why;  // what follows "not a readable zip archive: PATH"
    };
    const std::string lost = ": its Zip64 end record is not where its Zip64 locator points, nor right before the locator";
    const Case cases[] = {
        {"Zip64, no stub", zip64, 0},
        {"Zip64 behind 1 byte", zip64, 1},
        {"Zip64 behind a 4 KiB stub", zip64, 4096},
        {"plain behind a 4 KiB stub", plain, 4096},
        {"Zip64 end record signature broken", zip64, 0, locator - 56, 'X', false, lost},
        {"Zip64 end record signature broken, behind a stub", zip64, 64, locator - 56, 'X', false, lost},
        // The record's own size must say it ends at its locator.
        {"Zip64 end record of another size, behind a stub", zip64, 64, locator - 56 + 4, 45, false, lost},
        // Without a locator the end record's fields left to Zip64 are read as
        // they stand, and do not fit the file.
        {"locator signature broken", zip64, 0, locator, 'X', false, ""},
        {"locator signature broken, behind a stub", zip64, 64, locator + 3, 0x06, false, ""},
    };
    TempDir dir;
    const std::string path = dir.file("stub.zip");
    for (const Case& c : cases) {
        Bytes bytes(c.stub, 'M');
        bytes.insert(bytes.end(), c.zip.begin(), c.zip.end());
        if (c.at != 0) bytes[c.stub + c.at] = c.value;
        ASSERT_TRUE(writeFileBytes(path, bytes));
        Archive archive;
        std::string error;
        ASSERT_EQ(readZipArchive(path, archive, error), c.read) << c.label << ": " << error;
        if (!c.read) {
            EXPECT_EQ(error, "not a readable zip archive: " + path + c.why) << c.label;
            EXPECT_FALSE(listZipArchive(path, archive, error)) << c.label;
            continue;
        }
        ASSERT_EQ(archive.size(), 3u) << c.label;
        EXPECT_EQ(textOf(archive[0].bytes), "alpha") << c.label;
        EXPECT_EQ(textOf(archive[1].bytes), big) << c.label;
        EXPECT_TRUE(archive[2].is_dir) << c.label;
    }
}

}  // namespace
}  // namespace zelvarin
