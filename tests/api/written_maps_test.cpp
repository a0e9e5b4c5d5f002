// Maps at the edges of what the readers take in, written by the library and
// read back through the public header: each row is a map, the format it is
// written in, and what must hold of the written map. Every row's map must
// also come back whole from a round trip through the other format.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "core/json_parse.h"
#include "core/text.h"
#include "core/zip_archive.h"
#include "sidecar/sidecar_document.h"
#include "support/gd5_fixture.h"
#include "support/odmap_fixture.h"
#include "support/public_maps.h"
#include "support/temp_dir.h"
#include "support/zip_bytes.h"
#include "support/sanitized_build.h"
#include "zelvarin.h"

namespace {

using zelvarin::Archive;
using zelvarin::Bytes;
using zelvarin::Json;
using zelvarin::ZipEntry;
using zelvarin::test::archiveAt;
using zelvarin::test::Gd5Fixture;
using zelvarin::test::OdmapFixture;
using zelvarin::test::RawZipMember;
using zelvarin::test::TempDir;


// The "code: message" lines of a Report.
std::vector<std::string> lines(const zv_report* report) {
    // Lines are in report order. They are printed when a round trip fails, and matched by prefix
    // in the sidecar test.
    std::vector<std::string> out;
    for (int i = 0; i < zv_report_count(report); ++i) {
        out.push_back(std::string(zv_report_code(report, i)) + ": " + zv_report_message(report, i));
    }
    return out;
}

std::vector<std::string> codes(const zv_report* report) {
    std::vector<std::string> out;
    // Codes are in report order, and load keeps them so a check can ask has() whether a diagnostic
    // appeared.
    for (int i = 0; i < zv_report_count(report); ++i) out.emplace_back(zv_report_code(report, i));
    return out;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    // A linear scan with exact string equality; a prefix does not count.
    for (const std::string& entry : list) {
        if (entry == item) return true;
    }
    return false;
}

// The map as a caller sees it, with the load's diagnostic codes.
struct Loaded {
    // The map serialised by zv_world_to_json and parsed back. It is left default when the load
    // failed.
    Json world;
    // Taken from the report whether or not the load succeeded.
    std::vector<std::string> codes;
    // Set only when zv_load returned no world, so an empty error means the load worked.
    std::string error;
};

Loaded load(const std::string& path) {
    Loaded loaded;
    zv_report* report = nullptr;
    // ZV_FORMAT_UNKNOWN leaves the format to be detected from the path.
    zv_world* world = zv_load(path.c_str(), ZV_FORMAT_UNKNOWN, nullptr, &report);
    loaded.codes = codes(report);
    zv_report_free(report);
    // The codes are copied out before the report is freed, so they are kept on failure too.
    if (world == nullptr) {
        loaded.error = zv_last_error();
        return loaded;
    }
    // The world is freed before its JSON text is parsed, so the text has to stand on its own. It
    // is then freed with zv_string_free.
    char* text = zv_world_to_json(world);
    zv_world_free(world);
    loaded.world = Json::parse(text);
    zv_string_free(text);
    return loaded;
}

const ZipEntry* entryOf(const Archive& archive, const std::string& name) {
    return zelvarin::findArchiveEntry(archive, name);
}

Json sidecarOf(const Archive& archive) {
    const ZipEntry* document = entryOf(archive, "zelvarin/sidecar.json");
    // With no sidecar member the result is a null Json, not a parse of an empty text.
    if (document == nullptr) return nullptr;
    // The member is parsed with the sidecar bounds on wrapper depth and count of values, not with
    // the default ones.
    return zelvarin::parseJson(zelvarin::bytesToString(document->bytes), zelvarin::kSidecarWrapperDepth,
                               zelvarin::kMaxSidecarValues);
}

// The default fixture with members of its own, written as a zip whose large
// all-zero members are deflated without ever being held.
std::string writeOdmapWith(const OdmapFixture& fixture, const std::vector<RawZipMember>& large,
                           const std::string& path) {
    // Each fixture entry is copied as a deflated member, and the large members are appended after
    // them, in their given order.
    std::vector<RawZipMember> members;
    for (const ZipEntry& entry : fixture.archive()) {
        RawZipMember member;
        member.name = entry.name;
        member.data = entry.bytes;
        member.deflate = true;
        members.push_back(std::move(member));
    }
    members.insert(members.end(), large.begin(), large.end());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
    // void.
    EXPECT_TRUE(zelvarin::writeFileBytes(path, zelvarin::test::buildZip(members)));
    return path;
}

// A JSON array of `count` zeros, as text.
std::string zeros(std::size_t count) {
    std::string text = "[";
    // For example, zeros(3) is "[0,0,0]" and zeros(0) is "[]".
    for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "0" : ",0";
    return text + "]";
}

// `levels` arrays, one inside the other, around nothing.
Json nestedArrays(std::size_t levels) {
    Json value = Json::array();
    // levels counts the outermost array: nestedArrays(1) is [] and nestedArrays(3) is [[[]]]. Zero
    // also gives [].
    for (std::size_t i = 1; i < levels; ++i) value = Json::array({std::move(value)});
    return value;
}

// 1 << 20 = 1,048,576 bytes, so 70 * kMiB is 73,400,320.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

struct Row {
    const char* name;
    bool heavy;  // left to the build without sanitizers: hundreds of MiB or millions of values
    // Writes the source map below the directory and returns its path.
    std::function<std::string(const TempDir&)> source;
    // The ZV_FORMAT_ value passed to zv_convert. It also picks the written map's name.
    int target;
    // What must hold of the map written from it.
    std::function<void(const std::string& written, const zv_report* conversion)> check;
};

// gtest prints a Row by its name when a case fails.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

std::vector<Row> rows() {
    return {
        {"kept members are stored once", false,
         [](const TempDir& dir) {
             OdmapFixture fixture;
             // Four members of the fixture's own: a text file in a subfolder, raw bytes, valid
             // JSON and invalid JSON.
             fixture.setText("notes/readme.txt", "read me");
             fixture.setBytes("extra.bin", Bytes{0, 1, 2, 3});
             fixture.setText("kept.json", R"({"a":[1,2]})");
             fixture.setText("broken.json", "{");
             return fixture.write(dir.file("kept.odmap"));
         },
         ZV_FORMAT_ODMAP,
         [](const std::string& written, const zv_report*) {
             const Archive archive = archiveAt(written);
             // Each member must stay at its own name and must not be copied under
             // zelvarin/blobs/od/.
             for (const char* name : {"notes/readme.txt", "extra.bin", "kept.json", "broken.json"}) {
                 EXPECT_NE(entryOf(archive, name), nullptr) << name;
                 EXPECT_EQ(entryOf(archive, std::string("zelvarin/blobs/od/") + name), nullptr) << name;
             }
             EXPECT_EQ(sidecarOf(archive)["data"]["od"]["files"], Json::object());
             const Loaded back = load(written);
             ASSERT_TRUE(back.error.empty()) << back.error;
             // The blob sizes are byte lengths: "read me" is 7, the four bytes 4 and "{" 1.
             // kept.json parses, so it appears under files instead.
             EXPECT_EQ(back.world["sidecar_blobs"],
                       (Json{{"od/broken.json", 1}, {"od/extra.bin", 4}, {"od/notes/readme.txt", 7}}));
             EXPECT_EQ(back.world["sidecar"]["od"]["files"], (Json{{"kept.json", {{"a", {1, 2}}}}}));
         }},
        {"kept members over 128 MiB", true,
         [](const TempDir& dir) {
             // Each member is 70 MiB, under 128, but together they are 140 MiB, past it.
             return writeOdmapWith(OdmapFixture(),
                                   {zelvarin::test::zeroMember("big/a.bin", 70 * kMiB),
                                    zelvarin::test::zeroMember("big/b.bin", 70 * kMiB)},
                                   dir.file("big.odmap"));
         },
         ZV_FORMAT_ODMAP,
         [](const std::string& written, const zv_report*) {
             const Loaded back = load(written);
             ASSERT_TRUE(back.error.empty()) << back.error;
             EXPECT_EQ(back.world["sidecar_blobs"], (Json{{"od/big/a.bin", 70 * kMiB}, {"od/big/b.bin", 70 * kMiB}}));
         }},
        {"a sidecar past one document's bound of values", true,
         [](const TempDir& dir) {
             Gd5Fixture fixture;
             // 2,000,000 values in meta and 3,000,000 in history make 5,000,000 across the map.
             fixture.meta["values"] = Json(std::vector<int>(2'000'000, 0));
             fixture.history = nullptr;
             const std::string path = dir.file("valued_gd5");
             fixture.write(path);
             // history.json is written as text after fixture.write, replacing anything at that
             // name, so the three million zeros are never built as a Json value.
             EXPECT_TRUE(zelvarin::writeFileText(path + "/history.json", zeros(3'000'000)));
             return path;
         },
         ZV_FORMAT_ODMAP,
         [](const std::string& written, const zv_report*) {
             const Loaded back = load(written);
             ASSERT_TRUE(back.error.empty()) << back.error;
             EXPECT_FALSE(has(back.codes, "sidecar.unreadable"));
             EXPECT_EQ(back.world["sidecar"]["gd5"]["history"].size(), 3'000'000u);
             EXPECT_EQ(back.world["sidecar"]["gd5"]["meta"]["values"].size(), 2'000'000u);
         }},
        {"a unit nested 512 levels deep in map_data.json", false,
         [](const TempDir& dir) {
             Gd5Fixture fixture;
             // map_data.json, the province, its units and the unit take four
             // levels; the unit's member the rest.
             Json unit = {{"owner", "Germany"}, {"health", 1.0}, {"deep", nestedArrays(512 - 4)}};
             fixture.province(1)["units"] = Json::array({unit});
             const std::string path = dir.file("deep_gd5");
             fixture.write(path);
             return path;
         },
         ZV_FORMAT_GD5,
         [](const std::string& written, const zv_report*) {
             const Loaded back = load(written);
             ASSERT_TRUE(back.error.empty()) << back.error;
             EXPECT_FALSE(has(back.codes, "gd5.badjson"));
             // The fixture's other content has to come through as well as the deep unit.
             EXPECT_EQ(back.world["nations"].size(), 2u);
             EXPECT_EQ(back.world["date"]["year"], 1936);
         }},
    };
}

class WrittenMaps : public testing::TestWithParam<Row> {};

TEST_P(WrittenMaps, ReadBackWhole) {
    const Row& row = GetParam();
    // Heavy rows are skipped in a sanitized build; the others always run.
    if (row.heavy && zelvarin::test::kSanitizedBuild) GTEST_SKIP() << "hundreds of MiB or millions of values";
    TempDir dir;
    const std::string source = row.source(dir);
    // An ODMAP map is one file. A GD5 map is a folder: its fixture writes files below its path.
    const std::string written = dir.file(row.target == ZV_FORMAT_ODMAP ? "written.odmap" : "written_gd5");
    zv_report* report = nullptr;
    // ASSERT stops the test before the check if the conversion does not return 0.
    ASSERT_EQ(zv_convert(source.c_str(), written.c_str(), row.target, nullptr, &report), 0) << zv_last_error();
    row.check(written, report);
    zv_report_free(report);

    // Any source not detected as ODMAP round trips through ODMAP. For example, the GD5 folder of
    // the third row goes through ODMAP, and the ODMAP sources go through GD5.
    const int other = zv_detect(source.c_str()) == ZV_FORMAT_ODMAP ? ZV_FORMAT_GD5 : ZV_FORMAT_ODMAP;
    report = nullptr;
    // A result of 1 means the map came back whole. Otherwise the last error and every report line
    // are printed.
    EXPECT_EQ(zv_roundtrip_check(source.c_str(), other, nullptr, &report), 1)
        << zv_last_error() << "\n" << testing::PrintToString(lines(report));
    zv_report_free(report);
}

// Parameter names keep only letters and digits, which gtest accepts. For example, "kept members
// over 128 MiB" becomes "keptmembersover128MiB".
INSTANTIATE_TEST_SUITE_P(Rows, WrittenMaps, testing::ValuesIn(rows()), [](const testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)) != 0) name += *c;
    }
    return name;
});

// A sidecar the reader cannot take is left out with a warning that names
// it and says why, in both formats; the rest of the map is read.
TEST(WrittenMapsSidecar, UnreadableSidecarIsNamed) {
    TempDir dir;
    OdmapFixture odmap;
    // The ODMAP sidecar is cut off in the middle of an array.
    odmap.setText("zelvarin/sidecar.json", "[1,");
    Gd5Fixture gd5;
    gd5.sidecarDocument();
    const std::string gd5Path = dir.file("broken_gd5");
    gd5.write(gd5Path);
    // The GD5 sidecar file is overwritten with JSON cut off after its first key.
    ASSERT_TRUE(zelvarin::writeFileText(gd5Path + "/zelvarin_sidecar/sidecar.json", "{\"data\":"));
    const struct {
        std::string path;
        std::string named;
    } cases[] = {
        {odmap.write(dir.file("broken.odmap")), "the sidecar zelvarin/sidecar.json was not read"},
        {gd5Path, "the sidecar " + gd5Path + "/zelvarin_sidecar/sidecar.json was not read"},
    };
    for (const auto& c : cases) {
        zv_report* report = nullptr;
        zv_world* world = zv_load(c.path.c_str(), ZV_FORMAT_UNKNOWN, nullptr, &report);
        // The map must still load with its sidecar left out.
        EXPECT_NE(world, nullptr) << zv_last_error();
        zv_world_free(world);
        int warnings = 0;
        for (const std::string& line : lines(report)) {
            // Only sidecar.unreadable lines are counted. There must be exactly one, naming the
            // file and saying "parse error".
            if (!zelvarin::startsWith(line, "sidecar.unreadable: ")) continue;
            ++warnings;
            EXPECT_NE(line.find(c.named), std::string::npos) << line;
            EXPECT_NE(line.find("parse error"), std::string::npos) << line;
        }
        EXPECT_EQ(warnings, 1) << c.path;
        zv_report_free(report);
    }
}

}  // namespace
