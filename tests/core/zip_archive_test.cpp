/*
 * Exercises the zip layer from several sides. It covers lookups and stores on an in-memory
 * Archive, detection by signature, reading and listing of archives that test::buildZip lays out
 * byte by byte, and writing whose output is checked against local headers, central records and
 * zlib's own streams. Read tests fill the destination Archive and error string beforehand, so they
 * also show what a success replaces and what a failure keeps. Several tests change process-wide
 * state (TZ, address-space and file-size limits, the SIGXFSZ handler) through scoped classes whose
 * destructors restore it, so the call under test runs inside their scope and assertions follow it.
 * The last tests go through the zv_ C API to detect, load and save maps.
 */
#include "core/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>

#include "core/files.h"
#include "support/odmap_fixture.h"
#include "support/temp_dir.h"
#include "support/zip_bytes.h"
#include "zelvarin.h"

namespace zelvarin {
namespace {

using test::buildZip;
using test::dosDate;
using test::dosTime;
using test::RawZipMember;
using test::TempDir;

namespace fs = std::filesystem;

// Each char becomes one byte, so a name or text built with an explicit length keeps its embedded
// zero bytes.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Inverse of bytesOf, so byte contents can be compared as strings in expectations.
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// is_dir keeps ZipEntry's default; an mtime of 0 is what ZeroTimeStampsTheTimeOfWriting shows the
// writer replaces with the time of writing.
ZipEntry fileEntry(const std::string& name, const std::string& text, std::int64_t mtime = 0) {
    ZipEntry entry;
    entry.name = name;
    entry.bytes = bytesOf(text);
    entry.mtime = mtime;
    return entry;
}

// A directory entry carries no bytes; only its name, flag and time matter.
ZipEntry dirEntry(const std::string& name, std::int64_t mtime = 0) {
    ZipEntry entry;
    entry.name = name;
    entry.is_dir = true;
    entry.mtime = mtime;
    return entry;
}

// Member times are local; each test that looks at them names its zone.
class ScopedTimeZone {
public:
    // The old value is saved only if TZ was set, so the destructor can tell "restore" from
    // "unset"; tzset makes the C library reread TZ, so local-time conversions inside the library
    // see the new zone at once.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Restores or removes TZ, then rereads it, so later tests do not inherit this zone.
    ~ScopedTimeZone() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was unset on construction.
    std::optional<std::string> old_;
};

constexpr std::int64_t kMay2020Utc = 1589723130;  // 2020-05-17 13:45:30 UTC
constexpr std::int64_t kFirstDosUtc = 315532800;  // 1980-01-01 00:00:00 UTC
// DOS times keep seconds in two-second steps, so the last stamp of the range ends at an even
// second rather than at 23:59:59.
constexpr std::int64_t kLastDosUtc = 4354819198;  // 2107-12-31 23:59:58 UTC

// --- In-memory lookups and stores ------------------------------------------

TEST(ZipArchive, FindSkipsDirectoriesAndMatchesWholeNames) {
    // Holds a directory "x" before a file "x", two files "dup", and a four-byte name with a zero
    // byte inside, so lookups must skip directories, compare every byte and take the first match.
    const Archive archive = {dirEntry("x"), fileEntry("x", "file x"), fileEntry("ab", "ab"),
                             fileEntry("dup", "first"), fileEntry("dup", "second"),
                             fileEntry(std::string("n\0ul", 4), "nul")};
    // found is the exact element expected, or nullptr when nothing may match.
    struct Case {
        std::string name;
        const ZipEntry* found;
    };
    const Case cases[] = {
        {"x", &archive[1]},      {"ab", &archive[2]}, {"a", nullptr},
        {"abc", nullptr},        {"AB", nullptr},     {"dup", &archive[3]},
        {"n", nullptr},          {std::string("n\0ul", 4), &archive[5]},
        {"", nullptr},
    };
    // Pointers are compared, not contents, so "dup" must resolve to archive[3], the first of the
    // two, and the longer and shorter names ("a", "abc", "n") or a different case never match.
    for (const Case& c : cases) EXPECT_EQ(findArchiveEntry(archive, c.name), c.found) << c.name;
    EXPECT_EQ(archiveEntryText(archive, "dup"), "first");
    // A missing name gives an empty string rather than a failure, so callers cannot tell it from
    // an empty member.
    EXPECT_EQ(archiveEntryText(archive, "missing"), "");
    // Even the exact name of a directory entry is not found: lookup only ever returns file
    // entries.
    const Archive only_dir = {dirEntry("d/")};
    EXPECT_EQ(findArchiveEntry(only_dir, "d/"), nullptr);
}

TEST(ZipArchive, PutReplacesTheFirstFileEntryInPlace) {
    // Two file entries share the name "a" with different times, so the test can see which one a
    // put touches.
    Archive archive = {fileEntry("a", "old a", 77), fileEntry("b", "b"), fileEntry("a", "second a", 88)};
    // Only the first file entry named "a" changes: its position, name, flag and mtime 77 stay, and
    // the second "a" at index 2 keeps its old bytes.
    putArchiveText(archive, "a", "new a");
    ASSERT_EQ(archive.size(), 3u);
    EXPECT_EQ(archive[0].name, "a");
    EXPECT_EQ(textOf(archive[0].bytes), "new a");
    EXPECT_EQ(archive[0].mtime, 77);
    EXPECT_FALSE(archive[0].is_dir);
    EXPECT_EQ(textOf(archive[2].bytes), "second a");

    // A name not present is appended with mtime 0; the second put finds that new entry and
    // replaces its bytes, so the size stays 4 and "two" wins.
    putArchiveBytes(archive, "c", bytesOf("one"));
    putArchiveBytes(archive, "c", bytesOf("two"));
    ASSERT_EQ(archive.size(), 4u);
    EXPECT_EQ(archive[3].name, "c");
    EXPECT_EQ(textOf(archive[3].bytes), "two");
    EXPECT_EQ(archive[3].mtime, 0);
}

TEST(ZipArchive, PutOnADirectoryNameAppendsAFile) {
    // A directory entry named "d" with mtime 5 and no bytes.
    Archive archive = {dirEntry("d", 5)};
    // Puts skip directories just as lookups do, so the file "d" is appended beside the directory,
    // which keeps its flag, empty bytes and mtime.
    putArchiveText(archive, "d", "content");
    ASSERT_EQ(archive.size(), 2u);
    EXPECT_TRUE(archive[0].is_dir);
    EXPECT_TRUE(archive[0].bytes.empty());
    EXPECT_EQ(archive[0].mtime, 5);
    EXPECT_FALSE(archive[1].is_dir);
    EXPECT_EQ(archive[1].name, "d");
    EXPECT_EQ(textOf(archive[1].bytes), "content");
}

TEST(ZipArchive, LooksLikeZip) {
    TempDir dir;
    struct Case {
        std::string content;
        bool zip;
    };
    // Only the three full four-byte signatures count as zip; a three-byte prefix, the
    // central-directory signature, lower-case letters, an empty file and reversed bytes do not.
    const Case cases[] = {
        {"PK\x03\x04rest", true},  {std::string("PK\x05\x06", 4), true}, {"PK\x07\x08", true},
        {"PK\x03", false},         {"PK\x01\x02....", false},             {"pk\x03\x04", false},
        {"", false},               {"PK\x04\x03", false},
    };
    // Incremented while the path is built, so the value streamed on failure is the case's
    // one-based number.
    int index = 0;
    for (const Case& c : cases) {
        const std::string path = dir.file("f" + std::to_string(index++));
        ASSERT_TRUE(writeFileText(path, c.content));
        EXPECT_EQ(looksLikeZip(path), c.zip) << index;
    }
    // A missing path and a directory both give false rather than any error.
    EXPECT_FALSE(looksLikeZip(dir.file("missing")));
    EXPECT_FALSE(looksLikeZip(dir.path()));
}

// --- Reading ---------------------------------------------------------------

struct Expected {
    // Member name as read back.
    std::string name;
    // Expected contents as text; compared through textOf.
    std::string bytes;
    // Expected value of ZipEntry::is_dir.
    bool is_dir;
};

// An ASSERT here returns only from this helper, so on a size mismatch the calling test goes on;
// the label tells which case failed.
void expectEntries(const Archive& archive, const std::vector<Expected>& expected, const std::string& label) {
    ASSERT_EQ(archive.size(), expected.size()) << label;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(archive[i].name, expected[i].name) << label << " #" << i;
        EXPECT_EQ(textOf(archive[i].bytes), expected[i].bytes) << label << " #" << i;
        EXPECT_EQ(archive[i].is_dir, expected[i].is_dir) << label << " #" << i;
    }
}

// A stored member unless deflate is set; every other RawZipMember field keeps its default.
RawZipMember raw(const std::string& name, const std::string& data, bool deflate = false) {
    RawZipMember member;
    member.name = name;
    member.data = bytesOf(data);
    member.deflate = deflate;
    return member;
}

TEST(ZipArchiveRead, MembersInDirectoryOrder) {
    std::string binary;
    // i * 7 modulo 256 visits every byte value because 7 is odd, so the deflated member holds all
    // 256 values, zero included.
    for (int i = 0; i < 3000; ++i) binary.push_back(static_cast<char>(i * 7));
    RawZipMember folder = raw("folder", "junk");
    // 0x10 in the external attributes is the DOS directory bit; with it the member reads back as a
    // directory with no bytes, although it holds "junk".
    folder.external_attributes = 0x10;
    RawZipMember not_utf8 = raw("\xff\xfe-name", "raw name");
    // Flag 0x800 marks the name as UTF-8 although its first bytes are not valid UTF-8; the reader
    // keeps the name's bytes as they are.
    not_utf8.flags = 0x800;
    // A 1004-byte name, far longer than usual, in the same archive as the raw one.
    const std::string long_name = std::string(1000, 'n') + ".txt";

    struct Case {
        const char* label;
        std::vector<RawZipMember> members;
        std::vector<Expected> expected;
    };
    // Each case lists the members written and what the reader must return in the same order,
    // duplicates and directories included.
    const Case cases[] = {
        {"stored and deflated",
         {raw("a.txt", "alpha"), raw("b.bin", binary, true)},
         {{"a.txt", "alpha", false}, {"b.bin", binary, false}}},
        {"directory bit without a slash", {folder, raw("x", "x")}, {{"folder", "", true}, {"x", "x", false}}},
        {"slash without the directory bit", {raw("dir/", "junk", true)}, {{"dir/", "", true}}},
        {"repeated names",
         {raw("same", "one"), raw("other", "o"), raw("same", "two", true)},
         {{"same", "one", false}, {"other", "o", false}, {"same", "two", false}}},
        {"raw and long names",
         {not_utf8, raw(long_name, "long")},
         {{"\xff\xfe-name", "raw name", false}, {long_name, "long", false}}},
        {"empty member", {raw("empty", ""), raw("empty-deflated", "", true)},
         {{"empty", "", false}, {"empty-deflated", "", false}}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("in.zip");
        ASSERT_TRUE(writeFileBytes(path, buildZip(c.members)));
        // A stale entry beforehand shows that a successful read replaces the archive's contents
        // instead of appending to them.
        Archive archive = {fileEntry("stale", "stale")};
        // The preset text must survive, so a successful read never writes to the error string.
        std::string error = "untouched";
        ASSERT_TRUE(readZipArchive(path, archive, error)) << c.label << ": " << error;
        EXPECT_EQ(error, "untouched");
        expectEntries(archive, c.expected, c.label);
    }
}

// The file is read through a window of 64 KiB: members that cross it, a
// directory behind large data, and an end record that is found only by
// reading backwards past a comment of almost 64 KiB.
TEST(ZipArchiveRead, MembersAcrossTheReadWindowAndBehindALongComment) {
    std::string large;
    // 150000 bytes cross the 64 KiB window twice over, both stored and deflated.
    for (int i = 0; i < 150000; ++i) large.push_back(static_cast<char>((i * 131) ^ (i >> 7)));
    // A 704-byte name makes the central record itself long.
    const std::string long_name = std::string(700, 'w') + ".bin";
    const std::vector<RawZipMember> members = {
        raw("small", "s"), raw("large.stored", large), raw(long_name, large, true), raw("after", "after")};
    const std::vector<Expected> expected = {
        {"small", "s", false}, {"large.stored", large, false}, {long_name, large, false}, {"after", "after", false}};
    TempDir dir;
    // With 65000 comment bytes plus the 22-byte end record, almost all of the last 64 KiB is
    // comment, so the end record lies near the start of the backward search.
    for (const std::size_t comment : {std::size_t{0}, std::size_t{65000}}) {
        const std::string path = dir.file("in.zip");
        ASSERT_TRUE(writeFileBytes(path, buildZip(members, std::string(comment, 'c'))));
        Archive archive;
        std::string error;
        ASSERT_TRUE(readZipArchive(path, archive, error)) << comment << ": " << error;
        expectEntries(archive, expected, "comment of " + std::to_string(comment));
    }
}

TEST(ZipArchiveRead, EndRecordAloneIsAnEmptyArchive) {
    TempDir dir;
    // An end record on its own, with and without a comment, is a valid archive of no members.
    for (const std::string comment : {"", "a comment"}) {
        const std::string path = dir.file("empty.zip");
        ASSERT_TRUE(writeFileBytes(path, test::zipEndRecord(comment)));
        // The stale entry must be gone after the read, so an empty archive clears the destination.
        Archive archive = {fileEntry("stale", "stale")};
        std::string error;
        ASSERT_TRUE(readZipArchive(path, archive, error)) << error;
        EXPECT_TRUE(archive.empty());
    }
}

TEST(ZipArchiveRead, UnreadableFilesLeaveTheArchiveAlone) {
    TempDir dir;
    const Bytes good = buildZip({raw("a", "alpha"), raw("b", "beta")});
    // Without a comment the end record is the last 22 bytes, so cutting them leaves an archive
    // with no end record.
    Bytes truncated(good.begin(), good.end() - 22);
    Bytes overcounted = good;  // the end record claims a third member
    // Offsets 8 and 10 of the end record hold the member counts (this disk and total); both now
    // say 3 while only two members exist.
    overcounted[overcounted.size() - 22 + 8] = 3;
    overcounted[overcounted.size() - 22 + 10] = 3;
    Bytes end_record_not_empty = test::zipEndRecord();
    // Offset 10 is the total member count: the record now claims one member with no central
    // directory behind it.
    end_record_not_empty[10] = 1;  // one member, none there

    struct Case {
        const char* label;
        std::optional<Bytes> content;  // none: the path does not exist
    };
    const Case cases[] = {
        {"empty file", Bytes{}},
        {"text", bytesOf("just some text, not a zip")},
        {"missing", std::nullopt},
        {"no end record", truncated},
        {"more members claimed than present", overcounted},
        {"end record alone claiming a member", end_record_not_empty},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.label) + ".zip");
        // The "missing" case writes nothing, so the path does not exist.
        if (c.content) {
            ASSERT_TRUE(writeFileBytes(path, *c.content));
        }
        Archive archive = {fileEntry("stale", "stale")};
        std::string error = "previous";
        // Every one of these fails with the same message, whatever the cause, and leaves the stale
        // entry in place.
        EXPECT_FALSE(readZipArchive(path, archive, error)) << c.label;
        EXPECT_EQ(error, "not a readable zip archive: " + path) << c.label;
        expectEntries(archive, {{"stale", "stale", false}}, c.label);
    }
    // A directory at the path fails the same way.
    Archive archive;
    std::string error;
    EXPECT_FALSE(readZipArchive(dir.path(), archive, error));
    EXPECT_EQ(error, "not a readable zip archive: " + dir.path());
}

TEST(ZipArchiveRead, BadMemberStopsTheRead) {
    RawZipMember bad_crc = raw("bad.txt", "content");
    bad_crc.crc = 0x12345678;
    RawZipMember bad_crc_deflated = raw("bad.txt", std::string(5000, 'q'), true);
    bad_crc_deflated.crc = 0x12345678;
    RawZipMember claims_more = raw("bad.txt", "five!", true);
    // The central record claims 100000 bytes while the deflate stream yields five.
    claims_more.uncompressed_size = 100000;
    RawZipMember claims_less = raw("bad.txt", "five!", true);
    // Claims two bytes while the stream yields five; a read that stopped at the claimed size would
    // return a truncated member instead of failing.
    claims_less.uncompressed_size = 2;
    // Deflate data cut short, and data that is no deflate stream at all (a
    // block type 3), each with the checksum and size of what it should hold.
    const std::string whole(20000, 'w');
    // Half of a real stream: it ends in the middle of a block.
    Bytes cut = test::deflateRaw(Bytes(whole.begin(), whole.end()));
    cut.resize(cut.size() / 2);
    RawZipMember cut_short = raw("bad.txt", "", true);
    cut_short.deflated = cut;
    // CRC and size are those of the whole 20000 bytes, so only the truncated stream can make the
    // read fail.
    cut_short.crc = static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(whole.data()),
                                                     static_cast<uInt>(whole.size())));
    cut_short.uncompressed_size = whole.size();
    RawZipMember not_deflate = cut_short;
    not_deflate.deflated = Bytes{0x07, 0x00, 0x00, 0x00};
    RawZipMember encrypted = raw("bad.txt", "content");
    // Bit 0 of the general-purpose flags marks the member as encrypted.
    encrypted.flags = 0x1;
    // Stored bytes under the bzip2 method number: minizip would hand them
    // out unchecked.
    RawZipMember bzip2 = raw("bad.txt", "content");
    bzip2.method = 12;
    // Only the method number differs from a plain stored member, so each case tests the method
    // check alone.
    const auto withMethod = [](std::uint16_t method) {
        RawZipMember member = raw("bad.txt", "content");
        member.method = method;
        return member;
    };
    RawZipMember encrypted_deflated = raw("bad.txt", "content", true);
    encrypted_deflated.flags = 0x1;

    struct Case {
        const char* label;
        RawZipMember member;
        std::string why;  // what follows "could not extract bad.txt from PATH"
    };
    // Shared tail of the messages for methods the reader refuses.
    const std::string not_read = " is not one this library reads";
    const Case cases[] = {
        {"stored, bad checksum", bad_crc, ""},
        {"deflated, bad checksum", bad_crc_deflated, ""},
        {"size too large", claims_more, ""},
        {"size too small", claims_less, ""},
        {"deflate data cut short", cut_short, ""},
        {"not deflate data", not_deflate, ""},
        {"encrypted", encrypted, ": it is encrypted, which this library does not read"},
        {"encrypted and deflated", encrypted_deflated, ": it is encrypted, which this library does not read"},
        {"AES encryption", withMethod(99), ": it is encrypted, which this library does not read"},
        {"bzip2", withMethod(12), ": its compression method 12 (bzip2)" + not_read},
        {"lzma", withMethod(14), ": its compression method 14 (LZMA)" + not_read},
        {"deflate64", withMethod(9), ": its compression method 9 (Deflate64)" + not_read},
        {"ppmd", withMethod(98), ": its compression method 98 (PPMd)" + not_read},
        {"unknown method", withMethod(77), ": its compression method 77" + not_read},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("bad.zip");
        // Each bad member follows a file and a directory and precedes "last", so the test sees how
        // far the read got before it stopped.
        ASSERT_TRUE(writeFileBytes(path, buildZip({raw("first", "1"), raw("d/", ""), c.member, raw("last", "3")})));
        Archive archive = {fileEntry("stale", "stale")};
        std::string error;
        EXPECT_FALSE(readZipArchive(path, archive, error)) << c.label;
        EXPECT_EQ(error, "could not extract bad.txt from " + path + c.why) << c.label;
        // The destination then holds the members read before the bad one: the stale entry is gone
        // and "last" is never reached.
        expectEntries(archive, {{"first", "1", false}, {"d/", "", true}}, c.label);
    }
}

// A local header must agree with its central record (method, checksum,
// sizes and name length), except where a data descriptor follows the data.
TEST(ZipArchiveRead, LocalHeaderAgreesWithTheCentralRecord) {
    const Bytes good = buildZip({raw("first", "1"), raw("bad.txt", "content", true)});
    // The first local header is 30 fixed bytes, then the 5-byte name "first" and 1 byte of stored
    // data: 30 + 5 + 1 = 36.
    const std::size_t local = 30 + 5 + 1;  // the second local header
    struct Case {
        const char* label;
        // Offsets in the local header: 0 signature, 8 method, 10 time, 14 CRC, 18 compressed size,
        // 22 uncompressed size, 26 name length.
        std::size_t at;  // byte of the second local header changed
        std::uint8_t value;
        bool read;
    };
    const Case cases[] = {
        {"method", 8, 0, false},
        {"checksum", 14, 0x5A, false},
        {"compressed size", 18, 0x01, false},
        {"size", 22, 0x01, false},
        {"name length", 26, 3, false},
        {"signature", 0, 'X', false},
        {"time", 10, 0x77, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        Bytes bytes = good;
        bytes[local + c.at] = c.value;
        const std::string path = dir.file("local.zip");
        ASSERT_TRUE(writeFileBytes(path, bytes));
        Archive archive;
        std::string error;
        EXPECT_EQ(readZipArchive(path, archive, error), c.read) << c.label;
        // The message is checked only where the read must fail.
        if (!c.read) {
            EXPECT_EQ(error, "could not extract bad.txt from " + path) << c.label;
        }
        // With the data descriptor flag the local checksum and sizes are not looked at.
        bytes[local + 6] |= 0x8;
        ASSERT_TRUE(writeFileBytes(path, bytes));
        // Offsets 14 up to 25 cover the CRC and both sizes; only for those is a read with the
        // descriptor flag required to succeed.
        const bool unchecked = c.at >= 14 && c.at < 26;
        if (unchecked) {
            EXPECT_TRUE(readZipArchive(path, archive, error)) << c.label << ": " << error;
        }
    }
}

// --- Members across the reader's buffers -----------------------------------
//
// The reader takes the file through a window of 1 MiB read ahead, streams a
// member beyond it in pieces of 64 KiB, and makes the output 256 KiB at a
// time: members are read back across each of these sizes.

enum class Content { Zeros, Text, Noise };

// Deterministic contents: all zeros, ten letters repeated, or noise from a linear congruential
// generator seeded with the size. The | 1u keeps the seed odd: size 65536 seeds 65537. Taking the
// top byte avoids the short cycles of the generator's low bits.
Bytes contentOf(Content content, std::size_t size) {
    Bytes bytes(size);
    std::uint32_t state = static_cast<std::uint32_t>(size) | 1u;
    for (std::size_t i = 0; i < size; ++i) {
        switch (content) {
            case Content::Zeros: bytes[i] = 0; break;
            case Content::Text: bytes[i] = static_cast<std::uint8_t>("abcdefghij"[i % 10]); break;
            case Content::Noise:
                state = state * 1103515245u + 12345u;
                bytes[i] = static_cast<std::uint8_t>(state >> 24);
                break;
        }
    }
    return bytes;
}

// Gives each member name a readable part for failure messages.
const char* contentName(Content content) {
    switch (content) {
        case Content::Zeros: return "zeros";
        case Content::Text: return "text";
        case Content::Noise: return "noise";
    }
    return "?";
}

// Sizes just past one or more whole pieces, where the last output of a
// member can still sit inside zlib after its last deflated byte is taken in,
// and exact multiples beside them.
const std::size_t kPieceCrossingSizes[] = {
    65535, 65536, 65537, 65543, 65636, 131072, 131073, 131075, 196609, 196642, 196649,
    196738, 196769, 196834, 196864, 262143, 262144, 262145, 262147, 524288, 524289,
    1048575, 1048576, 1048577, 1048586, 2097153,
};

// Each member read back must equal its bytes and what zlib itself inflates
// from the member's deflated data.
void expectMembersAsZlibInflatesThem(const Archive& read, const std::vector<Bytes>& originals,
                                     const std::vector<Bytes>& deflated, const std::vector<std::string>& names) {
    // zlib's result is checked against the originals first, so a later mismatch points at the
    // reader, not at the test data.
    ASSERT_EQ(read.size(), originals.size());
    for (std::size_t i = 0; i < originals.size(); ++i) {
        EXPECT_EQ(read[i].name, names[i]);
        // zlib inflates the member's own raw deflate stream, with the expected size as a hint.
        const Bytes zlib = test::inflateRaw(deflated[i], originals[i].size());
        EXPECT_TRUE(zlib == originals[i]) << names[i];
        EXPECT_TRUE(read[i].bytes == zlib) << names[i] << ": " << read[i].bytes.size() << " bytes read";
    }
}

TEST(ZipArchiveRead, DeflatedMembersAcrossPiecesAtEveryLevel) {
    TempDir dir;
    // Levels 1, 6 and 9 cut blocks at different places in the same data.
    for (const int level : {1, 6, 9}) {
        std::vector<RawZipMember> members;
        std::vector<Bytes> originals;
        std::vector<Bytes> deflated;
        std::vector<std::string> names;
        for (const Content content : {Content::Zeros, Content::Text, Content::Noise}) {
            for (const std::size_t size : kPieceCrossingSizes) {
                // Noise deflates to stored blocks, which end on a byte: a few sizes do.
                if (content == Content::Noise && size > 200000) continue;
                RawZipMember member;
                member.name = std::string(contentName(content)) + "-" + std::to_string(size) + "-level" +
                              std::to_string(level);
                member.data = contentOf(content, size);
                // The member carries its own deflated stream, CRC-32 of the original and the
                // original size, so the archive holds exactly the stream the test later compares
                // with.
                member.deflated = test::deflateRaw(member.data, level);
                member.crc = static_cast<std::uint32_t>(crc32_z(0, member.data.data(), size));
                member.uncompressed_size = size;
                names.push_back(member.name);
                originals.push_back(member.data);
                // Copied before the member is moved into the list.
                deflated.push_back(*member.deflated);
                members.push_back(std::move(member));
            }
        }
        const std::string path = dir.file("pieces.zip");
        ASSERT_TRUE(writeFileBytes(path, buildZip(members)));
        Archive read;
        std::string error;
        ASSERT_TRUE(readZipArchive(path, read, error)) << "level " << level << ": " << error;
        expectMembersAsZlibInflatesThem(read, originals, deflated, names);
    }
}

// A map keeps many small members: their headers and data come from the
// window read ahead, and lie across every one of its edges. Stored and
// deflated members alternate, and a large one in the middle streams
// through the window between them.
TEST(ZipArchiveRead, SmallMembersAcrossTheReadAheadWindow) {
    std::vector<RawZipMember> members;
    for (std::size_t i = 0; i < 4000; ++i) {
        // Members cycle through noise, text and zeros by i % 3.
        const Content content = i % 3 == 0 ? Content::Noise : i % 3 == 1 ? Content::Text : Content::Zeros;
        // Member 2000 has 3 MiB + 17 bytes, more than the 1 MiB window, so it must stream; the
        // rest are 100 to 1499 bytes, for example i = 1 gives 100 + 37 = 137.
        const std::size_t size = i == 2000 ? 3 * 1048576 + 17 : 100 + (i * 37) % 1400;
        RawZipMember member;
        // Every seventh name gets 300 more bytes, so the headers vary in length and fall across
        // the window's edges at many offsets.
        member.name = "kept/" + std::to_string(i) + (i % 7 == 0 ? std::string(300, 'n') : std::string());
        member.data = contentOf(content, size);
        // Every fifth member stays stored; the rest are deflated at levels 1 to 9, taken from i %
        // 9.
        if (i % 5 != 0) {
            member.deflated = test::deflateRaw(member.data, 1 + static_cast<int>(i % 9));
            member.crc = static_cast<std::uint32_t>(crc32_z(0, member.data.data(), size));
            member.uncompressed_size = size;
        }
        members.push_back(std::move(member));
    }
    const Bytes zip = buildZip(members);
    // More than 5 MiB in all, so the window is refilled many times around and after the large
    // member.
    ASSERT_GT(zip.size(), 3u * 1048576 + 2u * 1048576);
    TempDir dir;
    const std::string path = dir.file("kept.zip");
    ASSERT_TRUE(writeFileBytes(path, zip));
    Archive read;
    std::string error;
    ASSERT_TRUE(readZipArchive(path, read, error)) << error;
    ASSERT_EQ(read.size(), members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        const RawZipMember& member = members[i];
        ASSERT_EQ(read[i].name, member.name);
        const Bytes expected =
            member.deflated ? test::inflateRaw(*member.deflated, member.data.size()) : member.data;
        ASSERT_TRUE(expected == member.data) << member.name;
        ASSERT_TRUE(read[i].bytes == expected) << member.name << ": " << read[i].bytes.size() << " bytes read";
    }
}

// The local headers' data, in file order.
std::vector<Bytes> localMemberData(const Bytes& zip);

// The writer's own deflated output, taken from the file's local headers, must inflate under zlib
// to each original, and the reader must return the same bytes, across every piece-crossing size.
TEST(ZipArchiveWrite, MembersAcrossPiecesReadBackWhole) {
    Archive archive;
    std::vector<Bytes> originals;
    std::vector<std::string> names;
    for (const Content content : {Content::Zeros, Content::Text, Content::Noise}) {
        for (const std::size_t size : kPieceCrossingSizes) {
            ZipEntry entry;
            entry.name = std::string(contentName(content)) + "-" + std::to_string(size);
            entry.bytes = contentOf(content, size);
            names.push_back(entry.name);
            originals.push_back(entry.bytes);
            archive.push_back(std::move(entry));
        }
    }
    TempDir dir;
    const std::string path = dir.file("written.zip");
    std::string error;
    ASSERT_TRUE(writeZipArchive(path, archive, error)) << error;
    Bytes bytes;
    ASSERT_TRUE(readFileBytes(path, bytes));
    // One deflated stream per member, in file order, for zlib to inflate.
    const std::vector<Bytes> deflated = localMemberData(bytes);
    ASSERT_EQ(deflated.size(), archive.size());
    Archive read;
    ASSERT_TRUE(readZipArchive(path, read, error)) << error;
    expectMembersAsZlibInflatesThem(read, originals, deflated, names);
}

// --- What other zip writers put into an archive ------------------------------

// Writers that always use Zip64 (Info-ZIP's zip -fz, some libraries) leave
// the 32-bit sizes, and sometimes the offset, at 0xFFFFFFFF and keep the
// true values in a Zip64 extra field, with a Zip64 end record beside the
// usual one.
TEST(ZipArchiveRead, Zip64FieldsOnSmallMembers) {
    std::string text;
    // About 30 KB of numbered lines; deflated, it is large enough to need more than one block.
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\n";
    struct Case {
        const char* label;
        bool sizes;
        bool offset;
        bool zip64_end;
    };
    const Case cases[] = {
        {"sizes", true, false, false},
        {"sizes and Zip64 end record", true, false, true},
        {"sizes and offsets", true, true, true},
        {"offsets only", false, true, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::vector<RawZipMember> members = {raw("a.txt", "alpha"), raw("text.txt", text, true), raw("d/", ""),
                                             raw("empty", "", true)};
        // Every member in a case gets the same Zip64 choices, directories and empty members
        // included.
        for (RawZipMember& member : members) {
            member.zip64_sizes = c.sizes;
            member.zip64_offset = c.offset;
        }
        const std::string path = dir.file("zip64.zip");
        ASSERT_TRUE(writeFileBytes(path, buildZip(members, "", c.zip64_end))) << c.label;
        Archive archive;
        std::string error;
        ASSERT_TRUE(readZipArchive(path, archive, error)) << c.label << ": " << error;
        expectEntries(archive, {{"a.txt", "alpha", false}, {"text.txt", text, false}, {"d/", "", true},
                                {"empty", "", false}},
                      c.label);
        // Listing must accept the same Zip64 fields as reading and find all four members.
        ASSERT_TRUE(listZipArchive(path, archive, error)) << c.label << ": " << error;
        EXPECT_EQ(archive.size(), 4u) << c.label;
    }
}

// A comment may be as long as 65535 bytes, so the end record can lie up to
// 22 + 65535 bytes before the end of the file; a comment that holds the end
// record's signature itself does not mislead the search.
TEST(ZipArchiveRead, EndRecordBehindCommentsOfEveryLength) {
    // The end record's four-byte signature padded to its full 22 bytes, placed inside a comment.
    const std::string fake_end = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    struct Case {
        std::string label;
        std::string comment;
    };
    // A 65513-byte comment plus the 22-byte record is 65535 bytes; 65514 makes it 65536, so the
    // record begins exactly 64 KiB before the end. 65535 is the largest comment the 16-bit length
    // can hold.
    const Case cases[] = {
        {"65513", std::string(65513, 'c')},
        {"65514", std::string(65514, 'c')},
        {"65534", std::string(65534, 'c')},
        {"65535", std::string(65535, 'c')},
        {"signature inside", "before " + fake_end + " after"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("comment.zip");
        ASSERT_TRUE(writeFileBytes(path, buildZip({raw("a", "alpha"), raw("b", "beta", true)}, c.comment)));
        Archive archive;
        std::string error;
        ASSERT_TRUE(readZipArchive(path, archive, error)) << c.label << ": " << error;
        expectEntries(archive, {{"a", "alpha", false}, {"b", "beta", false}}, c.label);
        // The same comment behind an end record with no members must also be found and read as
        // empty.
        ASSERT_TRUE(writeFileBytes(path, test::zipEndRecord(c.comment)));
        ASSERT_TRUE(readZipArchive(path, archive, error)) << c.label << " (empty): " << error;
        EXPECT_TRUE(archive.empty()) << c.label;
    }
}

// Bytes before the archive (a self-extracting stub) shift every offset its
// records hold by their length; the archive is read all the same.
TEST(ZipArchiveRead, BytesBeforeTheArchive) {
    const Bytes zip = buildZip({raw("a", "alpha"), raw("b", std::string(70000, 'b'), true)});
    TempDir dir;
    // Stubs of 1 and 4096 bytes shift every stored offset by that much.
    for (const std::size_t stub : {std::size_t{1}, std::size_t{4096}}) {
        Bytes bytes(stub, 0x7F);
        bytes.insert(bytes.end(), zip.begin(), zip.end());
        const std::string path = dir.file("stub.zip");
        ASSERT_TRUE(writeFileBytes(path, bytes));
        Archive archive;
        std::string error;
        ASSERT_TRUE(readZipArchive(path, archive, error)) << stub << ": " << error;
        expectEntries(archive, {{"a", "alpha", false}, {"b", std::string(70000, 'b'), false}}, "stub");
    }
}

// Detection and reading open the file once, as a regular file and without
// following a link; a FIFO at the path is refused at once instead of
// blocking the call.
TEST(ZipArchiveRead, OnlyARegularFileIsOpened) {
    TempDir dir;
    const std::string real = dir.file("real.zip");
    ASSERT_TRUE(writeFileBytes(real, buildZip({raw("a", "alpha")})));
    const std::string fifo = dir.file("fifo.zip");
    // A FIFO with no writer: opening it for reading in the usual way would wait for one.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.file("link.zip");
    fs::create_symlink(real, link);
    // Both a FIFO and a directory are refused by detection, reading, listing and opening alike.
    for (const std::string& path : {fifo, dir.path()}) {
        Archive archive = {fileEntry("stale", "stale")};
        std::string error;
        EXPECT_FALSE(looksLikeZip(path)) << path;
        EXPECT_FALSE(readZipArchive(path, archive, error)) << path;
        EXPECT_EQ(error, "not a readable zip archive: " + path);
        EXPECT_FALSE(listZipArchive(path, archive, error)) << path;
        expectEntries(archive, {{"stale", "stale", false}}, path);
        // openArchiveFile gives an invalid descriptor for anything but a regular file.
        EXPECT_FALSE(openArchiveFile(path).valid()) << path;
    }
    // The caller's own path may be a link to an archive.
    EXPECT_TRUE(looksLikeZip(link));
    // Opens once and hands the descriptor to both detection and reading, as the overloads taking a
    // descriptor allow.
    const FileDescriptor fd = openArchiveFile(real);
    ASSERT_TRUE(fd.valid());
    EXPECT_TRUE(looksLikeZip(fd.get()));
    Archive archive;
    std::string error;
    // The name is used only in error messages; the data comes from the descriptor.
    ASSERT_TRUE(readZipArchive(fd.get(), "named in messages", archive, error)) << error;
    expectEntries(archive, {{"a", "alpha", false}}, "through the descriptor");
    // An invalid descriptor fails with the readability message naming the given text.
    EXPECT_FALSE(readZipArchive(-1, "nothing", archive, error));
    EXPECT_EQ(error, "not a readable zip archive: nothing");
}

// Caps the address space a little above what the process holds now, so that
// a large allocation fails instead of being promised by the kernel.
class ScopedAddressSpaceLimit {
public:
    // The first field of /proc/self/statm is the process's total size in pages; the cap is that
    // size times the page size plus the headroom. For example, 50000 pages of 4096 bytes plus 64
    // MiB allow about 259 MiB.
    explicit ScopedAddressSpaceLimit(std::uint64_t headroom) {
        getrlimit(RLIMIT_AS, &old_);
        std::uint64_t pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            unsigned long long size = 0;
            if (std::fscanf(statm, "%llu", &size) == 1) pages = size;
            std::fclose(statm);
        }
        rlimit limit = old_;
        limit.rlim_cur = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + headroom;
        // Active only if the size was read and the cap set; tests assert it so they cannot pass
        // without the cap in place.
        active_ = pages != 0 && setrlimit(RLIMIT_AS, &limit) == 0;
    }
    // Restores the limit saved before the cap.
    ~ScopedAddressSpaceLimit() { setrlimit(RLIMIT_AS, &old_); }
    bool active() const { return active_; }

private:
    rlimit old_{};
    bool active_ = false;
};

TEST(ZipArchiveRead, LyingSizeAllocatesOnlyWhatArrives) {
    // Members claiming, within the archive's bound, far more than the
    // address space left to the read while holding a few bytes.
    std::vector<RawZipMember> members;
    // Two members each claim 120 MiB, 240 MiB in all, under the 256 MiB bound, so the read reaches
    // inflation, while 64 MiB of headroom cannot hold a buffer of the claimed size.
    for (int i = 0; i < 2; ++i) {
        RawZipMember member = raw("liar" + std::to_string(i), std::string(100, 'x'), true);
        member.uncompressed_size = std::uint64_t{120} << 20;
        members.push_back(member);
    }
    TempDir dir;
    const std::string path = dir.file("liar.zip");
    ASSERT_TRUE(writeFileBytes(path, buildZip(members)));
    Archive archive;
    std::string error;
    bool read = true;
    {
        // The cap lasts only around the read, so the assertions after it can allocate freely.
        ScopedAddressSpaceLimit limit(std::uint64_t{64} << 20);
        ASSERT_TRUE(limit.active());
        read = readZipArchive(path, archive, error);
    }
    EXPECT_FALSE(read);
    // The first member already fails, and nothing is kept: archive stays empty.
    EXPECT_EQ(error, "could not extract liar0 from " + path);
    EXPECT_TRUE(archive.empty());
}

// Expected text when the declared inflated sizes exceed kMaxArchiveInflatedBytes.
std::string boundError(const std::string& path, std::uint64_t declared) {
    return "the members of " + path + " declare " + std::to_string(declared) +
           " bytes once inflated, more than the 256 MiB this library reads from one archive";
}

TEST(ZipArchiveRead, ArchivesAboveTheInflatedBoundAreRefusedBeforeInflating) {
    const std::uint64_t bound = kMaxArchiveInflatedBytes;
    ASSERT_EQ(bound, std::uint64_t{256} << 20);
    RawZipMember liar = raw("liar", "five!", true);
    // With the two-byte member "x" this makes bound - 1 + 2 = bound + 1.
    liar.uncompressed_size = bound - 1;
    // Sizes kept in a zip64 extra field count as they are declared there.
    RawZipMember zip64 = raw("big", "five!", true);
    // 2^62 bytes, declared in the zip64 extra field.
    zip64.uncompressed_size = std::uint64_t{1} << 62;

    struct Case {
        const char* label;
        std::vector<RawZipMember> members;
        std::uint64_t declared;
    };
    const std::vector<Case> cases = {
        // Deflated zeros: a few hundred kilobytes of file.
        {"honest members", {raw("small", "1"), test::zeroMember("a", 128 << 20), test::zeroMember("b", 129 << 20)},
         1 + (std::uint64_t{257} << 20)},
        {"one byte too many", {raw("x", "12"), liar}, bound + 1},
        {"zip64 size", {zip64}, std::uint64_t{1} << 62},
        {"zip64 sizes that overflow the sum", {zip64, zip64, zip64, zip64, zip64}, ~std::uint64_t{0}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("bomb.zip");
        ASSERT_TRUE(writeFileBytes(path, buildZip(c.members))) << c.label;
        Archive archive = {fileEntry("stale", "stale")};
        std::string error;
        EXPECT_FALSE(readZipArchive(path, archive, error)) << c.label;
        EXPECT_EQ(error, boundError(path, c.declared)) << c.label;
        // Refused before any member is inflated, so even members that could be read are not, and
        // the stale entry stays.
        expectEntries(archive, {{"stale", "stale", false}}, c.label);
    }

    // At the bound itself the members are read (and this liar then fails).
    const std::string path = dir.file("at_bound.zip");
    // 1 + (bound - 1) is exactly the bound, which is allowed; the read then fails inflating the
    // liar.
    ASSERT_TRUE(writeFileBytes(path, buildZip({raw("x", "1"), liar})));
    Archive archive;
    std::string error;
    EXPECT_FALSE(readZipArchive(path, archive, error));
    EXPECT_EQ(error, "could not extract liar from " + path);
}

TEST(ZipArchiveList, ReadsTheCentralDirectoryOnly) {
    // UTC makes the listed mtime a fixed number.
    ScopedTimeZone zone("UTC");
    // Nothing here could be extracted: a bad checksum, a member far beyond
    // the bound, a method minizip does not know.
    RawZipMember badCrc = raw("provinces.png", "content");
    badCrc.crc = 0x12345678;
    badCrc.dos_date = dosDate(2020, 5, 17);
    badCrc.dos_time = dosTime(10, 30, 0);
    RawZipMember lzma = raw("countries.json", "{}");
    lzma.method = 14;
    TempDir dir;
    const std::string path = dir.file("list.zip");
    // The 1 GiB zero member is far past the bound, yet listing accepts it because it reads only
    // the central directory.
    ASSERT_TRUE(writeFileBytes(path, buildZip({badCrc, raw("d/", ""), test::zeroMember("huge", 1024 << 20), lzma})));

    Archive archive = {fileEntry("stale", "stale")};
    std::string error;
    ASSERT_TRUE(listZipArchive(path, archive, error)) << error;
    expectEntries(archive, {{"provinces.png", "", false}, {"d/", "", true}, {"huge", "", false},
                            {"countries.json", "", false}},
                  "list");
    // 2020-05-17 10:30:00 UTC: kMay2020Utc minus 3 h 15 min 30 s (11730 s) is 1589711400.
    EXPECT_EQ(archive[0].mtime, 1589711400);

    // The failures of an unreadable file are readZipArchive's.
    const std::string junk = dir.file("junk.zip");
    // Starts with a local header signature but has no end record.
    ASSERT_TRUE(writeFileBytes(junk, bytesOf("PK\x03\x04 not really")));
    EXPECT_FALSE(listZipArchive(junk, archive, error));
    EXPECT_EQ(error, "not a readable zip archive: " + junk);
    // A failed listing keeps the four entries of the previous one.
    EXPECT_EQ(archive.size(), 4u);
    ASSERT_TRUE(writeFileBytes(junk, test::zipEndRecord()));
    ASSERT_TRUE(listZipArchive(junk, archive, error));
    EXPECT_TRUE(archive.empty());
}

TEST(ZipArchiveRead, TimesAreLocalDosTimes) {
    struct Case {
        const char* zone;
        std::uint16_t date;
        std::uint16_t time;
        std::int64_t mtime;
    };
    const Case cases[] = {
        {"UTC0", dosDate(2020, 5, 17), dosTime(13, 45, 30), kMay2020Utc},
        {"ZLV-3", dosDate(2020, 5, 17), dosTime(13, 45, 30), kMay2020Utc - 3 * 3600},
        {"ZLV+5", dosDate(2020, 5, 17), dosTime(13, 45, 30), kMay2020Utc + 5 * 3600},
        {"UTC0", dosDate(1980, 1, 1), 0, kFirstDosUtc},
        // A zeroed stamp (month 0, day 0) still is a time: 1979-11-30.
        {"UTC0", 0, 0, 312768000},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // The zone is set per case and restored at the end of each iteration.
        ScopedTimeZone zone(c.zone);
        RawZipMember member = raw("f", "x");
        member.dos_date = c.date;
        member.dos_time = c.time;
        // A directory with the same stamp must read back the same time as the file.
        RawZipMember folder = raw("d/", "");
        folder.dos_date = c.date;
        folder.dos_time = c.time;
        const std::string path = dir.file("t.zip");
        ASSERT_TRUE(writeFileBytes(path, buildZip({member, folder})));
        Archive archive;
        std::string error;
        ASSERT_TRUE(readZipArchive(path, archive, error)) << error;
        ASSERT_EQ(archive.size(), 2u);
        EXPECT_EQ(archive[0].mtime, c.mtime) << c.zone << " " << c.date;
        EXPECT_EQ(archive[1].mtime, c.mtime) << c.zone << " " << c.date;
    }
}

// --- Writing ---------------------------------------------------------------

TEST(ZipArchiveWrite, RoundTripKeepsOrderNamesFlagsAndTimes) {
    ScopedTimeZone zone("ZLV-3");
    std::string binary;
    // 70000 bytes cross the 64 KiB window on the way back.
    for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>((i * 31) ^ (i >> 8)));
    const Archive original = {
        fileEntry("b.txt", "first b", kMay2020Utc),
        dirEntry("dir/", kMay2020Utc - 600),
        fileEntry("dir/a.bin", binary, kMay2020Utc + 1),  // odd: DOS keeps two-second steps
        fileEntry("b.txt", "second b", 1600000000),
        dirEntry("dir/inner/", 1600000002),
        fileEntry("\xff\xfe-not-utf8", "raw", 1600000004),
        fileEntry("empty", "", 1600000006),
        fileEntry("zeros", std::string(1 << 20, 'z'), 1600000008),
        fileEntry(std::string(300, 'l'), "long name", 1600000010),
    };
    TempDir dir;
    const std::string path = dir.file("out.zip");
    // An existing regular file at the destination is replaced.
    ASSERT_TRUE(writeFileText(path, "an older file in the way"));
    std::string error;
    ASSERT_TRUE(writeZipArchive(path, original, error)) << error;
    // The temporary file must not remain after a successful write.
    EXPECT_FALSE(pathExists(path + ".zelvarin-tmp"));
    // A megabyte of one letter deflates to little, so the total stays well under 100000 bytes only
    // if members are deflated.
    EXPECT_LT(fs::file_size(path), 100000u) << "files are deflated";

    Archive read;
    ASSERT_TRUE(readZipArchive(path, read, error)) << error;
    ASSERT_EQ(read.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        EXPECT_EQ(read[i].name, original[i].name) << i;
        EXPECT_EQ(read[i].bytes, original[i].bytes) << i;
        EXPECT_EQ(read[i].is_dir, original[i].is_dir) << i;
        // Times come back rounded down to an even second: kMay2020Utc + 1 = 1589723131 reads back
        // as 1589723130.
        EXPECT_EQ(read[i].mtime, original[i].mtime / 2 * 2) << i;
    }
    // Duplicate names keep their order through the round trip, so the first "b.txt" is still found
    // first.
    EXPECT_EQ(archiveEntryText(read, "b.txt"), "first b");

    // Written again, the archive read back comes out byte for byte the same.
    const std::string again = dir.file("again.zip");
    // The archive read back already has even times, so writing it again must reproduce the first
    // file exactly.
    ASSERT_TRUE(writeZipArchive(again, read, error)) << error;
    Bytes first_bytes;
    Bytes second_bytes;
    ASSERT_TRUE(readFileBytes(path, first_bytes));
    ASSERT_TRUE(readFileBytes(again, second_bytes));
    EXPECT_EQ(first_bytes, second_bytes);
}

TEST(ZipArchiveWrite, EmptyArchiveReadsBackEmpty) {
    TempDir dir;
    const std::string path = dir.file("empty.zip");
    std::string error;
    ASSERT_TRUE(writeZipArchive(path, {}, error)) << error;
    // An archive with no members still begins with a signature detection accepts.
    EXPECT_TRUE(looksLikeZip(path));
    Archive read = {fileEntry("stale", "stale")};
    ASSERT_TRUE(readZipArchive(path, read, error)) << error;
    EXPECT_TRUE(read.empty());
}

TEST(ZipArchiveWrite, CentralDirectoryRecords) {
    TempDir dir;
    const std::string path = dir.file("out.zip");
    const Archive archive = {
        fileEntry("f.txt", "hello hello hello hello"),
        dirEntry("d/"),
        dirEntry("plain"),           // a directory without a slash: an empty file member
        fileEntry("e/", ""),         // an empty file under a directory name: a directory member
        fileEntry("empty", ""),
        fileEntry("caf\xc3\xa9", "utf-8 name"),
    };
    std::string error;
    ASSERT_TRUE(writeZipArchive(path, archive, error)) << error;
    Bytes bytes;
    ASSERT_TRUE(readFileBytes(path, bytes));
    const std::vector<test::CentralRecord> records = test::readCentralRecords(bytes);

    struct Want {
        const char* name;
        std::uint16_t method;
        std::uint32_t attributes;
    };
    // Made on Unix: a file's mode rw-r--r--, a directory's rwxr-xr-x beside its DOS attribute.
    constexpr std::uint32_t kFile = 0100644u << 16;
    constexpr std::uint32_t kDirectory = (040755u << 16) | 0x10;
    // "plain" comes out as a stored file and "e/" as a stored directory: the trailing slash
    // decides, not is_dir. "empty" is a file and still gets method 8.
    const Want want[] = {{"f.txt", 8, kFile}, {"d/", 0, kDirectory}, {"plain", 0, kFile},
                         {"e/", 0, kDirectory}, {"empty", 8, kFile}, {"caf\xc3\xa9", 8, kFile}};
    ASSERT_EQ(records.size(), std::size(want));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].name, want[i].name) << i;
        EXPECT_EQ(records[i].method, want[i].method) << i;
        EXPECT_EQ(records[i].external_attributes, want[i].attributes) << i;
        // Every name is marked UTF-8, the café name included.
        EXPECT_EQ(records[i].flags & 0x800, 0x800) << i << ": names are marked as UTF-8";
        // Bits 1-2 are 0b01 only for deflate levels 8 and 9; a stored member has none.
        EXPECT_EQ(records[i].flags & 0x6, want[i].method == 8 ? 0x2 : 0) << i << ": deflated at level 9";
        // Every stored member here is a directory or "plain", all without data, so both sizes must
        // be zero.
        if (want[i].method == 0) {
            EXPECT_EQ(records[i].compressed_size, 0u) << i;
            EXPECT_EQ(records[i].uncompressed_size, 0u) << i;
        }
    }
    Archive read;
    ASSERT_TRUE(readZipArchive(path, read, error)) << error;
    expectEntries(read,
                  {{"f.txt", "hello hello hello hello", false},
                   {"d/", "", true},
                   {"plain", "", false},
                   {"e/", "", true},
                   {"empty", "", false},
                   {"caf\xc3\xa9", "utf-8 name", false}},
                  "written");
}

// The data of each local header, in file order.
std::vector<Bytes> localMemberData(const Bytes& zip) {
    // Reads a little-endian value of 2 or 4 bytes; zip.at throws on a read past the end instead of
    // reading out of range.
    const auto le = [&zip](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | zip.at(at + static_cast<std::size_t>(i));
        return value;
    };
    std::vector<Bytes> data;
    // Stops at the first bytes that are not a local header signature, which is where the central
    // directory begins.
    for (std::size_t at = 0; at + 30 <= zip.size() && le(at, 4) == 0x04034b50;) {
        // Data starts after the 30 fixed bytes, the name (length at offset 26) and the extra field
        // (length at offset 28).
        const std::size_t start = at + 30 + le(at + 26, 2) + le(at + 28, 2);
        // The compressed size at offset 18, so this walk depends on the local header holding the
        // real size.
        const std::size_t size = le(at + 18, 4);
        data.emplace_back(zip.begin() + static_cast<std::ptrdiff_t>(start),
                          zip.begin() + static_cast<std::ptrdiff_t>(start + size));
        at = start + size;
    }
    return data;
}

// One deflate stream serves all the members of an archive, reset between
// them: every member must still be exactly the level-9 stream zlib makes of
// it alone, whatever came before it (a large member, a directory, an empty
// file) and however large it is.
TEST(ZipArchiveWrite, EachMemberIsTheLevelNineStreamOfItsOwnBytes) {
    std::string noise;
    std::uint32_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        noise.push_back(static_cast<char>(state >> 24));
    }
    std::string text;
    while (text.size() < 300000) text += "{\"id\":" + std::to_string(text.size()) + ",\"name\":\"province\"},";
    const Archive archive = {
        fileEntry("noise.bin", noise), fileEntry("text.json", text), dirEntry("d/"), fileEntry("empty", ""),
        fileEntry("one", "1"),         fileEntry("text-again.json", text),
    };
    TempDir dir;
    const std::string path = dir.file("out.zip");
    std::string error;
    ASSERT_TRUE(writeZipArchive(path, archive, error)) << error;
    Bytes bytes;
    ASSERT_TRUE(readFileBytes(path, bytes));
    const std::vector<Bytes> data = localMemberData(bytes);
    ASSERT_EQ(data.size(), archive.size());
    for (std::size_t i = 0; i < archive.size(); ++i) {
        // Directories have no data; every file, empty or not, must be exactly the stream
        // test::deflateRaw makes of its bytes alone.
        if (archive[i].is_dir) EXPECT_TRUE(data[i].empty()) << archive[i].name;
        else EXPECT_EQ(data[i], test::deflateRaw(archive[i].bytes)) << archive[i].name;
    }
    Archive read;
    ASSERT_TRUE(readZipArchive(path, read, error)) << error;
    ASSERT_EQ(read.size(), archive.size());
    for (std::size_t i = 0; i < archive.size(); ++i) EXPECT_EQ(read[i].bytes, archive[i].bytes) << i;
}

TEST(ZipArchiveWrite, ZeroTimeStampsTheTimeOfWriting) {
    TempDir dir;
    const std::string path = dir.file("now.zip");
    // The read time must lie between these two readings of the clock.
    const std::int64_t before = std::time(nullptr);
    std::string error;
    ASSERT_TRUE(writeZipArchive(path, {fileEntry("f", "x"), dirEntry("d/")}, error)) << error;
    const std::int64_t after = std::time(nullptr);
    Archive read;
    ASSERT_TRUE(readZipArchive(path, read, error)) << error;
    ASSERT_EQ(read.size(), 2u);
    for (const ZipEntry& entry : read) {
        // One second of slack because DOS time rounds an odd second down.
        EXPECT_GE(entry.mtime, before - 1) << entry.name;
        EXPECT_LE(entry.mtime, after) << entry.name;
    }
}

TEST(ZipArchiveWrite, TimesOutsideTheDosRangeAreClamped) {
    ScopedTimeZone zone("UTC0");
    struct Case {
        std::int64_t written;
        std::int64_t read;
    };
    // Every time below 1980 reads back as the first DOS time and every time past 2107 as the last,
    // including the extremes of int64.
    const Case cases[] = {
        {1, kFirstDosUtc},
        {-5, kFirstDosUtc},
        {kFirstDosUtc - 1, kFirstDosUtc},
        {kFirstDosUtc, kFirstDosUtc},
        {std::numeric_limits<std::int64_t>::min(), kFirstDosUtc},
        {kLastDosUtc + 1, kLastDosUtc},
        {kLastDosUtc + 2, kLastDosUtc},
        {std::int64_t{1} << 40, kLastDosUtc},
        {std::numeric_limits<std::int64_t>::max(), kLastDosUtc},
        // Beyond the calendar: the year would not fit an int.
        {67768036191676800, kLastDosUtc},
    };
    TempDir dir;
    const std::string path = dir.file("times.zip");
    Archive archive;
    // All the entries share the name "f"; the writer keeps duplicates and order, so read[i] pairs
    // with cases[i].
    for (const Case& c : cases) archive.push_back(fileEntry("f", "x", c.written));
    std::string error;
    ASSERT_TRUE(writeZipArchive(path, archive, error)) << error;
    Archive read;
    ASSERT_TRUE(readZipArchive(path, read, error)) << error;
    ASSERT_EQ(read.size(), std::size(cases));
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].mtime, cases[i].read) << cases[i].written;
}

TEST(ZipArchiveWrite, FailuresLeaveTheDestinationAsItWas) {
    struct Case {
        const char* label;
        Archive archive;
        std::string message;  // "%" stands for the destination path
    };
    // Each archive holds one entry the writer refuses: an absolute path, a directory path given
    // data, a zero byte in a name, or a name of 65536 bytes, one more than a 16-bit length can
    // hold.
    const Case cases[] = {
        {"absolute name", {fileEntry("ok", "fine"), fileEntry("/abs", "x")}, "could not add /abs to the archive"},
        {"absolute directory", {dirEntry("/etc/")}, "could not add /etc/ to the archive"},
        {"data under a directory name", {fileEntry("data/", "lost")}, "could not add data/ to the archive"},
        {"zero byte in a name",
         {fileEntry(std::string("a\0b", 3), "x")},
         "could not add " + std::string("a\0b", 3) + " to the archive"},
        {"name too long",
         {fileEntry(std::string(65536, 'n'), "x")},
         "could not add " + std::string(65536, 'n') + " to the archive"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("dest.zip");
        // The destination holds known contents before each attempt.
        ASSERT_TRUE(writeFileText(path, "previous contents"));
        std::string error;
        EXPECT_FALSE(writeZipArchive(path, c.archive, error)) << c.label;
        EXPECT_EQ(error, c.message) << c.label;
        Bytes kept;
        ASSERT_TRUE(readFileBytes(path, kept));
        EXPECT_EQ(textOf(kept), "previous contents") << c.label;
        // A refused write also removes its temporary file.
        EXPECT_FALSE(pathExists(path + ".zelvarin-tmp")) << c.label;
    }
}

TEST(ZipArchiveWrite, MissingDirectoryFailsAtTheTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("missing/dest.zip");
    std::string error;
    EXPECT_FALSE(writeZipArchive(path, {fileEntry("f", "x")}, error));
    // The message names the temporary file, the first thing the writer opens, and the missing
    // directory is not created.
    EXPECT_EQ(error, "could not open " + path + ".zelvarin-tmp for writing");
    EXPECT_FALSE(pathExists(dir.file("missing")));
}

// Refused before the temporary file is made.
TEST(ZipArchiveWrite, DestinationThatCannotBeReplaced) {
    TempDir dir;
    const std::string path = dir.file("dest.zip");
    // Writing "inside" makes dest.zip a non-empty directory.
    ASSERT_TRUE(writeFileText(path + "/inside", "keep"));  // a non-empty directory in the way
    std::string error;
    EXPECT_FALSE(writeZipArchive(path, {fileEntry("f", "x")}, error));
    // The writer checks the destination before opening anything, so no temporary file exists.
    EXPECT_EQ(error, "will not replace " + path + ": it is a directory, and a map is only written over a regular file");
    EXPECT_FALSE(pathExists(path + ".zelvarin-tmp"));
    Bytes kept;
    ASSERT_TRUE(readFileBytes(path + "/inside", kept));
    EXPECT_EQ(textOf(kept), "keep");
}

// Makes every write past `bytes` bytes of a file fail, as a full disk would.
class ScopedFileSizeLimit {
public:
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The old limit comes back before the old handler, so no write can raise the signal unhandled
    // in between.
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST(ZipArchiveWrite, FullDiskRemovesTheTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("dest.zip");
    ASSERT_TRUE(writeFileText(path, "previous contents"));
    struct Case {
        Archive archive;
        std::string message;
    };
    // An empty archive is written only when it is finalised; a member's
    // header is flushed when the member is closed.
    const Case cases[] = {
        {{}, "could not finalise the archive"},
        {{fileEntry("member", "data")}, "could not add member to the archive"},
    };
    for (const Case& c : cases) {
        std::string error;
        bool written = true;
        {
            // Only the temporary file is written, so the destination keeps its contents whatever
            // fails.
            ScopedFileSizeLimit limit(0);
            written = writeZipArchive(path, c.archive, error);
        }
        EXPECT_FALSE(written) << c.message;
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(pathExists(path + ".zelvarin-tmp"));
        Bytes kept;
        ASSERT_TRUE(readFileBytes(path, kept));
        EXPECT_EQ(textOf(kept), "previous contents");
    }
}

TEST(ZipArchiveWrite, LinkAtTheTemporaryPathIsNotFollowed) {
    TempDir dir;
    const std::string path = dir.file("dest.zip");
    const std::string victim = dir.file("victim");
    ASSERT_TRUE(writeFileText(victim, "keep"));
    // A link already at the temporary path points at an unrelated file.
    fs::create_symlink(victim, path + ".zelvarin-tmp");
    std::string error;
    // The write succeeds without writing through the link: the victim keeps its text and the
    // destination ends up a regular file, not a link.
    ASSERT_TRUE(writeZipArchive(path, {fileEntry("f", "x")}, error)) << error;
    Bytes kept;
    ASSERT_TRUE(readFileBytes(victim, kept));
    EXPECT_EQ(textOf(kept), "keep");
    EXPECT_FALSE(fs::is_symlink(path));
    Archive read;
    ASSERT_TRUE(readZipArchive(path, read, error)) << error;
    EXPECT_EQ(archiveEntryText(read, "f"), "x");
    // symlink_status sees a dangling link too, so nothing at all is left at the temporary path.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".zelvarin-tmp")));
}

}  // namespace
}  // namespace zelvarin

// --- A map written by the library and read back ------------------------------

namespace zelvarin {
namespace {

// A kept member of 65,543 bytes of text: at level 9 its last output is still
// inside zlib when its last deflated byte has been read. The stored map
// loads; the .odmap the library writes of it must load as well, member whole.
TEST(ZipArchiveMap, KeptMemberAcrossAPieceSurvivesSaveAndLoad) {
    test::OdmapFixture fixture;
    // 65543 bytes of repeating letters, which cross the first 64 KiB piece by seven bytes.
    const Bytes kept = contentOf(Content::Text, 65543);
    fixture.setBytes("data.bin", kept);
    // Every fixture entry becomes a stored member, so the source map holds the data uncompressed.
    std::vector<RawZipMember> stored;
    for (const ZipEntry& entry : fixture.archive()) {
        RawZipMember member;
        member.name = entry.name;
        member.data = entry.bytes;
        stored.push_back(std::move(member));
    }
    TempDir dir;
    const std::string source = dir.file("stored.odmap");
    ASSERT_TRUE(writeFileBytes(source, buildZip(stored)));
    EXPECT_EQ(zv_detect(source.c_str()), ZV_FORMAT_ODMAP);

    // Loads the map from the stored archive; the world must be freed on every path.
    zv_world* world = zv_load(source.c_str(), 0, nullptr, nullptr);
    ASSERT_NE(world, nullptr) << zv_last_error();
    const std::string saved = dir.file("saved.odmap");
    const int rc = zv_save(world, saved.c_str(), ZV_FORMAT_ODMAP, nullptr, nullptr);
    // Freed before rc is checked, so a failed assertion does not leak the world.
    zv_world_free(world);
    ASSERT_EQ(rc, 0) << zv_last_error();

    zv_world* back = zv_load(saved.c_str(), 0, nullptr, nullptr);
    // EXPECT, not ASSERT, so the member is still checked when the load fails.
    EXPECT_NE(back, nullptr) << zv_last_error();
    zv_world_free(back);
    Archive read;
    std::string error;
    // The saved map is read again with the zip layer alone to check data.bin byte for byte.
    ASSERT_TRUE(readZipArchive(saved, read, error)) << error;
    const ZipEntry* member = findArchiveEntry(read, "data.bin");
    ASSERT_NE(member, nullptr);
    EXPECT_TRUE(member->bytes == kept) << member->bytes.size() << " bytes";
}

}  // namespace
}  // namespace zelvarin

namespace zelvarin {
namespace {

// Turns every entry into a stored member with default fields; directory flags and times are not
// carried over.
std::vector<RawZipMember> storedMembers(const Archive& archive) {
    std::vector<RawZipMember> members;
    for (const ZipEntry& entry : archive) {
        RawZipMember member;
        member.name = entry.name;
        member.data = entry.bytes;
        members.push_back(std::move(member));
    }
    return members;
}

// A map as other zip writers leave it is detected and loaded: behind the
// longest comment a zip can hold, and with Zip64 fields on every member.
TEST(ZipArchiveMap, MapsFromOtherWritersAreDetectedAndLoaded) {
    const test::OdmapFixture fixture;
    std::vector<RawZipMember> zip64 = storedMembers(fixture.archive());
    // Zip64 sizes on every member, with a Zip64 end record beside the usual one in that case.
    for (RawZipMember& member : zip64) member.zip64_sizes = true;
    struct Case {
        const char* label;
        Bytes zip;
    };
    const Case cases[] = {
        {"65535-byte comment", buildZip(storedMembers(fixture.archive()), std::string(65535, '#'))},
        {"Zip64 fields", buildZip(zip64, "", true)},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("other.odmap");
        ASSERT_TRUE(writeFileBytes(path, c.zip));
        EXPECT_EQ(zv_detect(path.c_str()), ZV_FORMAT_ODMAP) << c.label;
        zv_world* world = zv_load(path.c_str(), 0, nullptr, nullptr);
        EXPECT_NE(world, nullptr) << c.label << ": " << zv_last_error();
        zv_world_free(world);
    }
}

// A FIFO or a link where the map should be fails at once, whether the
// format is detected or given.
// A FIFO fails at once; a link the caller names is followed to its map.
TEST(ZipArchiveMap, FifoInPlaceOfAMapFailsAtOnceAndALinkIsFollowed) {
    TempDir dir;
    // write returns the path it wrote the fixture's map to.
    const std::string real = test::OdmapFixture().write(dir.file("real.odmap"));
    const std::string fifo = dir.file("fifo.odmap");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.file("link.odmap");
    fs::create_symlink(real, link);
    // Detection refuses the FIFO at once but follows the link to a map.
    EXPECT_EQ(zv_detect(fifo.c_str()), ZV_FORMAT_UNKNOWN);
    EXPECT_EQ(zv_detect(link.c_str()), ZV_FORMAT_ODMAP);
    // Loading fails for the FIFO and succeeds through the link, whether the format is left to
    // detection or given.
    for (const int format : {ZV_FORMAT_UNKNOWN, ZV_FORMAT_ODMAP}) {
        zv_world* world = zv_load(fifo.c_str(), format, nullptr, nullptr);
        EXPECT_EQ(world, nullptr) << "a FIFO as format " << format;
        zv_world_free(world);
        world = zv_load(link.c_str(), format, nullptr, nullptr);
        EXPECT_NE(world, nullptr) << "a link as format " << format << ": " << zv_last_error();
        zv_world_free(world);
    }
    // The map itself loads with format detection.
    zv_world* world = zv_load(real.c_str(), ZV_FORMAT_UNKNOWN, nullptr, nullptr);
    EXPECT_NE(world, nullptr) << zv_last_error();
    zv_world_free(world);
}

}  // namespace
}  // namespace zelvarin
