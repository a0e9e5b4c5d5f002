// Maps whose archive members went wrong on the way: a gap mask from an
// earlier write stored again, members left out without a word while
// countries.json still pointed at them, and directory entries that standard
// unpacking tools cannot make. Each row is a map, the conversion through the
// public header, and what must hold of the result.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "core/json_parse.h"
#include "core/text.h"
#include "core/zip_archive.h"
#include "raster/image.h"
#include "support/gd5_fixture.h"
#include "support/odmap_fixture.h"
#include "support/temp_dir.h"
#include "support/zip_bytes.h"
#include "zelvarin.h"

namespace zelvarin {
namespace {

using test::Gd5Fixture;
using test::OdmapFixture;
using test::TempDir;

constexpr std::uint32_t kDosDirectory = 0x10;

struct Diagnostic {
    std::string code;
    std::string message;
};

// Copies every entry of the report into owned strings, in report order, so the caller can free the
// report right after and still compare codes and messages.
std::vector<Diagnostic> diagnostics(zv_report* report) {
    std::vector<Diagnostic> out;
    for (int i = 0; i < zv_report_count(report); ++i) out.push_back({zv_report_code(report, i), zv_report_message(report, i)});
    return out;
}

// Keeps only the messages whose code matches exactly, in report order, and gives an empty vector
// when none do; the checks use that empty result to assert that a diagnostic was not given.
std::vector<std::string> messagesOf(const std::vector<Diagnostic>& list, const std::string& code) {
    std::vector<std::string> out;
    for (const Diagnostic& d : list) {
        if (d.code == code) out.push_back(d.message);
    }
    return out;
}

// What one conversion gave: its result, its Report, and the written archive
// both as the zip layer reads it and as its central directory stands.
struct Outcome {
    // Starts non-zero so that an Outcome no conversion has filled reads as a failure.
    int result = -1;
    // Holds zv_last_error's text only when the conversion returned non-zero; it stays empty on
    // success.
    std::string error;
    std::vector<Diagnostic> report;
    // Filled only when the conversion succeeded and the zip layer could read the written file;
    // otherwise it stays empty, and every lookup in it finds nothing.
    Archive archive;
    // Read from the raw bytes of the file, so names and attributes are seen exactly as written,
    // for example "flags" and "flags/" stay distinct here.
    std::vector<test::CentralRecord> central;
    std::string output;
    // Whatever the row's source function returned; the test treats an empty path as a map that
    // could not be made.
    std::string source;
};

// Gives a default Json when the member is absent, and otherwise parses the member's bytes as text.
Json memberJson(const Archive& archive, const std::string& name) {
    const ZipEntry* entry = findArchiveEntry(archive, name);
    return entry == nullptr ? Json() : parseJson(bytesToString(entry->bytes));
}

// What every written archive must hold: every directory entry named with a
// trailing "/" and marked as a directory, none under the name of a file, and
// every flag countries.json names present as a member.
void checkArchiveShape(const Outcome& out) {
    // Collects every name without a trailing "/", so that the second pass can tell whether a
    // directory "x/" shadows a file "x".
    std::set<std::string> files;
    for (const test::CentralRecord& record : out.central) {
        if (!endsWith(record.name, "/")) files.insert(record.name);
    }
    for (const test::CentralRecord& record : out.central) {
        // Attribute and trailing slash must agree both ways: "flags" with the 0x10 bit set fails,
        // and so does "flags/" without it.
        const bool directory = (record.external_attributes & kDosDirectory) != 0;
        EXPECT_EQ(directory, endsWith(record.name, "/")) << record.name;
        if (endsWith(record.name, "/")) {
            // Drops the trailing "/", so "metadata.json/" is looked up as the file
            // "metadata.json".
            EXPECT_EQ(files.count(record.name.substr(0, record.name.size() - 1)), 0u) << record.name;
        }
    }
    // Each country's flag_actual and flag_censored, where present, must name a member that exists,
    // so countries.json never points at something that was left out.
    const Json countries = memberJson(out.archive, "countries.json");
    for (const auto& [id, country] : countries.items()) {
        for (const char* key : {"flag_actual", "flag_censored"}) {
            if (!country.contains(key)) continue;
            // A present key without an "image" value yields "", and that name is then looked up
            // like any other.
            const std::string image = country[key].value("image", "");
            EXPECT_NE(findArchiveEntry(out.archive, image), nullptr) << id << " " << key << " names " << image;
        }
    }
}

struct MemberCase {
    // Passed to SCOPED_TRACE, so every failure inside the row carries this sentence.
    const char* what;
    // Writes the source map below the directory and returns its path; a
    // path ending in ".json" is an interchange document, saved with zv_save.
    std::function<std::string(const TempDir&)> source;
    // Runs after checkArchiveShape has passed over the same Outcome, so it only states what is
    // particular to the row.
    std::function<void(const Outcome&)> check;
    // Whether the map must also survive the trip through GD5 and back.
    bool roundtrips = false;
};

// Writes the row's map, then turns it into out.odmap in one of two ways. A path ending in ".json"
// is read as text, built into a world and saved. Any other path goes through zv_convert. Both fill
// the same report. Only after success is the output read back, once through the zip layer and once
// as raw central records.
Outcome convertToOdmap(const MemberCase& c, const TempDir& dir) {
    Outcome out;
    out.source = c.source(dir);
    out.output = dir.file("out.odmap");
    zv_report* report = nullptr;
    if (endsWith(out.source, ".json")) {
        Bytes text;
        // Reads the whole document as bytes; zv_world_from_json then takes it as a C string.
        readFileBytes(out.source, text);
        zv_world* world = zv_world_from_json(bytesToString(text).c_str(), nullptr);
        out.result = zv_save(world, out.output.c_str(), ZV_FORMAT_ODMAP, nullptr, &report);
        // The world is needed only for the save, so it is freed straight after.
        zv_world_free(world);
    } else {
        out.result = zv_convert(out.source.c_str(), out.output.c_str(), ZV_FORMAT_ODMAP, nullptr, &report);
    }
    // Read immediately after the failing call, so the message belongs to this conversion.
    if (out.result != 0) out.error = zv_last_error();
    // The report is copied before zv_report_free, so the Outcome owns every string it keeps.
    out.report = diagnostics(report);
    zv_report_free(report);
    std::string error;
    // A failed conversion leaves both archive views empty, and the test loop stops at its result
    // check before using them.
    if (out.result == 0 && readZipArchive(out.output, out.archive, error)) {
        Bytes bytes;
        // The central records are taken even when they disagree with the zip layer's view, which
        // lets the checks see directory entries exactly as they were written.
        if (readFileBytes(out.output, bytes)) out.central = test::readCentralRecords(bytes);
    }
    return out;
}

// A 3 x 2 grey mask, every pixel marked as filled.
Bytes fullMask() { return encodeGreyPng(Bytes(6, 255), 3, 2); }

// The rows run in order, in one test. Rows that end in true are also given to zv_roundtrip_check,
// once from their source and once from their output.
const MemberCase kCases[] = {
    {"a gap mask carried from an earlier trip is not stored over pixels painted now",
     [](const TempDir& dir) {
         Gd5Fixture map;
         // Called only for its effect on the fixture, before a blob is added beside it.
         map.sidecarDocument();
         // fullMask marks every pixel of the 3 x 2 mask as a gap, while the map being written has
         // those pixels painted.
         map.sidecarBlobs["gaps/id_gaps.png"] = fullMask();
         map.write(dir.file("painted"));
         return dir.file("painted");
     },
     [](const Outcome& out) {
         // The old mask must not be copied into the output's blobs.
         EXPECT_EQ(findArchiveEntry(out.archive, "zelvarin/blobs/gaps/id_gaps.png"), nullptr);
         // The output must give no od.filled diagnostic.
         EXPECT_TRUE(messagesOf(out.report, "od.filled").empty());
         // Read back, nothing is un-painted.
         zv_report* report = nullptr;
         // Loading the written odmap back must give no od.unfilled diagnostic either.
         zv_world* world = zv_load(out.output.c_str(), ZV_FORMAT_ODMAP, nullptr, &report);
         // A fatal assertion here returns from this lambda only; the loop in the test goes on to
         // the next row.
         ASSERT_NE(world, nullptr) << zv_last_error();
         EXPECT_TRUE(messagesOf(diagnostics(report), "od.unfilled").empty());
         zv_world_free(world);
         zv_report_free(report);
     },
     true},
    {"a flag whose name a GD5 sidecar's nation key makes climb out is left out, and named",
     [](const TempDir& dir) {
         Gd5Fixture map;
         // The flag is given as base64 pixel data, so the writer has to make a "flags/<key>.png"
         // member for it.
         map.nation("Germany")["flag_data"] = base64Encode(test::flagPixels(200, 10, 20, 255));
         // With the key "../x" the flag member would be "flags/../x.png", which climbs out of
         // "flags".
         map.sidecarDocument()["nation_keys"]["Germany"] = "../x";
         map.write(dir.file("climbing_key"));
         return dir.file("climbing_key");
     },
     [](const Outcome& out) {
         // Exactly one member is left out, and the message names both the member and the reason.
         EXPECT_EQ(messagesOf(out.report, "od.leftout"),
                   std::vector<std::string>{
                       "left out the member \"flags/../x.png\": the name climbs out of its folder through \"..\""});
         // The country keyed "../x" must still be written, but without the flag keys that would
         // point at the member that was left out.
         const Json countries = memberJson(out.archive, "countries.json");
         bool found = false;
         for (const auto& [id, country] : countries.items()) {
             if (country.value("iso_a3", "") != "../x") continue;
             // Set when the loop finds the country, so that a country missing from countries.json
             // fails the check instead of passing it unseen.
             found = true;
             EXPECT_FALSE(country.contains("flag_actual"));
             EXPECT_FALSE(country.contains("flag_censored"));
         }
         EXPECT_TRUE(found);
     }},
    {"entry scripts whose names climb out, are empty or name a folder are left out, and named",
     [](const TempDir& dir) {
         const std::string path = dir.file("scripts.json");
         // Each script becomes the member "scripts/<name>". "../e" climbs out of the folder, ""
         // gives "scripts/" and "dir/" gives "scripts/dir/", and both of those name folders. Only
         // "ok" can be written.
         writeFileText(path, R"({"name":"Scripts","scripts":[{"name":"../e","text":"a"},{"name":"","text":"b"},
             {"name":"dir/","text":"c"},{"name":"ok","text":"d"}]})");
         return path;
     },
     [](const Outcome& out) {
         const std::string folder = ": the name ends in a separator, so it names a folder and no file";
         // The messages come in script order, and the empty name is reported as "scripts/".
         EXPECT_EQ(messagesOf(out.report, "od.leftout"),
                   (std::vector<std::string>{
                       "left out the member \"scripts/../e\": the name climbs out of its folder through \"..\"",
                       "left out the member \"scripts/\"" + folder, "left out the member \"scripts/dir/\"" + folder}));
         // Asserted first, so that the text check never reads a member that is missing.
         ASSERT_NE(findArchiveEntry(out.archive, "scripts/ok"), nullptr);
         EXPECT_EQ(archiveEntryText(out.archive, "scripts/ok"), "d");
     }},
    {"a directory marked only by its attribute is written with a trailing /",
     [](const TempDir& dir) {
         OdmapFixture fixture;
         // Country 1 points at "flags/AAA.png", so the shared shape check also requires that
         // member to be present.
         fixture.json("countries.json")["1"]["flag_actual"] = {{"image", "flags/AAA.png"}};
         std::vector<test::RawZipMember> members;
         // A directory entry named "flags", without the slash, and marked only by the 0x10
         // attribute. It is put first, ahead of every fixture member.
         test::RawZipMember directory;
         directory.name = "flags";
         directory.external_attributes = kDosDirectory;
         members.push_back(directory);
         // Every member of the fixture's own archive is copied as it stands, name and bytes.
         for (const ZipEntry& entry : fixture.archive()) {
             test::RawZipMember member;
             member.name = entry.name;
             member.data = entry.bytes;
             members.push_back(member);
         }
         test::RawZipMember flag;
         flag.name = "flags/AAA.png";
         flag.data = test::rgbIdPng(2, 2, {1, 2, 3, 4});
         members.push_back(flag);
         const std::string path = dir.file("attribute_dir.odmap");
         // buildZip writes the members in the order given, so "flags" leads the source's central
         // directory.
         writeFileBytes(path, test::buildZip(members));
         return path;
     },
     [](const Outcome& out) {
         ASSERT_FALSE(out.central.empty());
         // The directory keeps its first place, now written as "flags/", and no entry named
         // "flags" is left in the output.
         EXPECT_EQ(out.central.front().name, "flags/");
         for (const test::CentralRecord& record : out.central) EXPECT_NE(record.name, "flags");
         EXPECT_NE(findArchiveEntry(out.archive, "flags/AAA.png"), nullptr);
         // Rewriting the name must not count as leaving a member out.
         EXPECT_TRUE(messagesOf(out.report, "od.leftout").empty());
     },
     true},
    {"a member-order record that makes a file's name a directory writes no directory over it",
     [](const TempDir& dir) {
         // The record of an archive that crossed to GD5, carried in its sidecar.
         Gd5Fixture map;
         // The order record marks "metadata.json", a file of the archive, as a directory, and
         // marks "maps" as one too.
         map.sidecarDocument()["data"]["od"]["zip_order"] = parseJson(
             R"([{"name":"metadata.json","dir":true,"mtime":0},{"name":"maps","dir":true,"mtime":0}])");
         map.write(dir.file("order"));
         return dir.file("order");
     },
     [](const Outcome& out) {
         ASSERT_GE(out.central.size(), 2u);
         // The file keeps its place, and "maps" is written as the directory "maps/".
         EXPECT_EQ(out.central[0].name, "metadata.json");
         EXPECT_EQ(out.central[1].name, "maps/");
         for (const test::CentralRecord& record : out.central) EXPECT_NE(record.name, "metadata.json/");
         // Only the clashing directory is reported as left out; the message names the file that
         // holds the name.
         EXPECT_EQ(messagesOf(out.report, "od.leftout"),
                   std::vector<std::string>{"left out the member \"metadata.json/\": a file of the archive has that name"});
     }},
};

TEST(RoundtripMembers, MapsKeepTheirMembersWhole) {
    for (const MemberCase& c : kCases) {
        // Labels every failure with the row's sentence, in the shared checks as well.
        SCOPED_TRACE(c.what);
        // A fresh directory for each row, so no row sees another row's files.
        TempDir dir;
        const Outcome out = convertToOdmap(c, dir);
        // A fatal failure here returns from the test body, so the rows after this one do not run.
        ASSERT_FALSE(out.source.empty()) << "the source map could not be made: " << zv_last_error();
        ASSERT_EQ(out.result, 0) << out.error;
        // The shape rules hold for every row, before the row's own check runs.
        checkArchiveShape(out);
        c.check(out);
        if (!c.roundtrips) continue;
        // The trip is checked from both ends, the map as given and the odmap written from it.
        for (const std::string& path : {out.source, out.output}) {
            // Each file goes through the other format: the GD5 folder "painted" is tried via
            // ODMAP, and out.odmap via GD5.
            const int via = zv_detect(path.c_str()) == ZV_FORMAT_GD5 ? ZV_FORMAT_ODMAP : ZV_FORMAT_GD5;
            zv_report* report = nullptr;
            // 1 means the map came back the same; on failure the first roundtrip.differs message,
            // if there is one, is printed beside the last error.
            EXPECT_EQ(zv_roundtrip_check(path.c_str(), via, nullptr, &report), 1)
                << path << ": " << zv_last_error() << " "
                << (messagesOf(diagnostics(report), "roundtrip.differs").empty()
                        ? std::string()
                        : messagesOf(diagnostics(report), "roundtrip.differs").front());
            zv_report_free(report);
        }
    }
}

}  // namespace
}  // namespace zelvarin
