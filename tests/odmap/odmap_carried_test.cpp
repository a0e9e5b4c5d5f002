/*
 * Tests how the odmap read keeps what its model has no field for. Unknown archive members go to
 * the sidecar's "od" data, either as parsed JSON under "files" or as raw bytes in sidecar_blobs,
 * and every entry outside the sidecar's own files is listed under "zip_order". A stored
 * zelvarin/sidecar.json is applied back onto the World. Each test builds an OdmapFixture, adds or
 * changes members, reads it through readFixture and checks the World and the Report's diagnostic
 * lines. The mask cases show that only the sidecar's blob un-paints raster pixels, and the switch
 * case shows that nothing is kept when ConvertSwitches::sidecar is 0.
 */
#include "odmap/odmap_carried.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/interchange.h"
#include "core/json_parse.h"
#include "raster/image.h"
#include "support/odmap_fixture.h"

namespace zelvarin {
namespace {

using test::diagnosticLines;
using test::OdmapFixture;
using test::readFixture;

// Collects the names in the map's own iteration order. The expected lists below are sorted by name
// rather than in the order the members were added, so they depend on sidecar_blobs iterating in
// name order.
std::vector<std::string> blobNames(const World& world) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : world.sidecar_blobs) names.push_back(name);
    return names;
}

// Copies each char of text as one byte with no terminator, so "[1]" gives three bytes.
Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Each member here probes one rule, and the expectations sort the members into the files object,
// the blobs, or what is left out.
TEST(OdmapCarried, UnknownMembersAreKeptAsJsonOrBytes) {
    OdmapFixture fixture;
    fixture.setText("notes.txt", "hello");
    fixture.setText("extra.json", "{");
    // dup.json and extra.bin are each appended twice, so the archive holds two entries of one
    // name. The checks below show that the later entry is the one kept: [2] and {2}.
    fixture.appendBytes("dup.json", textBytes("[1]"));
    fixture.setText("keep.json", "{}");
    fixture.appendBytes("dup.json", textBytes("[2]"));
    // An empty member is not parsed as JSON and lands among the blobs with no bytes. So does
    // extra.json, whose "{" does not parse, and upper.JSON, whose extension is in capitals.
    fixture.setBytes("empty.json", {});
    fixture.setText("deep/list.json", "[1,\"a\"]");
    fixture.setText("upper.JSON", "{}");
    // political.png and land_sea.png are known members of the format, so neither is kept in files
    // or as a blob, whatever their bytes.
    fixture.setText("political.png", "dropped");
    fixture.setText("land_sea.png", "dropped");
    fixture.json("starting_policies.json") = parseJson(R"({"starting_policies":{"AAA":{"p":1}}})");
    // Scripts and the maps/ directory entry are left out of both files and blobs.
    fixture.setText("scripts/s.txt", "script");
    fixture.addDirectory("maps/");
    fixture.appendBytes("extra.bin", {1});
    fixture.appendBytes("extra.bin", {2});
    // This mask sits at the archive root rather than under zelvarin/blobs, so it is just another
    // unknown member and becomes a blob.
    fixture.setText("gaps/id_gaps.png", "not the sidecar's mask");
    // No country of the default fixture names this flag, so it is kept as a blob under od/.
    fixture.setBytes("flags/AAA.png", {9});
    // With no zelvarin/sidecar.json in the archive, this entry is not read as a sidecar blob, and
    // the expected blob list shows it is not kept at all.
    fixture.setText("zelvarin/blobs/x.bin", "no document, so no blob");
    const test::FixtureRead read = readFixture(fixture);
    ASSERT_TRUE(read.ok) << read.error;

    // Only members that parse as JSON and end in lowercase .json go into files, keyed by their
    // full path, and starting_policies.json is among them.
    EXPECT_EQ(read.world.sidecar["od"]["files"],
              parseJson(R"({"dup.json":[2],"keep.json":{},"deep/list.json":[1,"a"],)"
                        R"("starting_policies.json":{"starting_policies":{"AAA":{"p":1}}}})"));
    EXPECT_EQ(blobNames(read.world),
              (std::vector<std::string>{"od/empty.json", "od/extra.bin", "od/extra.json", "od/flags/AAA.png",
                                        "od/gaps/id_gaps.png", "od/notes.txt", "od/upper.JSON"}));
    // The later of the two extra.bin entries wins.
    EXPECT_EQ(read.world.sidecar_blobs.at("od/extra.bin"), (Bytes{2}));
    EXPECT_EQ(read.world.sidecar_blobs.at("od/extra.json"), textBytes("{"));
    EXPECT_TRUE(read.world.sidecar_blobs.at("od/empty.json").empty());
    // Starting policies land in the nation as well as in the kept files.
    EXPECT_EQ(read.world.nations[0].extra["od"]["starting_policies"], parseJson(R"({"p":1})"));
    // Kept members are no diagnostics, and only the sidecar's mask un-paints.
    EXPECT_EQ(diagnosticLines(read.report),
              std::vector<std::string>{"od.read: read 3 provinces and 2 nations from " + read.path});
    // The raster stays as the fixture painted it, because the root gaps/id_gaps.png is not
    // applied.
    EXPECT_EQ(read.world.raster.pixels, (std::vector<std::uint32_t>{1, 1, 2, 2, 3, 3, 0, 0}));
}

// Every entry but the sidecar's own files, which each write makes new: a
// folder of that name is an entry like any other.
TEST(OdmapCarried, EveryEntryButTheSidecarsFilesIsRecordedInArchiveOrder) {
    // Builds an archive with a directory entry, a duplicate name and the sidecar's folder, then
    // compares the recorded order with the fixture's own entry list.
    OdmapFixture fixture;
    fixture.addDirectory("maps/");
    fixture.setText("scripts/s.txt", "script");
    fixture.appendBytes("extra.bin", {1});
    fixture.appendBytes("extra.bin", {2});
    // The zelvarin/ directory entry itself is recorded; only the entries inside it belong to the
    // sidecar.
    fixture.addDirectory("zelvarin/");
    fixture.setText("zelvarin/sidecar.json", "{}");
    fixture.setText("zelvarin/blobs/gd5/terrain.png", "x");
    Archive archive = fixture.archive();
    const test::FixtureRead read = readFixture(fixture);
    ASSERT_TRUE(read.ok) << read.error;
    // Drops what the reader leaves out of zip_order: entries that are not directories and whose
    // name starts with zelvarin/, tested by rfind at position 0.
    std::erase_if(archive, [](const ZipEntry& e) { return !e.is_dir && e.name.rfind("zelvarin/", 0) == 0; });

    const Json& order = read.world.sidecar["od"]["zip_order"];
    ASSERT_EQ(order.size(), archive.size());
    for (std::size_t i = 0; i < archive.size(); ++i) {
        // Each record holds exactly three members: name, dir and mtime.
        ASSERT_EQ(order[i].size(), 3u);
        EXPECT_EQ(order[i]["name"], archive[i].name) << i;
        EXPECT_EQ(order[i]["dir"], archive[i].is_dir) << i;
        // Written with no time, so the zip layer stamped the time of writing.
        EXPECT_TRUE(order[i]["mtime"].is_number_integer()) << i;
        EXPECT_GT(order[i]["mtime"].get<std::int64_t>(), 0) << i;
    }
    // maps/ keeps its place among the entries and is marked as a directory.
    EXPECT_EQ(order[5]["name"], "maps/");
    EXPECT_EQ(order[5]["dir"], true);
    EXPECT_EQ(order.back()["name"], "zelvarin/");
    // The sidecar's own document is neither kept nor a blob; its blob is the sidecar's.
    EXPECT_EQ(read.world.sidecar["od"]["files"], Json::object());
    // Blobs the sidecar carried keep their stored names without the od/ prefix, while the reader's
    // own unknown member extra.bin gets the prefix.
    EXPECT_EQ(blobNames(read.world), (std::vector<std::string>{"gd5/terrain.png", "od/extra.bin"}));
}

TEST(OdmapCarried, ArchiveOfOnlyARasterRecordsOneEntry) {
    OdmapFixture fixture;
    // keepOnlyRaster leaves provinces.png as the only entry, so files is empty and zip_order has
    // one record.
    fixture.keepOnlyRaster();
    const test::FixtureRead read = readFixture(fixture);
    ASSERT_TRUE(read.ok) << read.error;
    const Json& od = read.world.sidecar["od"];
    EXPECT_EQ(od["files"], Json::object());
    ASSERT_EQ(od["zip_order"].size(), 1u);
    EXPECT_EQ(od["zip_order"][0]["name"], "provinces.png");
    EXPECT_EQ(od["zip_order"][0]["dir"], false);
}

// Stores a sidecar that holds both carried data and a model of fields the format cannot hold. The
// test then checks which values the read restores and which ones the reader's own values override.
TEST(OdmapCarried, StoredSidecarIsAppliedAndTheModelRestored) {
    OdmapFixture fixture;
    fixture.json("zelvarin/sidecar.json") = parseJson(R"({
        "data": {"od": {"files": {"old.json": 1}, "custom": 5}, "gd5": {"meta": {}}},
        "model": {
            "date": {"year": 1, "month": 1, "day": 17, "turn": 40},
            "provinces": [
                {"id": 1, "terrain": "lakes", "is_coastal": true, "cores": ["AAA"]},
                {"id": 2, "terrain": "Ocean"},
                {"id": 3, "terrain": "plains", "is_sea": true},
                {"id": 99, "terrain": "ocean"}],
            "nations": [{"key": "AAA", "adjective": "Alandish", "playable": false}]}})");
    fixture.setText("zelvarin/blobs/x.bin", "blob");
    const test::FixtureRead read = readFixture(fixture);
    ASSERT_TRUE(read.ok) << read.error;

    const Json doc = worldToJson(read.world);
    EXPECT_EQ(doc["date"]["day"], 17);
    EXPECT_EQ(doc["date"]["turn"], 40);
    // The year stays the metadata's 1936 even though the model says 1, while day and turn come
    // from the model.
    EXPECT_EQ(doc["date"]["year"], 1936);
    // Province 99 is not in the map, so its model entry is dropped and only 3 provinces are
    // restored, the count the diagnostic below reports.
    ASSERT_EQ(doc["provinces"].size(), 3u);
    struct Expected {
        const char* terrain;
        bool sea;
        bool coastal;
    };
    // Worked cases: province 1, with terrain "lakes", reads as sea although the model gives no
    // is_sea. Province 2, with "Ocean" in capitals, does not. Province 3 is sea only because the
    // model says so.
    const Expected expected[] = {{"lakes", true, true}, {"Ocean", false, false}, {"plains", true, false}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(doc["provinces"][i]["terrain"], expected[i].terrain) << i;
        EXPECT_EQ(doc["provinces"][i]["is_sea"], expected[i].sea) << i;
        EXPECT_EQ(doc["provinces"][i]["is_coastal"], expected[i].coastal) << i;
    }
    EXPECT_EQ(doc["provinces"][0]["cores"], parseJson(R"(["AAA"])"));
    EXPECT_EQ(doc["nations"][0]["adjective"], "Alandish");
    EXPECT_EQ(doc["nations"][0]["playable"], false);
    // BBB has no model entry, so it keeps the reader's default playable value.
    EXPECT_EQ(doc["nations"][1]["playable"], true);
    // Used by the restore, the model is not kept beside the World.
    EXPECT_EQ(read.world.restore_model, Json::object());

    // What the reader read wins over the stored data, one level down.
    EXPECT_EQ(read.world.sidecar["od"]["files"], Json::object());
    // Stored members the reader does not write, such as custom and all of gd5, survive.
    EXPECT_EQ(read.world.sidecar["od"]["custom"], 5);
    EXPECT_EQ(read.world.sidecar["gd5"], parseJson(R"({"meta":{}})"));
    // Only x.bin is a blob: the stored "old.json" entry of files is data, not a blob.
    EXPECT_EQ(blobNames(read.world), std::vector<std::string>{"x.bin"});
    EXPECT_EQ(diagnosticLines(read.report),
              (std::vector<std::string>{
                  "sidecar.restored: restored fields for 3 province(s) that the Open Doctrines format has no place "
                  "to store",
                  "od.read: read 3 provinces and 2 nations from " + read.path}));
}

// A sidecar document that does not parse is dropped entirely, both its model and its blobs.
TEST(OdmapCarried, BrokenSidecarIsLeftOutWithAWarning) {
    OdmapFixture fixture;
    fixture.setText("zelvarin/sidecar.json", "{\"model\":");
    fixture.setText("zelvarin/blobs/gaps/id_gaps.png", "x");
    const test::FixtureRead read = readFixture(fixture);
    ASSERT_TRUE(read.ok) << read.error;
    // Even a blob present in the sidecar's folder is not taken when the document is broken.
    EXPECT_TRUE(read.world.sidecar_blobs.empty());
    EXPECT_TRUE(read.world.restore_model.empty());
    // The warning carries the JSON library's parse message verbatim after its fixed text.
    EXPECT_EQ(diagnosticLines(read.report),
              (std::vector<std::string>{
                  "sidecar.unreadable: the sidecar zelvarin/sidecar.json was not read, so what it carries (the "
                  "fields and files the other format has no place for) is not restored: "
                  "[json.exception.parse_error.101] parse error at line 1, column 10: syntax error while parsing "
                  "value - unexpected end of input; expected '[', '{', or a literal",
                  "od.read: read 3 provinces and 2 nations from " + read.path}));
}

// Applies one mask per case to the default 4 by 2 raster 1 1 2 2 / 3 3 0 0, then checks the pixels
// and the od.unfilled line.
TEST(OdmapCarried, GapMaskUnpaintsWhatTheWriterFilled) {
    struct Case {
        const char* name;
        Bytes mask;
        std::vector<std::uint32_t> pixels;
        const char* info;  // nullptr: nothing reported
    };
    const std::vector<std::uint32_t> untouched{1, 1, 2, 2, 3, 3, 0, 0};
    // Worked trace for "marked": the grey values above 128 are 129, 255, 255 and 200, at pixels 0,
    // 3, 6 and 7. Those four pixels are set to 0 and all four are counted, even 6 and 7, which
    // were already 0; the 128 at pixel 1 is left alone. A mask of another size, whether 2 by 2 or
    // 2 by 4 with the same pixel count, or one that does not decode, is ignored with no report.
    const Case cases[] = {
        {"marked", encodeGreyPng({129, 128, 0, 255, 0, 0, 255, 200}, 4, 2), {0, 1, 2, 0, 3, 3, 0, 0},
         "unpainted 4 pixels that were filled in to make this map readable as an Open Doctrines landmass"},
        {"black", encodeGreyPng(Bytes(8, 0), 4, 2), untouched,
         "unpainted 0 pixels that were filled in to make this map readable as an Open Doctrines landmass"},
        {"other size", encodeGreyPng(Bytes(4, 255), 2, 2), untouched, nullptr},
        {"other width", encodeGreyPng(Bytes(8, 255), 2, 4), untouched, nullptr},
        {"not a picture", textBytes("mask"), untouched, nullptr},
    };
    for (const Case& c : cases) {
        OdmapFixture fixture;
        fixture.setText("zelvarin/sidecar.json", "{}");
        // The mask is taken only from the sidecar's folder, so a sidecar document is written
        // alongside it.
        fixture.setBytes("zelvarin/blobs/gaps/id_gaps.png", c.mask);
        const test::FixtureRead read = readFixture(fixture);
        ASSERT_TRUE(read.ok) << c.name;
        EXPECT_EQ(read.world.raster.pixels, c.pixels) << c.name;
        std::vector<std::string> expected;
        if (c.info != nullptr) expected.push_back(std::string("od.unfilled: ") + c.info);
        expected.push_back("od.read: read 3 provinces and 2 nations from " + read.path);
        EXPECT_EQ(diagnosticLines(read.report), expected) << c.name;
        // The mask is the writer's own, made anew by every write: no read
        // leaves it in the World.
        EXPECT_EQ(read.world.sidecar_blobs.count("gaps/id_gaps.png"), 0u) << c.name;
    }
}

// Fills the archive with everything the sidecar could carry, then reads with the switch at 0.
TEST(OdmapCarried, NothingIsCarriedWithoutTheSidecarSwitch) {
    OdmapFixture fixture;
    fixture.json("zelvarin/sidecar.json") =
        parseJson(R"({"model":{"provinces":[{"id":1,"terrain":"ocean"}]},"data":{"od":{"custom":1}}})");
    // This all-white mask would un-paint every pixel if it were applied; the pixel check below
    // shows it is not.
    fixture.setBytes("zelvarin/blobs/gaps/id_gaps.png", encodeGreyPng(Bytes(8, 255), 4, 2));
    fixture.setText("notes.txt", "hello");
    ConvertSwitches switches;
    switches.sidecar = 0;
    const test::FixtureRead read = readFixture(fixture, switches);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.world.sidecar, Json::object());
    EXPECT_TRUE(read.world.sidecar_blobs.empty());
    EXPECT_EQ(read.world.restore_model, Json::object());
    EXPECT_EQ(read.world.raster.pixels, (std::vector<std::uint32_t>{1, 1, 2, 2, 3, 3, 0, 0}));
    // The model's terrain and sea flag for province 1 are not restored either.
    for (const Province& province : read.world.provinces) {
        EXPECT_FALSE(province.is_sea);
        EXPECT_EQ(province.terrain, "");
    }
    // The member the model does not hold is named, since nothing keeps it.
    ASSERT_EQ(read.report.diagnostics.size(), 2u);
    EXPECT_EQ(read.report.diagnostics[0].code, "od.uncarried");
    // Only notes.txt is named; the sidecar's own document and blob are not counted among the
    // members the model does not hold.
    EXPECT_EQ(read.report.diagnostics[0].message,
              "with the sidecar switch off, members the model does not hold are not kept: \"notes.txt\"; a map "
              "written from this one leaves them out");
}

TEST(OdmapCarried, StageRunsOnAnArchiveInMemory) {
    // Called directly, the stage replaces "files" and "zip_order" and keeps
    // the rest of "od".
    World world;
    world.sidecar = parseJson(R"({"od":{"files":{"stale.json":1},"ships":[]}})");
    Archive archive;
    // A ZipEntry is given as name, bytes, is_dir and mtime, and the mtime of 7 shows up unchanged
    // in zip_order.
    archive.push_back(ZipEntry{"a.json", textBytes("[2]"), false, 7});
    Report report;
    readOdmapCarriedData(archive, world, report);
    EXPECT_EQ(world.sidecar,
              parseJson(R"({"od":{"files":{"a.json":[2]},"ships":[],"zip_order":[{"name":"a.json","dir":false,"mtime":7}]}})"));
    // The stale files entry is replaced, the ships array is kept, and a clean JSON member adds no
    // diagnostic.
    EXPECT_TRUE(report.diagnostics.empty());
}

}  // namespace
}  // namespace zelvarin
