// Archives as other tools make them, and members a map holds twice or under
// odd names, through the public header: what a load gives, what a map
// written and read again gives, and the warning that names what is not
// taken. Also the texts of the Report and the sidecar that does not apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "core/json_parse.h"
#include "core/zip_archive.h"
#include "support/gd5_fixture.h"
#include "support/odmap_fixture.h"
#include "support/public_maps.h"
#include "support/temp_dir.h"
#include "support/zip_bytes.h"
#include "zelvarin.h"

namespace {

using zelvarin::Bytes;
using zelvarin::Json;
using zelvarin::test::Gd5Fixture;
using zelvarin::test::messagesOf;
using zelvarin::test::OdmapFixture;
using zelvarin::test::TempDir;
using Warnings = std::vector<std::pair<std::string, std::string>>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Loads the map with the defaults, gathering the warnings of the load.
Json loadWith(const std::string& path, Warnings& warnings, int format = 0) {
    zv_report* report = nullptr;
    zv_world* world = zv_load(path.c_str(), format, nullptr, &report);
    zelvarin::test::collectWarnings(report, warnings);
    if (world == nullptr) return Json{{"load failed", zv_last_error()}};
    char* text = zv_world_to_json(world);
    zv_world_free(world);
    Json value = zelvarin::parseJson(text);
    zv_string_free(text);
    return value;
}

// Converts `from` to `to` in `format` with the defaults; the warnings are
// appended.
void convert(const std::string& from, const std::string& to, int format, Warnings& warnings) {
    zelvarin::test::convertCollecting(from, to, format, nullptr, warnings);
}

// --- Duplicates -------------------------------------------------------------

struct Stable {
    const char* name;
    // Writes the source map below the directory; returns its path.
    std::function<std::string(const TempDir&)> make;
    int origin;
    // Checked on the map loaded after the first write of the source's format.
    std::function<void(const Json&)> holds;
    const char* code;  // a warning of the first load ("" for none)
};

// A map written and read twice is the map written once: the World loaded
// from the map the source's format was written in first equals, as
// interchange JSON, the one after a second trip.
class WrittenTwice : public testing::TestWithParam<Stable> {};

TEST_P(WrittenTwice, IsTheMapWrittenOnce) {
    const Stable& row = GetParam();
    TempDir dir;
    const std::string source = row.make(dir);
    Warnings warnings;
    const Json loaded = loadWith(source, warnings);
    ASSERT_FALSE(loaded.contains("load failed")) << loaded.dump();
    if (*row.code != '\0') {
        EXPECT_EQ(messagesOf(warnings, row.code).size(), 1u) << row.code;
    }
    const int other = zelvarin::test::otherFormat(row.origin);
    // source -> other -> origin (once) -> other -> origin (twice)
    std::string at = source;
    std::vector<std::string> written;
    for (int step = 0; step < 4; ++step) {
        const int format = step % 2 == 0 ? other : row.origin;
        const std::string next = zelvarin::test::pathFor(dir, "step" + std::to_string(step), format);
        ASSERT_NO_FATAL_FAILURE(convert(at, next, format, warnings));
        written.push_back(next);
        at = next;
    }
    Warnings ignored;
    const Json once = loadWith(written[1], ignored);
    const Json twice = loadWith(written[3], ignored);
    ASSERT_FALSE(once.contains("load failed")) << once.dump();
    row.holds(once);
    EXPECT_EQ(once, twice) << "once:  " << once.dump() << "\ntwice: " << twice.dump();
}

std::string scriptsOf(const Json& world) {
    std::string out;
    for (const Json& script : world["scripts"]) {
        out += script["name"].get<std::string>() + (script["entrypoint"].get<bool>() ? " (entry)" : "") + ": " +
               script["text"].get<std::string>() + "; ";
    }
    return out;
}

const std::vector<Stable>& stableRows() {
    static const std::vector<Stable> rows = {
        {"two members named scripts/main.txt",
         [](const TempDir& dir) {
             return zelvarin::test::writeOdmap(dir, [](OdmapFixture& map) {
                 map.setText("scripts/main.txt", "print 1\n");
                 map.setText("scripts/other.txt", "print 2\n");
                 map.appendBytes("scripts/main.txt", bytesOf("-- #OD/MapEngine/\nprint 3\n"));
             });
         },
         ZV_FORMAT_ODMAP,
         [](const Json& world) {
             EXPECT_EQ(scriptsOf(world),
                       "main.txt (entry): -- #OD/MapEngine/\nprint 3\n; other.txt: print 2\n; ");
         },
         "od.duplicate"},
        {"a carried entry script with no scripts/ member",
         [](const TempDir& dir) {
             return zelvarin::test::writeOdmap(dir, [](OdmapFixture& map) {
                 map.json("zelvarin/sidecar.json") = Json::parse(
                     R"({"scripts":[{"name":"main.txt","text":"print 1\n","entrypoint":true},)"
                     R"({"name":"lib.txt","text":"x = 1\n","entrypoint":false}]})");
             });
         },
         ZV_FORMAT_ODMAP,
         [](const Json& world) { EXPECT_EQ(scriptsOf(world), "main.txt (entry): print 1\n; lib.txt: x = 1\n; "); },
         ""},
        {"a GD5 map without a terrain picture",
         [](const TempDir& dir) { return zelvarin::test::writeGd5(dir, [](Gd5Fixture&) {}); }, ZV_FORMAT_GD5,
         [](const Json& world) {
             for (const Json& element : world["sidecar"]["od"]["zip_order"]) {
                 EXPECT_NE(element["name"].get<std::string>().rfind("zelvarin/", 0), 0u) << element.dump();
             }
         },
         ""},
        {"a GD5 map with its terrain picture",
         [](const TempDir& dir) {
             return zelvarin::test::writeGd5(dir, [](Gd5Fixture& map) {
                 map.terrain = zelvarin::test::rgbIdPng(3, 2, {1, 1, 2, 3, 3, 2});
             });
         },
         ZV_FORMAT_GD5,
         [](const Json& world) {
             EXPECT_TRUE(world["sidecar_blobs"].contains("gd5/terrain.png")) << world["sidecar_blobs"].dump();
         },
         ""},
    };
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Maps, WrittenTwice, testing::ValuesIn(stableRows()),
                         zelvarin::test::rowName<Stable>);

// The warning of two members of one script name names it and the count.
TEST(DuplicateScripts, TheWarningNamesTheMemberAndTheCount) {
    TempDir dir;
    const std::string source = zelvarin::test::writeOdmap(dir, [](OdmapFixture& map) {
        for (const char* text : {"a", "b", "c"}) map.appendBytes("scripts/main.txt", bytesOf(text));
    });
    Warnings warnings;
    const Json world = loadWith(source, warnings);
    EXPECT_EQ(scriptsOf(world), "main.txt: c; ");
    EXPECT_EQ(messagesOf(warnings, "od.duplicate"),
              std::vector<std::string>{"scripts/main.txt: the archive holds 3 members of this name; the last one is "
                                       "read as the entry script, and a map written from this one holds it once"});
}

// --- Texts ------------------------------------------------------------------

// A zero byte in a text the library makes is written "\0": the C interface
// hands out the whole sentence, as the Report's JSON has it.
TEST(ReportTexts, ZeroBytesAreEscapedInMessages) {
    Json model = Json::parse(R"({"name":"m","scripts":[]})");
    model["scripts"].push_back(
        Json{{"name", std::string("a.txt\0", 6)}, {"text", "include lib\n"}, {"entrypoint", true}});
    zv_report* report = nullptr;
    zv_world* world = zv_world_from_json(model.dump().c_str(), &report);
    zv_report_free(report);
    ASSERT_NE(world, nullptr) << zv_last_error();
    TempDir dir;
    const std::string path = dir.file("nul");
    report = nullptr;
    ASSERT_EQ(zv_save(world, path.c_str(), ZV_FORMAT_GD5, nullptr, &report), 0) << zv_last_error();
    zv_world_free(world);
    std::string message;
    for (int i = 0; i < zv_report_count(report); ++i) {
        if (std::string(zv_report_code(report, i)) == "script.include") message = zv_report_message(report, i);
    }
    char* json = zv_report_to_json(report);
    ASSERT_NE(json, nullptr);
    const Json printed = zelvarin::parseJson(json);
    zv_string_free(json);
    zv_report_free(report);
    EXPECT_EQ(message.rfind("a.txt\\0 uses `include`, which GD5 has no counterpart for", 0), 0u) << message;
    bool same = false;
    for (const Json& entry : printed) same = same || entry["message"] == message;
    EXPECT_TRUE(same) << message << "\n" << printed.dump();
}

// A sidecar that fails part-way (one of its scripts is a number) is applied
// not at all, in either format, and the warning says so: no nation key, no
// data, no script of it is taken.
TEST(SidecarApplied, WholeOrNotAtAll) {
    const Json document = Json::parse(
        R"({"data":{"note":{"kept":1}},"nation_keys":{"Aland":"ZZZ","Germany":"ZZZ"},)"
        R"("scripts":[{"name":"added.txt","text":"print 1","entrypoint":true},5]})");
    TempDir dir;
    struct Case {
        const char* label;
        std::string path;
        const char* key;  // the key the nation keeps
    };
    const Case cases[] = {
        {"odmap",
         zelvarin::test::writeOdmap(dir, [&](OdmapFixture& map) { map.json("zelvarin/sidecar.json") = document; }),
         "AAA"},
        {"gd5", zelvarin::test::writeGd5(dir, [&](Gd5Fixture& map) { map.sidecar = document; }), "DEU"},
    };
    for (const Case& c : cases) {
        Warnings warnings;
        const Json world = loadWith(c.path, warnings);
        ASSERT_FALSE(world.contains("load failed")) << c.label << ": " << world.dump();
        EXPECT_TRUE(world["scripts"].empty()) << c.label << ": " << world["scripts"].dump();
        EXPECT_FALSE(world["sidecar"].contains("note")) << c.label;
        EXPECT_TRUE(zelvarin::test::nationOf(world, "ZZZ").empty()) << c.label;
        EXPECT_FALSE(zelvarin::test::nationOf(world, c.key).empty()) << c.label << ": " << world["nations"].dump();
        const std::vector<std::string> said = messagesOf(warnings, "sidecar.unreadable");
        ASSERT_EQ(said.size(), 1u) << c.label;
        EXPECT_NE(said[0].find("was not read, so what it carries"), std::string::npos) << said[0];
    }
}

// --- Archives ---------------------------------------------------------------

// The fixture's members as raw zip members, stored or deflated, for
// archives no zip library writes.
std::vector<zelvarin::test::RawZipMember> rawMembers(const OdmapFixture& map) {
    std::vector<zelvarin::test::RawZipMember> members;
    for (const zelvarin::ZipEntry& entry : map.archive()) {
        zelvarin::test::RawZipMember member;
        member.name = entry.is_dir && entry.name.back() != '/' ? entry.name + "/" : entry.name;
        member.data = entry.bytes;
        member.deflate = !entry.is_dir;
        members.push_back(std::move(member));
    }
    return members;
}

struct ArchiveRow {
    const char* name;
    // The archive's bytes, made from the fixture edited by `edit`.
    std::function<Bytes(const OdmapFixture&)> bytes;
    std::function<void(OdmapFixture&)> edit;
    // What the load must give, and the warnings (code, message) that must be
    // among those of the load; the map's path in a message is written PATH.
    std::function<void(const Json&)> holds;
    Warnings warnings;
};

Bytes withStub(const Bytes& zip, std::size_t stub) {
    Bytes out;
    for (std::size_t i = 0; i < stub; ++i) out.push_back(static_cast<std::uint8_t>("MZ\x90\x00stub"[i % 8]));
    out.insert(out.end(), zip.begin(), zip.end());
    return out;
}

class ArchivesOtherToolsMake : public testing::TestWithParam<ArchiveRow> {};

// Each archive is detected as a map, loads with what it holds, and converts
// to either format; the round-trip check runs on it.
TEST_P(ArchivesOtherToolsMake, AreDetectedLoadedAndNamed) {
    const ArchiveRow& row = GetParam();
    OdmapFixture map;
    if (row.edit) row.edit(map);
    TempDir dir;
    const std::string path = dir.file("other.odmap");
    ASSERT_TRUE(zelvarin::writeFileBytes(path, row.bytes(map)));
    EXPECT_EQ(zv_detect(path.c_str()), ZV_FORMAT_ODMAP);
    Warnings warnings;
    const Json world = loadWith(path, warnings);
    ASSERT_FALSE(world.contains("load failed")) << world.dump();
    EXPECT_EQ(world["provinces"].size(), 3u);
    row.holds(world);
    for (const auto& [code, message] : row.warnings) {
        const std::vector<std::string> said = messagesOf(warnings, code);
        EXPECT_EQ(std::count(said.begin(), said.end(), message), 1) << code << ": " << message;
    }
    Warnings expected = row.warnings;
    for (const auto& [code, message] : row.warnings) {
        EXPECT_EQ(messagesOf(warnings, code).size(), messagesOf(expected, code).size()) << code;
    }
    for (const int format : {ZV_FORMAT_ODMAP, ZV_FORMAT_GD5}) {
        Warnings ignored;
        ASSERT_NO_FATAL_FAILURE(convert(path, zelvarin::test::pathFor(dir, "out", format), format, ignored));
    }
    EXPECT_EQ(zv_roundtrip_check(path.c_str(), ZV_FORMAT_GD5, nullptr, nullptr), 1) << zv_last_error();
}

const std::vector<ArchiveRow>& archiveRows() {
    const auto noCheck = [](const Json&) {};
    static const std::vector<ArchiveRow> rows = {
        {"behind a self-extracting stub",
         [](const OdmapFixture& map) { return withStub(zelvarin::test::buildZip(rawMembers(map)), 4096); }, nullptr,
         noCheck, {}},
        {"with Zip64 end records behind a stub its offsets do not count",
         [](const OdmapFixture& map) { return withStub(zelvarin::test::buildZip(rawMembers(map), "", true), 777); },
         nullptr, noCheck, {}},
        {"with a script and the sidecar under \\ separators",
         [](const OdmapFixture& map) { return zelvarin::test::buildZip(rawMembers(map)); },
         [](OdmapFixture& map) {
             map.setText("scripts\\main.txt", "-- #OD/MapEngine/\nprint 1\n");
             map.setText("scripts/ok.txt", "print 2\n");
             map.setText("zelvarin\\sidecar.json", R"({"nation_keys":{}})");
             map.setText("extra\\notes.txt", "not named");
         },
         [](const Json& world) {
             ASSERT_EQ(world["scripts"].size(), 1u);
             EXPECT_EQ(world["scripts"][0]["name"], "ok.txt");
         },
         {{"od.backslash", "scripts\\main.txt: a member name with \"\\\" between its folders, which this library "
                           "does not take for \"/\": it is not read as an entry script"},
          {"od.backslash", "zelvarin\\sidecar.json: a member name with \"\\\" between its folders, which this "
                           "library does not take for \"/\": it is not read as part of the sidecar, so what it "
                           "carries is not restored"}}},
    };
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Archives, ArchivesOtherToolsMake, testing::ValuesIn(archiveRows()),
                         zelvarin::test::rowName<ArchiveRow>);

// The sidecar under "\" is named too, each once, and only with the sidecar
// switch on, the only time a sidecar is looked for.
TEST(BackslashNames, TheSidecarIsNamedWhenOneIsLookedFor) {
    TempDir dir;
    const std::string path = zelvarin::test::writeOdmap(dir, [](OdmapFixture& map) {
        map.setText("zelvarin\\blobs\\gd5\\terrain.png", "x");
        map.setText("a\\b.txt", "not named");
    });
    for (const bool sidecar : {true, false}) {
        const ConvertOptions options = zelvarin::test::optionsWithSidecar(sidecar);
        zv_report* report = nullptr;
        zv_world* world = zv_load(path.c_str(), 0, &options, &report);
        ASSERT_NE(world, nullptr) << zv_last_error();
        zv_world_free(world);
        Warnings warnings;
        zelvarin::test::collectWarnings(report, warnings);
        const std::vector<std::string> said = messagesOf(warnings, "od.backslash");
        if (!sidecar) {
            EXPECT_TRUE(said.empty());
            continue;
        }
        EXPECT_EQ(said, std::vector<std::string>{
                            "zelvarin\\blobs\\gd5\\terrain.png: a member name with \"\\\" between its folders, which "
                            "this library does not take for \"/\": it is not read as part of the sidecar, so what it "
                            "carries is not restored"});
    }
}

// A member name holding a zero byte is never cut there: a written map,
// either format, leaves it out and names it whole.
TEST(ZeroByteNames, AreLeftOutAndNamedWhole) {
    const std::string nul_name("nul\0.bin", 8);
    TempDir dir;
    const std::string source = zelvarin::test::writeOdmap(dir, [&](OdmapFixture&) {});
    {
        OdmapFixture map;
        std::vector<zelvarin::test::RawZipMember> members = rawMembers(map);
        zelvarin::test::RawZipMember nul;
        nul.name = nul_name;
        nul.data = bytesOf("zero");
        members.push_back(nul);
        ASSERT_TRUE(zelvarin::writeFileBytes(source, zelvarin::test::buildZip(members)));
    }
    for (const int format : {ZV_FORMAT_ODMAP, ZV_FORMAT_GD5}) {
        const std::string out = zelvarin::test::pathFor(dir, "out", format);
        Warnings warnings;
        ASSERT_NO_FATAL_FAILURE(convert(source, out, format, warnings));
        // Names are quoted as JSON quotes them: the zero byte as \u0000. An
        // .odmap also refuses the sidecar's copy of the member.
        const std::string quoted = format == ZV_FORMAT_ODMAP ? "\"nul\\u0000.bin\"" : "\"od/nul\\u0000.bin\"";
        const std::vector<std::string> said =
            messagesOf(warnings, format == ZV_FORMAT_ODMAP ? "od.leftout" : "gd5.leftout");
        EXPECT_EQ(std::count_if(said.begin(), said.end(),
                                [&](const std::string& m) { return m.find(quoted) != std::string::npos; }),
                  1)
            << format;
        for (const std::string& message : said) EXPECT_NE(message.find("u0000.bin"), std::string::npos) << message;
        Warnings ignored;
        const Json back = loadWith(out, ignored);
        ASSERT_FALSE(back.contains("load failed")) << back.dump();
        const std::string blobs = back["sidecar_blobs"].dump() + back["sidecar"].dump();
        EXPECT_EQ(blobs.find("\"od/nul\""), std::string::npos) << blobs;
        EXPECT_EQ(blobs.find("\"nul\""), std::string::npos) << blobs;
    }
}

// A written member names a Unix host, so that unzip on Linux takes its
// UTF-8 name as UTF-8.
TEST(WrittenArchives, NameAUnixHost) {
    TempDir dir;
    const std::string source =
        zelvarin::test::writeOdmap(dir, [](OdmapFixture& map) { map.setText("extra/Z\xc3\xbcrich.txt", "kept"); });
    const std::string out = dir.file("out.odmap");
    Warnings warnings;
    ASSERT_NO_FATAL_FAILURE(convert(source, out, ZV_FORMAT_ODMAP, warnings));
    Bytes bytes;
    ASSERT_TRUE(zelvarin::readFileBytes(out, bytes));
    bool found = false;
    for (const zelvarin::test::CentralRecord& record : zelvarin::test::readCentralRecords(bytes)) {
        EXPECT_EQ(record.version_made_by >> 8, 3) << record.name;
        EXPECT_EQ(record.flags & 0x800, 0x800) << record.name;
        found = found || record.name == "extra/Z\xc3\xbcrich.txt";
    }
    EXPECT_TRUE(found);
}

}  // namespace
