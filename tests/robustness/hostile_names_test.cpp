// Names from strangers that other systems read as paths: backslashes that
// climb, drive letters, zero bytes, and names the blob prefix pushes past
// what a zip can hold. Each is left out of what is written with a warning
// that names it, the write itself succeeds, and nothing outside the
// destination changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "core/files.h"
#include "core/text.h"
#include "core/zip_archive.h"
#include "sidecar/sidecar_storage.h"
#include "support/gd5_fixture.h"
#include "support/odmap_fixture.h"
#include "support/temp_dir.h"
#include "support/zip_bytes.h"
#include "zelvarin.h"

namespace zelvarin {
namespace {

namespace fs = std::filesystem;
using test::Gd5Fixture;
using test::OdmapFixture;
using test::TempDir;

// Every path below `root` with what it holds ("<dir>" for a directory, the
// link target for a link), except what lies below `skip`.
std::map<std::string, std::string> snapshot(const std::string& root, const std::string& skip) {
    std::map<std::string, std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().string();
        if (path == skip || path.rfind(skip + "/", 0) == 0) continue;
        const fs::file_status status = it->symlink_status(ec);
        std::string content = "<dir>";
        if (fs::is_symlink(status)) {
            content = "<link>" + fs::read_symlink(it->path(), ec).string();
        } else if (fs::is_regular_file(status)) {
            Bytes bytes;
            readFileBytes(path, bytes);
            content = bytesToString(bytes);
        }
        found[path] = content;
    }
    return found;
}

// An .odmap source: the fixture's members, then these extra members.
std::string odmapWith(const std::string& path, const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<test::RawZipMember> members;
    for (const ZipEntry& entry : OdmapFixture().archive()) {
        test::RawZipMember member;
        member.name = entry.name;
        member.data = entry.bytes;
        members.push_back(member);
    }
    for (const auto& [name, text] : extra) {
        test::RawZipMember member;
        member.name = name;
        member.data = stringToBytes(text);
        members.push_back(member);
    }
    writeFileBytes(path, test::buildZip(members));
    return path;
}

// A GD5 source whose nation Germany has a flag and, from the sidecar, this key.
std::string gd5WithKey(const std::string& path, const std::string& key) {
    Gd5Fixture map;
    map.nation("Germany")["flag_data"] = base64Encode(test::flagPixels(1, 2, 3, 255));
    map.sidecarDocument()["nation_keys"]["Germany"] = key;
    map.write(path);
    return path;
}

const std::string kClimbs = "the name climbs out of its folder through \"..\"";
const std::string kLongName = std::string(kMaxZipNameLength, 'n');

struct HostileName {
    const char* what;
    // Makes the source below the directory given and returns its path.
    std::function<std::string(const std::string&)> source;
    int format;  // the destination's
    // The "od.leftout" messages expected, in order (an .odmap destination).
    std::vector<std::string> leftOut;
};

const HostileName kHostileNames[] = {
    {"members whose backslashes climb out or that name a drive",
     [](const std::string& dir) {
         return odmapWith(dir + "/src.odmap", {{"..\\..\\..\\evil.txt", "evil"},
                                               {"C:\\Windows\\x.txt", "drive"},
                                               {"scripts/..\\e", "script"},
                                               {"notes/fine.txt", "fine"}});
     },
     ZV_FORMAT_ODMAP,
     {"left out the member \"scripts/..\\\\e\": " + kClimbs,
      "left out the member \"..\\\\..\\\\..\\\\evil.txt\": " + kClimbs,
      "left out the member \"C:\\\\Windows\\\\x.txt\": the name names a drive",
      "left out the member \"zelvarin/blobs/od/..\\\\..\\\\..\\\\evil.txt\": " + kClimbs,
      "left out the member \"zelvarin/blobs/od/C:\\\\Windows\\\\x.txt\": the name names a drive"}},
    {"the same members written to GD5",
     [](const std::string& dir) {
         return odmapWith(dir + "/src.odmap", {{"..\\..\\..\\evil.txt", "evil"}, {"C:\\Windows\\x.txt", "drive"}});
     },
     ZV_FORMAT_GD5,
     {"left out the sidecar blob \"od/..\\\\..\\\\..\\\\evil.txt\": " + kClimbs,
      "left out the sidecar blob \"od/C:\\\\Windows\\\\x.txt\": the name names a drive"}},
    {"a flag whose nation key climbs out through backslashes",
     [](const std::string& dir) { return gd5WithKey(dir + "/src", "..\\..\\x"); },
     ZV_FORMAT_ODMAP,
     {"left out the member \"flags/..\\\\..\\\\x.png\": " + kClimbs}},
    {"a flag whose nation key holds a zero byte",
     [](const std::string& dir) { return gd5WithKey(dir + "/src", std::string("A\0B", 3)); },
     ZV_FORMAT_ODMAP,
     {"left out the member \"flags/A\\u0000B.png\": the name holds a zero byte"}},
    {"a flag whose nation key names a drive",
     [](const std::string& dir) { return gd5WithKey(dir + "/src", "C:"); },
     ZV_FORMAT_ODMAP,
     {"left out the member \"flags/C:.png\": the name names a drive"}},
    {"a member name of the zip's full length, kept as itself: no sidecar copy needs a longer name",
     [](const std::string& dir) { return odmapWith(dir + "/src.odmap", {{kLongName, "long"}}); },
     ZV_FORMAT_ODMAP,
     {}},
};

std::vector<std::string> leftOutMessages(zv_report* report) {
    std::vector<std::string> out;
    for (int i = 0; i < zv_report_count(report); ++i) {
        const std::string code = zv_report_code(report, i);
        if (code == "od.leftout" || code == "gd5.leftout") out.push_back(zv_report_message(report, i));
    }
    return out;
}

TEST(HostileNames, AreLeftOutWithAWarningAndTheWriteGoesOn) {
    for (const HostileName& c : kHostileNames) {
        SCOPED_TRACE(c.what);
        TempDir root;
        // Deep enough that a name climbing a few levels would still land
        // inside what is watched.
        const std::string dir = root.file("a/b/c");
        fs::create_directories(dir);
        const std::string source = c.source(dir);
        const std::string destination = dir + (c.format == ZV_FORMAT_ODMAP ? "/out.odmap" : "/out");
        const auto before = snapshot(root.path(), destination);

        zv_report* report = nullptr;
        const int result = zv_convert(source.c_str(), destination.c_str(), c.format, nullptr, &report);
        EXPECT_EQ(result, 0) << zv_last_error();
        EXPECT_EQ(leftOutMessages(report), c.leftOut);
        zv_report_free(report);
        EXPECT_EQ(snapshot(root.path(), destination), before);

        if (c.format == ZV_FORMAT_ODMAP) {
            Archive archive;
            std::string error;
            ASSERT_TRUE(readZipArchive(destination, archive, error)) << error;
            for (const ZipEntry& entry : archive) {
                const std::string name = entry.is_dir ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
                EXPECT_EQ(std::string(unsafeMemberNameReason(name)), "") << name.substr(0, 80);
            }
        } else {
            // The GD5 writer keeps its blobs inside its sidecar folder and
            // takes no name a backslash or a drive would turn into a path.
            std::error_code ec;
            for (fs::recursive_directory_iterator it(destination, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                EXPECT_EQ(name.find('\\'), std::string::npos) << name;
                EXPECT_EQ(name.find(':'), std::string::npos) << name;
            }
        }
    }
}

// Converting the written archive again gives the same warnings for what the
// source still carries, and never more: a name left out is not read back.
TEST(HostileNames, AWrittenArchiveHoldsNothingToLeaveOut) {
    TempDir root;
    const std::string source = gd5WithKey(root.file("src"), std::string("A\0B", 3));
    const std::string first = root.file("first.odmap");
    const std::string second = root.file("second.odmap");
    ASSERT_EQ(zv_convert(source.c_str(), first.c_str(), ZV_FORMAT_ODMAP, nullptr, nullptr), 0) << zv_last_error();
    zv_report* report = nullptr;
    ASSERT_EQ(zv_convert(first.c_str(), second.c_str(), ZV_FORMAT_ODMAP, nullptr, &report), 0) << zv_last_error();
    EXPECT_EQ(leftOutMessages(report), std::vector<std::string>{});
    zv_report_free(report);
}

// Kept member names an .odmap holds but a GD5 sidecar folder cannot hold as
// files of their own: .odmap -> GD5 leaves each out with a warning naming it
// and writes the rest; GD5 -> .odmap brings back every member it stored,
// byte for byte.
TEST(HostileNames, KeptMembersTheGd5SidecarCannotHoldAreLeftOut) {
    const std::string longPiece = "x/" + std::string(256, 'p');
    std::string longPath = "deep";
    while (longPath.size() < 5000) longPath += "/" + std::string(100, 'd');
    const std::string kFolder = "other blobs are stored in a folder of that name";
    const std::string kEmpty = "the name has an empty piece, and a folder would store it as the name without it";
    const std::string kDot = "the name has a \".\" piece, and a folder would store it as the name without it";
    struct Kept {
        std::string member;
        std::string reason;  // "" for a member that comes back
    };
    const std::vector<Kept> kept = {
        {"notes", kFolder},
        {"notes/readme.txt", ""},
        {"x.bin", kFolder},
        {"x.bin/y.bin", ""},
        {"x/.", kDot},
        {"x/a/b.bin", ""},
        {"x/a//b.bin", kEmpty},
        {"x/a/./b.bin", kDot},
        {longPiece, "a piece of the name is longer than the 255 bytes of a file name"},
        {longPath, "the name is longer than a path below the map directory may be"},
    };
    TempDir root;
    std::vector<std::pair<std::string, std::string>> members;
    for (const Kept& k : kept) members.emplace_back(k.member, "bytes of " + k.member);
    const std::string source = odmapWith(root.file("src.odmap"), members);
    const std::string gd5 = root.file("gd5");
    const std::string back = root.file("back.odmap");

    zv_report* report = nullptr;
    ASSERT_EQ(zv_convert(source.c_str(), gd5.c_str(), ZV_FORMAT_GD5, nullptr, &report), 0) << zv_last_error();
    std::vector<std::string> expected;
    std::map<std::string, const Kept*> byBlob;
    for (const Kept& k : kept) byBlob["od/" + k.member] = &k;
    for (const auto& [blob, k] : byBlob) {
        if (!k->reason.empty()) expected.push_back(leftOutMessage("sidecar blob", RefusedName{blob, k->reason}));
    }
    EXPECT_EQ(leftOutMessages(report), expected);
    zv_report_free(report);

    ASSERT_EQ(zv_convert(gd5.c_str(), back.c_str(), ZV_FORMAT_ODMAP, nullptr, nullptr), 0) << zv_last_error();
    Archive archive;
    std::string error;
    ASSERT_TRUE(readZipArchive(back, archive, error)) << error;
    for (const Kept& k : kept) {
        const ZipEntry* entry = findArchiveEntry(archive, k.member);
        if (k.reason.empty()) {
            ASSERT_NE(entry, nullptr) << k.member;
            EXPECT_EQ(bytesToString(entry->bytes), "bytes of " + k.member);
        } else {
            EXPECT_EQ(entry, nullptr) << k.member.substr(0, 80);
        }
    }
}

}  // namespace
}  // namespace zelvarin
