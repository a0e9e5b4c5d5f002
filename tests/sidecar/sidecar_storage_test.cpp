/*
 * Tests how the sidecar stores a World's leftover data and reads it back. The sidecar is a JSON
 * document plus named blobs, written either as members under zelvarin/ in an archive or as files
 * in a zelvarin_sidecar folder inside a map directory, and applied to a World that a reader has
 * just built. carriedWorld builds a World that holds every kind of carried data, freshlyRead
 * builds the World a reader of the other format would start from, and expectCarried checks that
 * the sidecar put everything back. Later tests cover blob and member name checks with their
 * reasons, names a folder cannot hold, links and non-folder sidecars left unread, and blobs the
 * reader may not open, read as another user in a forked child. The last tests give malformed
 * documents, which must leave the reader's World untouched and raise exactly one warning.
 */
#include "sidecar/sidecar_storage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/file_descriptor.h"
#include "core/files.h"
#include "core/interchange.h"
#include "core/json_parse.h"
#include "core/text.h"
#include "core/zip_archive.h"
#include "sidecar/sidecar_document.h"
#include "support/temp_dir.h"
#include "support/sanitized_build.h"

namespace zelvarin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The reads as the map readers make them, for the cases whose warnings are
// not looked at.
void readOdmapSidecar(Archive& archive, World& world) {
    // The Report is local and dropped, so any warnings from the read are lost. Tests that check
    // warnings call the zelvarin:: functions with a Report of their own.
    Report report;
    zelvarin::readOdmapSidecar(archive, world, report);
}
// The result is empty when no document was read. Later tests show this for a missing folder, links
// and malformed text, and the apply below then takes no blobs.
std::optional<Json> readGd5SidecarDocument(const std::string& directory) {
    Report report;
    return zelvarin::readGd5SidecarDocument(directory, report);
}
// The document is moved into the apply, so each call needs a fresh read.
void applyGd5Sidecar(const std::string& directory, std::optional<Json> document, World& world) {
    Report report;
    zelvarin::applyGd5Sidecar(directory, std::move(document), world, report);
}

// A World holding every kind of data the sidecar carries.
World carriedWorld() {
    World world;
    world.name = "Carried";
    // The origin is ODMAP so that freshlyRead gives the other format, GD5, as a reader of the
    // written sidecar would.
    world.origin = kFormatOdmap;
    // The raster is 2 by 1, so the two pixels below fill it exactly.
    world.raster.width = 2;
    world.raster.height = 1;
    world.raster.pixels = {1, 2};

    Province land;
    land.id = 1;
    land.name = "Land";
    land.owner = "AAA";
    // The per-province fields sit under prefixed keys, with a nested gd5 object inside the
    // garrison entry. They come back only through restore_model, which expectCarried compares with
    // the whole model.
    land.extra = Json::parse(R"({
        "gd5": {"tax": 3}, "gd5_buildings": [{"type": "fort"}],
        "garrison": [{"owner": "AAA", "count": 2000, "health": 2.0, "naval": false, "gd5": {"hp": 2}}],
        "od_industry": {"steel": 1}, "od_compass": [0.5], "od_minorities": {"x": 0.1}})");
    Province sea;
    sea.id = 2;
    // The ships entry in the sidecar below names province 2, which is this sea province.
    sea.is_sea = true;
    world.provinces = {land, sea};

    Nation a;
    a.key = "AAA";
    a.name = "Alphaland";
    a.flag = "flags/AAA.png";
    // The same four bytes are also stored as the blob od/flags/AAA.png, so a flag is carried both
    // in the model and as a file.
    a.flag_bytes = {0x89, 'P', 'N', 'G'};
    a.extra = Json::parse(R"({"od": {"research": ["r1"]}, "gd5": {"ideology": "x"}})");
    Nation b;
    b.key = "BBB";
    b.name = "Betaland";
    world.nations = {a, b};

    // There are two scripts: an entrypoint, and a nested non-entrypoint whose text holds a
    // non-ASCII character, so UTF-8 text must pass through unchanged.
    world.scripts = {{"main.lua", "return 1\n", true}, {"lib/util.lua", "-- ü\n", false}};
    world.sidecar = Json::parse(R"({
        "od": {"files": {"extra.json": {"k": [1, 2]}},
               "zip_order": [{"name": "provinces.png", "dir": false, "mtime": 100}],
               "ships": [{"kind": "frigate", "owner": "AAA", "province": 2}],
               "orphan_claims": {"ZZZ": [1]}},
        "gd5": {"meta": {"title": "T"}, "history": {"1900": []}, "tech_tree": {"rifles": {"max_lvl": 3}}}})");
    // The blobs lie under od/, gd5/ and the top level, and one is empty, so the directory store
    // must also create a zero-length file.
    world.sidecar_blobs["od/flags/AAA.png"] = {0x89, 'P', 'N', 'G'};
    world.sidecar_blobs["od/readme.txt"] = stringToBytes("hello");
    world.sidecar_blobs["gd5/terrain.png"] = {7, 7, 7};
    world.sidecar_blobs["empty.bin"] = {};
    return world;
}

// What a reader builds before it applies the sidecar: the nations under
// other keys (GD5 knows them by name only), no scripts, no leftovers.
World freshlyRead(const World& source) {
    World world;
    // The origin is flipped: a World first read as one format is read back as the other.
    world.origin = source.origin == kFormatOdmap ? kFormatGd5 : kFormatOdmap;
    for (const Nation& n : source.nations) {
        Nation copy;
        // The keys get a read_ prefix so the test can see that the sidecar restored the original
        // keys. For example, read_AAA must become AAA again.
        copy.key = "read_" + n.key;
        // The names are kept because GD5 knows nations only by name. sidecarNationKeys maps
        // Alphaland back to AAA through them.
        copy.name = n.name;
        world.nations.push_back(copy);
    }
    return world;
}

Json expectedModel(const World& world) {
    // The model has sidecar and sidecar_blobs erased, because restore_model holds the model
    // without them. Both are compared on their own elsewhere.
    Json model = worldToJson(world);
    model.erase("sidecar");
    model.erase("sidecar_blobs");
    return model;
}

void expectCarried(const World& source, const World& read) {
    // The sidecar JSON must come back whole, with the od and gd5 sections exactly as carried.
    EXPECT_EQ(read.sidecar, source.sidecar);
    EXPECT_EQ(read.restore_model, expectedModel(source));
    // ASSERT stops the check before the index loop can run past the shorter list.
    ASSERT_EQ(read.scripts.size(), source.scripts.size());
    for (std::size_t i = 0; i < read.scripts.size(); ++i) {
        EXPECT_EQ(read.scripts[i].name, source.scripts[i].name);
        EXPECT_EQ(read.scripts[i].text, source.scripts[i].text);
        EXPECT_EQ(read.scripts[i].entrypoint, source.scripts[i].entrypoint);
    }
    ASSERT_EQ(read.nations.size(), source.nations.size());
    // Only the keys are compared; freshlyRead already copied the names, so they prove nothing
    // here.
    for (std::size_t i = 0; i < read.nations.size(); ++i) EXPECT_EQ(read.nations[i].key, source.nations[i].key);
}

TEST(SidecarStorage, ArchiveRoundTrip) {
    const World source = carriedWorld();
    Archive archive;
    // A map member is placed first, so the sidecar members are written into an archive that
    // already holds other content.
    putArchiveText(archive, "provinces.json", "[]");
    std::map<std::string, Bytes> extra;
    // The writer's extra blobs are stored under the same blobs prefix as the World's own, as
    // gaps/id_gaps.png shows.
    extra["gaps/id_gaps.png"] = {1, 0, 1};
    writeOdmapSidecar(archive, source, extra);

    const ZipEntry* doc = findArchiveEntry(archive, "zelvarin/sidecar.json");
    ASSERT_NE(doc, nullptr);
    // The stored document is exactly buildSidecarDocument of the source, compared after parsing.
    EXPECT_EQ(Json::parse(bytesToString(doc->bytes)), buildSidecarDocument(source));
    ASSERT_NE(findArchiveEntry(archive, "zelvarin/blobs/od/flags/AAA.png"), nullptr);
    ASSERT_NE(findArchiveEntry(archive, "zelvarin/blobs/gaps/id_gaps.png"), nullptr);

    // Through a zip file and back, as a map written and read again.
    TempDir dir;
    std::string error;
    // The archive goes through a real zip file, so member names and bytes must survive writing and
    // reading.
    ASSERT_TRUE(writeZipArchive(dir.file("map.odmap"), archive, error)) << error;
    Archive reread;
    ASSERT_TRUE(readZipArchive(dir.file("map.odmap"), reread, error)) << error;

    World read = freshlyRead(source);
    // The read starts from the reader-built World, with read_ keys and no scripts.
    readOdmapSidecar(reread, read);
    expectCarried(source, read);
    std::map<std::string, Bytes> blobs = source.sidecar_blobs;
    // The extra blob reads back as an ordinary blob next to the World's own.
    blobs["gaps/id_gaps.png"] = {1, 0, 1};
    EXPECT_EQ(read.sidecar_blobs, blobs);
}

// The text of a World given up (the writer's own World) is the text of a
// copy, byte for byte, and the World keeps its blobs, nation names and
// scripts for what the write does after it.
TEST(SidecarStorage, TextOfAWorldGivenUpIsTheTextOfACopy) {
    const World source = carriedWorld();
    // The extra data replaces gd5.synthetic_ocean and adds nothing under od, as the extra-data
    // tests below show.
    const Json extra = Json::parse(R"({"gd5":{"synthetic_ocean":{"provinces":[9]}},"od":{}})");
    const WrittenNationNames names = {{source.nations.front().key, "Written Name"}};
    World given = source;
    // The same text must come from the moved World and from the const one. The moved-from given is
    // then inspected below.
    EXPECT_EQ(gd5SidecarText(std::move(given), extra, names), gd5SidecarText(source, extra, names));
    EXPECT_EQ(given.sidecar_blobs, source.sidecar_blobs);
    ASSERT_EQ(given.nations.size(), source.nations.size());
    for (std::size_t i = 0; i < given.nations.size(); ++i) {
        EXPECT_EQ(given.nations[i].key, source.nations[i].key);
        EXPECT_EQ(given.nations[i].name, source.nations[i].name);
    }
    EXPECT_EQ(given.scripts.size(), source.scripts.size());
}

TEST(SidecarStorage, DirectoryRoundTrip) {
    TempDir dir;
    const World source = carriedWorld();
    // before is a copy, so comparing worldToJson afterwards shows that writing from a const World
    // changes nothing in it.
    const World before = source;
    writeGd5Sidecar(dir.path(), source, Json::object());
    EXPECT_EQ(worldToJson(source), worldToJson(before));

    // The sidecar folder is zelvarin_sidecar directly inside the map directory that was passed in.
    const std::string sidecar = dir.file("zelvarin_sidecar");
    EXPECT_TRUE(fs::is_regular_file(sidecar + "/sidecar.json"));
    EXPECT_TRUE(fs::is_regular_file(sidecar + "/blobs/od/flags/AAA.png"));
    // The empty blob exists as a file of zero length.
    EXPECT_TRUE(fs::is_regular_file(sidecar + "/blobs/empty.bin"));
    Bytes stored;
    ASSERT_TRUE(readFileBytes(sidecar + "/sidecar.json", stored));
    // The file holds exactly the text sidecarDocumentText gives for the built document, not only
    // JSON that parses equal.
    EXPECT_EQ(bytesToString(stored), sidecarDocumentText(buildSidecarDocument(source)));

    const std::map<std::string, std::string> keys = sidecarNationKeys(readGd5SidecarDocument(dir.path()));
    // The keys are taken by nation name, giving each name's original key, so a GD5 reader can
    // match its nations.
    EXPECT_EQ(keys, (std::map<std::string, std::string>{{"Alphaland", "AAA"}, {"Betaland", "BBB"}}));

    World read = freshlyRead(source);
    read.sidecar_blobs["gd5/terrain.png"] = {1};  // the reader's own copy: the sidecar's replaces it
    // A blob the sidecar does not hold stays, so the apply merges into sidecar_blobs and does not
    // clear it.
    read.sidecar_blobs["gd5/own.bin"] = {2};
    applyGd5Sidecar(dir.path(), readGd5SidecarDocument(dir.path()), read);
    expectCarried(source, read);
    std::map<std::string, Bytes> blobs = source.sidecar_blobs;
    blobs["gd5/own.bin"] = {2};
    EXPECT_EQ(read.sidecar_blobs, blobs);
}

TEST(SidecarStorage, DirectoryExtraDataReplacesInPlace) {
    TempDir dir;
    World world;
    // synthetic_ocean starts as a string and is listed before meta.
    world.sidecar = Json::parse(R"({"gd5":{"synthetic_ocean":"S1","meta":{}}})");
    // The extra's od is empty and x is null; neither leaves anything in the stored data.
    const Json extra = Json::parse(R"({"gd5":{"synthetic_ocean":{"provinces":[9],"nation":"Ocean"}},
                                       "od":{}, "x":null})");
    writeGd5Sidecar(dir.path(), world, extra);
    // The World keeps its own sidecar: the extra is merged only into the text written.
    EXPECT_EQ(world.sidecar, Json::parse(R"({"gd5":{"synthetic_ocean":"S1","meta":{}}})"));
    Bytes stored;
    ASSERT_TRUE(readFileBytes(dir.file("zelvarin_sidecar/sidecar.json"), stored));
    const Json doc = Json::parse(bytesToString(stored));
    // The dump is compared as text, so key order counts. synthetic_ocean stays ahead of meta,
    // replaced where it stood rather than appended.
    EXPECT_EQ(doc["data"].dump(), R"({"gd5":{"synthetic_ocean":{"provinces":[9],"nation":"Ocean"},"meta":{}}})");
}

TEST(SidecarStorage, DirectoryExtraDataCreatesMissingLevels) {
    // For an empty object, a null gd5 and a null sidecar, the missing gd5 object is created so the
    // extra can go in.
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", R"({"gd5":{"s":1}})"},
        {R"({"gd5":null})", R"({"gd5":{"s":1}})"},
        {R"(null)", R"({"gd5":{"s":1}})"},
    };
    for (const auto& [sidecar, expected] : cases) {
        TempDir dir;
        World world;
        world.sidecar = Json::parse(sidecar);
        writeGd5Sidecar(dir.path(), world, Json::parse(R"({"gd5":{"s":1}})"));
        Bytes stored;
        ASSERT_TRUE(readFileBytes(dir.file("zelvarin_sidecar/sidecar.json"), stored));
        EXPECT_EQ(Json::parse(bytesToString(stored))["data"], Json::parse(expected)) << sidecar;
    }
}

TEST(SidecarStorage, DirectoryExtraDataOfTheWrongKindThrows) {
    TempDir dir;
    World world;
    // An extra that is no object throws, as does one whose gd5 entry is no object; both throw
    // before any merge.
    EXPECT_THROW(writeGd5Sidecar(dir.path(), world, Json::parse("[1]")), Json::invalid_iterator);
    EXPECT_THROW(writeGd5Sidecar(dir.path(), world, Json::parse(R"({"gd5":5})")), Json::invalid_iterator);
    world.sidecar = Json::parse(R"({"gd5":[1]})");
    // When the World's own gd5 is an array, merging an object into it throws a type_error.
    EXPECT_THROW(writeGd5Sidecar(dir.path(), world, Json::parse(R"({"gd5":{"s":1}})")), Json::type_error);
}

// A sidecar file that cannot be stored fails the store, naming the file.
TEST(SidecarStorage, DirectoryWriteFailuresAreReported) {
    TempDir dir;
    // The map directory path is a regular file, so no sidecar folder can be made under it and the
    // write returns false.
    ASSERT_TRUE(writeFileText(dir.file("file"), "x"));
    World world = carriedWorld();
    EXPECT_FALSE(writeGd5Sidecar(dir.file("file"), world, Json::object()));

    // A folder that is not empty: its files are never written over.
    ASSERT_TRUE(writeFileText(dir.file("sidecar/blobs/od/flags/AAA.png"), "kept"));
    // storeGd5Sidecar works inside an already opened folder descriptor, with names relative to it.
    const FileDescriptor folder(::open(dir.file("sidecar").c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(folder.valid());
    std::string failed;
    // failed receives the entry where the store stopped; here that is the existing blobs folder.
    EXPECT_FALSE(storeGd5Sidecar(folder.get(), gd5SidecarText(world, Json::object()), world, failed));
    EXPECT_EQ(failed, "blobs");
    Bytes kept;
    ASSERT_TRUE(readFileBytes(dir.file("sidecar/blobs/od/flags/AAA.png"), kept));
    // The file that was already there still holds its own text, so the store never writes over it.
    EXPECT_EQ(bytesToString(kept), "kept");
}

// Every blob a folder cannot hold as a file of its own is left out, naming
// why, and the others are stored; the names the reader finds are exactly the
// names stored.
TEST(SidecarStorage, BlobsTheFolderCannotHoldAreLeftOut) {
    // The piece is 256 bytes, one past the 255-byte file name limit.
    const std::string longPiece(256, 'p');
    std::string longPath = "deep";
    while (longPath.size() < 5000) longPath += "/" + std::string(100, 'd');
    std::string deepest = "n";
    // deepest becomes n followed by 128 more /n pieces, 129 pieces in all, the most the store
    // allows.
    for (int i = 0; i < 128; ++i) deepest += "/n";  // 128 folders and the file
    // tooDeep swaps the first piece and adds one more /n, giving 130 pieces, one level past the
    // limit.
    const std::string tooDeep = "m" + deepest.substr(1) + "/n";
    const std::string kFolder = "other blobs are stored in a folder of that name";
    const std::string kEmpty = "the name has an empty piece, and a folder would store it as the name without it";
    const std::string kDot = "the name has a \".\" piece, and a folder would store it as the name without it";
    // notes and x.bin are left out because notes/readme.txt and x.bin/y.bin need folders of those
    // names. The empty and dot cases would collide with stored names such as x/a/b.bin and z.
    const std::map<std::string, std::string> leftOut = {
        {"notes", kFolder},
        {"x.bin", kFolder},
        {"x/.", kDot},
        {"x/a//b.bin", kEmpty},
        {"x/a/./b.bin", kDot},
        {"x//y", kEmpty},
        {"./z", kDot},
        {"/abs.bin", "the name is absolute"},
        {std::string("nul\0.bin", 8), "the name holds a zero byte"},
        {"long/" + longPiece, "a piece of the name is longer than the 255 bytes of a file name"},
        {longPath, "the name is longer than a path below the map directory may be"},
        {tooDeep, "the name is nested more than 128 folders deep"},
    };
    // This holds the deepest name and a 255-byte name, exactly at the limits. notes-2 shares only
    // a prefix with notes, so it is no conflict.
    const std::vector<std::string> stored = {deepest, "notes/readme.txt", "notes/sub/deeper.txt", "notes-2", "x.bin/y.bin",
                                             "x/a/b.bin", std::string(255, 'q'), "z"};
    World world;
    // The contents begin with out or in, so a read-back blob shows which set it came from.
    for (const auto& [name, reason] : leftOut) world.sidecar_blobs[name] = stringToBytes("out " + name);
    for (const std::string& name : stored) world.sidecar_blobs[name] = stringToBytes("in " + name);

    TempDir dir;
    ASSERT_TRUE(makeDirectories(dir.file("zelvarin_sidecar")));
    const FileDescriptor folder(::open(dir.file("zelvarin_sidecar").c_str(), O_RDONLY | O_DIRECTORY));
    std::string failed;
    std::vector<RefusedName> refused;
    // The store as a whole succeeds; each refusal goes into the list with its reason, not into
    // failed.
    ASSERT_TRUE(storeGd5Sidecar(folder.get(), stringToBytes("{}"), world, failed, &refused)) << failed;
    std::map<std::string, std::string> reasons;
    for (const RefusedName& r : refused) reasons[r.name] = r.reason;
    EXPECT_EQ(reasons, leftOut);
    // gd5BlobFileReason judges one name alone. So it is empty exactly for the folder conflicts,
    // which only other names reveal.
    for (const auto& [name, reason] : leftOut) EXPECT_EQ(std::string(gd5BlobFileReason(name)).empty(), reason == kFolder);

    World read;
    // An empty document object is enough for the apply to read the blob folder under dir.
    applyGd5Sidecar(dir.path(), Json::object(), read);
    std::map<std::string, Bytes> expected;
    for (const std::string& name : stored) expected[name] = stringToBytes("in " + name);
    EXPECT_EQ(read.sidecar_blobs, expected);
}

// The byte \xfe is never valid UTF-8, so serializing the World's name throws.
TEST(SidecarStorage, InvalidUtf8FailsTheWriteBeforeAnythingExists) {
    TempDir dir;
    World world;
    world.name = "bad\xfe";
    EXPECT_THROW(writeGd5Sidecar(dir.path(), world, Json::object()), Json::type_error);
    // The throw comes before the sidecar folder is created.
    EXPECT_FALSE(fs::exists(dir.file("zelvarin_sidecar")));
    Archive archive;
    EXPECT_THROW(writeOdmapSidecar(archive, world, {}), Json::type_error);
}

// A gap mask the World carries is from an earlier write, over pixels that may
// be painted now: only the writer's own mask of this write is stored.
TEST(SidecarStorage, ArchiveGapMaskIsOnlyTheWritersOwn) {
    World world;
    world.sidecar_blobs["a"] = {1};
    // This mask is from an earlier write.
    world.sidecar_blobs["gaps/id_gaps.png"] = {2};
    world.sidecar_blobs["z"] = {3};
    const auto names = [](const Archive& archive) {
        std::vector<std::string> out;
        for (const ZipEntry& e : archive) out.push_back(e.name);
        return out;
    };
    Archive withMask;
    // An empty result means no blob was refused.
    EXPECT_TRUE(writeOdmapSidecar(withMask, world, {{"gaps/id_gaps.png", {9}}}).empty());
    // The document comes first, then the World's blobs in name order without the old mask, then
    // the writer's extra blobs.
    EXPECT_EQ(names(withMask), (std::vector<std::string>{"zelvarin/sidecar.json", "zelvarin/blobs/a",
                                                         "zelvarin/blobs/z", "zelvarin/blobs/gaps/id_gaps.png"}));
    // The mask stored is the writer's {9}, not the World's {2}.
    EXPECT_EQ(findArchiveEntry(withMask, "zelvarin/blobs/gaps/id_gaps.png")->bytes, Bytes{9});

    Archive withoutMask;
    writeOdmapSidecar(withoutMask, world, {});
    // With no extra mask, none is stored at all; the World's old one is dropped.
    EXPECT_EQ(names(withoutMask),
              (std::vector<std::string>{"zelvarin/sidecar.json", "zelvarin/blobs/a", "zelvarin/blobs/z"}));
}

// Builds an archive member by hand, so tests can create duplicates, folders and names the writer
// would refuse.
ZipEntry entry(const std::string& name, const Bytes& bytes, bool isDir = false) {
    ZipEntry e;
    e.name = name;
    e.bytes = bytes;
    e.is_dir = isDir;
    return e;
}

TEST(SidecarStorage, ArchiveBlobsNeedTheDocument) {
    Archive archive;
    // Without zelvarin/sidecar.json, blob members are ignored.
    archive.push_back(entry("zelvarin/blobs/a", {1}));
    World world;
    readOdmapSidecar(archive, world);
    EXPECT_TRUE(world.sidecar_blobs.empty());
}

TEST(SidecarStorage, ArchiveBlobMembers) {
    Archive archive;
    // A folder member adds no blob.
    archive.push_back(entry("zelvarin/blobs/dir/", {}, true));
    archive.push_back(entry("zelvarin/blobs/a", {1}));
    archive.push_back(entry("zelvarin/sidecar.json", stringToBytes("{}")));
    // Of the two members named a, the later one wins, even though the first comes before the
    // document. The World's own a is replaced.
    archive.push_back(entry("zelvarin/blobs/a", {2}));
    // zelvarin/blobsx matches the prefix only without the slash, so it is not read.
    archive.push_back(entry("zelvarin/blobsx", {3}));
    // blobs/b lies outside zelvarin/.
    archive.push_back(entry("blobs/b", {4}));
    World world;
    world.sidecar_blobs["a"] = {0};
    readOdmapSidecar(archive, world);
    EXPECT_EQ(world.sidecar_blobs, (std::map<std::string, Bytes>{{"a", {2}}}));
}

// Map content never names a place outside the sidecar.
TEST(SidecarStorage, UnsafeBlobNames) {
    const char* unsafe[] = {"", "/abs", "..", "../escape", "a/../../b", "a/..", "od/../../x"};
    // ./a and a//b pass this check, though the folder store above refuses them for their dot and
    // empty pieces.
    const char* safe[] = {"a", "od/flags/A.png", "a..b", "..a/b", "./a", "a//b"};
    for (const char* name : unsafe) EXPECT_FALSE(isSafeBlobName(name)) << name;
    for (const char* name : safe) EXPECT_TRUE(isSafeBlobName(name)) << name;

    TempDir dir;
    const std::string map = dir.file("map");
    World world;
    for (const char* name : unsafe) world.sidecar_blobs[name] = {1};
    world.sidecar_blobs["ok"] = {2};
    // The map folder does not exist yet; the write creates it and the sidecar inside.
    writeGd5Sidecar(map, world, Json::object());
    std::vector<std::string> files;
    // The whole temporary folder is walked, so a file written outside map would also show.
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), dir.path()).generic_string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"map/zelvarin_sidecar/blobs/ok", "map/zelvarin_sidecar/sidecar.json"}));

    Archive archive;
    // The writer's extra blobs face the same check, so ../extra is left out.
    writeOdmapSidecar(archive, world, {{"../extra", {3}}});
    std::vector<std::string> names;
    for (const ZipEntry& e : archive) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"zelvarin/sidecar.json", "zelvarin/blobs/ok"}));

    Archive hostile;
    hostile.push_back(entry("zelvarin/sidecar.json", stringToBytes("{}")));
    // These names would resolve above the sidecar once the prefix is stripped.
    hostile.push_back(entry("zelvarin/blobs/../../x", {1}));
    // Stripping the prefix here gives /abs, an absolute name, which is refused.
    hostile.push_back(entry("zelvarin/blobs//abs", {1}));
    hostile.push_back(entry("zelvarin/blobs/fine", {1}));
    World read;
    readOdmapSidecar(hostile, read);
    EXPECT_EQ(read.sidecar_blobs, (std::map<std::string, Bytes>{{"fine", {1}}}));
}

// Names are judged as every unpacking tool may read them: "\" separates as
// "/" does, a drive begins a new root, and a zero byte ends the name.
TEST(SidecarStorage, NameCheckGivesItsReason) {
    const std::string climbs = "the name climbs out of its folder through \"..\"";
    const std::string drive = "the name names a drive";
    const std::string absolute = "the name is absolute";
    const std::string folder = "the name ends in a separator, so it names a folder and no file";
    // Each case pairs a name with the reason all three checks below must give.
    const struct {
        std::string name;
        std::string reason;  // "" for a safe name
    } cases[] = {
        {"flags/AAA.png", ""},
        {"od/a b/c.d.json", ""},
        {"ab:c", ""},  // a colon after the second byte of a piece is no drive
        {"1:x", ""},
        {"", "the name is empty"},
        {"..\\..\\..\\evil.txt", climbs},
        {"flags/..\\..\\x.png", climbs},
        {"a\\..", climbs},
        {"\\server\\share", absolute},
        {"/etc/passwd", absolute},
        {"C:\\Windows\\x.txt", drive},
        {"c:x.txt", drive},
        {"flags/C:/x.png", drive},
        {"flags/z:\\x.png", drive},
        {std::string("flags/A\0B.png", 13), "the name holds a zero byte"},
        {"scripts/", folder},
        {"scripts/x\\", folder},
    };
    for (const auto& c : cases) {
        // The blob check and the member check agree with unsafeNameReason for every case.
        EXPECT_EQ(std::string(unsafeNameReason(c.name)), c.reason) << c.name;
        EXPECT_EQ(isSafeBlobName(c.name), c.reason.empty()) << c.name;
        EXPECT_EQ(std::string(unsafeMemberNameReason(c.name)), c.reason) << c.name;
    }
    // A member name must also fit the zip's 16-bit name length.
    const std::string longest(kMaxZipNameLength, 'a');
    EXPECT_TRUE(unsafeMemberNameReason(longest).empty());
    // One byte longer is still a safe blob name, since the blob check has no length limit, but it
    // is no longer a member name.
    EXPECT_TRUE(isSafeBlobName(longest + "a"));
    EXPECT_EQ(std::string(unsafeMemberNameReason(longest + "a")),
              "the name is longer than the 65535 bytes a zip member name can hold");
}

// The blobs left out of an archive are named, with the member they would have
// been; a blob name the prefix pushes past the zip's limit is one of them.
TEST(SidecarStorage, ArchiveBlobsLeftOutAreReturned) {
    World world;
    world.sidecar_blobs["..\\up"] = {1};
    // The blob name is exactly kMaxZipNameLength bytes, 3 plus the rest. With the zelvarin/blobs/
    // prefix the member name goes past the limit.
    world.sidecar_blobs["od/" + std::string(kMaxZipNameLength - 3, 'n')] = {2};
    world.sidecar_blobs["ok"] = {3};
    Archive archive;
    // The extra blob C:x names a drive and is refused like the World's own blobs.
    const std::vector<RefusedName> refused = writeOdmapSidecar(archive, world, {{"C:x", {4}}});
    std::vector<std::string> names;
    for (const RefusedName& r : refused) names.push_back(r.name);
    // Refusals give the full member name, with the World's blobs in name order first and then the
    // extra ones.
    EXPECT_EQ(names, (std::vector<std::string>{"zelvarin/blobs/..\\up",
                                               "zelvarin/blobs/od/" + std::string(kMaxZipNameLength - 3, 'n'),
                                               "zelvarin/blobs/C:x"}));
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[1].reason, "the name is longer than the 65535 bytes a zip member name can hold");
    std::vector<std::string> members;
    for (const ZipEntry& e : archive) members.push_back(e.name);
    EXPECT_EQ(members, (std::vector<std::string>{"zelvarin/sidecar.json", "zelvarin/blobs/ok"}));
}

TEST(SidecarStorage, DirectoryLinksAreNotFollowed) {
    TempDir dir;
    const std::string outside = dir.file("outside");
    ASSERT_TRUE(writeFileText(outside + "/secret.txt", "secret"));
    const std::string map = dir.file("map");
    ASSERT_TRUE(writeFileText(map + "/zelvarin_sidecar/sidecar.json", "{}"));
    const std::string blobs = map + "/zelvarin_sidecar/blobs";
    ASSERT_TRUE(writeFileText(blobs + "/kept/a.bin", "a"));
    // These four links are a link to an outside file, one to an outside folder, one to a missing
    // target and one to itself. None may be read or make the read fail.
    fs::create_symlink(outside + "/secret.txt", blobs + "/file_link");
    fs::create_symlink(outside, blobs + "/dir_link");
    fs::create_symlink(outside + "/missing", blobs + "/dangling");
    fs::create_symlink(blobs + "/loop", blobs + "/loop");
    World world;
    applyGd5Sidecar(map, readGd5SidecarDocument(map), world);
    // Only the real file inside a real folder is read.
    EXPECT_EQ(world.sidecar_blobs, (std::map<std::string, Bytes>{{"kept/a.bin", stringToBytes("a")}}));
}

TEST(SidecarStorage, DirectoryLinkedSidecarPiecesAreNotRead) {
    TempDir dir;
    const std::string outside = dir.file("outside");
    ASSERT_TRUE(writeFileText(outside + "/sidecar.json", R"({"nation_keys":{"A":"K"},"data":{"od":{}}})"));
    ASSERT_TRUE(writeFileText(outside + "/blobs/secret.txt", "secret"));

    // The sidecar folder itself a link.
    const std::string linkedFolder = dir.file("m1");
    ASSERT_TRUE(makeDirectories(linkedFolder));
    // Here the sidecar folder itself is a link to a folder holding a valid document and a blob.
    fs::create_directory_symlink(outside, linkedFolder + "/zelvarin_sidecar");
    // Only the document a link.
    const std::string linkedDocument = dir.file("m2");
    ASSERT_TRUE(makeDirectories(linkedDocument + "/zelvarin_sidecar"));
    fs::create_symlink(outside + "/sidecar.json", linkedDocument + "/zelvarin_sidecar/sidecar.json");
    // In both layouts nothing is taken: not the data, not the blobs, not the nation keys.
    for (const std::string& map : {linkedFolder, linkedDocument}) {
        World world;
        applyGd5Sidecar(map, readGd5SidecarDocument(map), world);
        EXPECT_EQ(world.sidecar, Json::object()) << map;
        EXPECT_TRUE(world.sidecar_blobs.empty()) << map;
        EXPECT_TRUE(sidecarNationKeys(readGd5SidecarDocument(map)).empty()) << map;
    }
    // Only the blobs folder a link.
    const std::string linkedBlobs = dir.file("m3");
    ASSERT_TRUE(writeFileText(linkedBlobs + "/zelvarin_sidecar/sidecar.json", "{}"));
    // The document is real but blobs is a link, so no blobs are taken while the document still
    // reads.
    fs::create_directory_symlink(outside + "/blobs", linkedBlobs + "/zelvarin_sidecar/blobs");
    World world;
    applyGd5Sidecar(linkedBlobs, readGd5SidecarDocument(linkedBlobs), world);
    EXPECT_TRUE(world.sidecar_blobs.empty());
}

// The reader walks as deep as the writer stores: a blob in the deepest
// folder the writer makes reads back; a folder below that is not entered,
// and the one warning names it.
TEST(SidecarStorage, DirectoryBlobsDeeperThanTheWriterStoresAreLeftOutAndNamed) {
    TempDir dir;
    std::string deepest;  // 128 folders below blobs/
    // deepest is 128 pieces of d/, naming the 128th folder below blobs/.
    for (int i = 0; i < 128; ++i) deepest += "d/";
    World written;
    written.sidecar_blobs["top.bin"] = stringToBytes("top");
    written.sidecar_blobs[deepest + "deepest.bin"] = stringToBytes("deepest");
    // The writer stores a blob at that deepest level.
    ASSERT_TRUE(writeGd5Sidecar(dir.path(), written, Json::object()));
    // One level further, as no writer stores it, and two more below that.
    const std::string tooDeep = deepest + "x";
    // The x folder is the 129th level; y, z and lost.bin lie further below, and none of them is
    // entered.
    ASSERT_TRUE(writeFileText(dir.file("zelvarin_sidecar/blobs/" + tooDeep + "/y/z/lost.bin"), "lost"));
    // A file put directly into the deepest folder, by hand rather than by the writer, is still
    // read.
    ASSERT_TRUE(writeFileText(dir.file("zelvarin_sidecar/blobs/" + deepest + "also.bin"), "also"));

    World world;
    Report report;
    zelvarin::applyGd5Sidecar(dir.path(), zelvarin::readGd5SidecarDocument(dir.path(), report), world, report);
    EXPECT_EQ(world.sidecar_blobs, (std::map<std::string, Bytes>{{"top.bin", stringToBytes("top")},
                                                                 {deepest + "also.bin", stringToBytes("also")},
                                                                 {deepest + "deepest.bin", stringToBytes("deepest")}}));
    // There is one warning for the one folder left out; nothing below it is entered, so nothing
    // there is named.
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].code, kSidecarUnreadable);
    EXPECT_EQ(report.diagnostics[0].severity, kWarning);
    // The name is shown cut after 160 bytes.
    EXPECT_EQ(report.diagnostics[0].message,
              "left out 1 entry of the sidecar's blob folder " + dir.file("zelvarin_sidecar/blobs") +
                  ", so the files they hold are not restored: \"" + tooDeep.substr(0, 160) +
                  "\"... (it lies more than 128 folders below blobs/, deeper than a sidecar stores its blobs)");
}

// Root reads every file: the reads that must meet a refusal run as another
// user, in a child process, when this one is root. Gives the Report's
// messages and the blobs' names, one a line.
std::string readAsUnprivilegedUser(const std::string& map) {
    // The lambda does the read and prints every diagnostic line before every blob line, in the
    // same way in both processes.
    const auto read = [&map] {
        World world;
        Report report;
        zelvarin::applyGd5Sidecar(map, zelvarin::readGd5SidecarDocument(map, report), world, report);
        std::string out;
        for (const Diagnostic& d : report.diagnostics) out += d.code + ": " + d.message + "\n";
        for (const auto& blob : world.sidecar_blobs) out += "blob " + blob.first + "\n";
        return out;
    };
    // A process that is not root meets refusals itself, so it reads in place.
    if (::geteuid() != 0) return read();
    int channel[2];
    if (::pipe(channel) != 0) return "pipe failed";
    // The child drops to another user, reads, and sends its text through the pipe.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The group is set before the user, because after setuid a non-root process can no longer
        // change its group. Exit code 3 marks a failed drop.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const std::string out = read();
        // Exit code 4 marks a short write, so the parent never takes partial output as success.
        const bool wrote = ::write(channel[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        ::_exit(wrote ? 0 : 4);
    }
    ::close(channel[1]);
    std::string out;
    char buffer[4096];
    // The loop reads until end of file, which comes once the child exits, since the parent closed
    // its own write end.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Any abnormal or nonzero exit is returned as text, so the caller's expectations fail and show
    // the status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed: " + std::to_string(status);
    return out;
}

// A blob file or folder the reader may not open is named with why; the
// blobs it may read are read.
TEST(SidecarStorage, DirectoryBlobsTheReaderMayNotReadAreNamed) {
    TempDir dir;
    const std::string blobs = dir.file("zelvarin_sidecar/blobs");
    ASSERT_TRUE(writeFileText(dir.file("zelvarin_sidecar/sidecar.json"), "{}"));
    ASSERT_TRUE(writeFileText(blobs + "/od/ok.bin", "ok"));
    ASSERT_TRUE(writeFileText(blobs + "/od/locked.bin", "no"));
    ASSERT_TRUE(writeFileText(blobs + "/od/closed/inner.bin", "no"));
    // The temporary folder is opened to group and others, so the child, running as another user,
    // can reach the sidecar.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(blobs + "/od/locked.bin", fs::perms::none);
    // This folder can neither be listed nor entered, so inner.bin is never seen.
    fs::permissions(blobs + "/od/closed", fs::perms::none);

    const std::string read = readAsUnprivilegedUser(dir.path());
    // Owner access is restored so the temporary folder and its contents can be removed afterwards.
    fs::permissions(blobs + "/od/closed", fs::perms::owner_all);
    const std::string prefix = "sidecar.unreadable: left out 2 entries of the sidecar's blob folder " + blobs +
                               ", so the files they hold are not restored: ";
    EXPECT_TRUE(startsWith(read, prefix)) << read;
    EXPECT_NE(read.find("\"od/locked.bin\" (it could not be read: Permission denied)"), std::string::npos) << read;
    EXPECT_NE(read.find("\"od/closed\" (it could not be opened: Permission denied)"), std::string::npos) << read;
    // The warning line comes first and the one readable blob last, in the lambda's print order.
    EXPECT_TRUE(endsWith(read, "\nblob od/ok.bin\n")) << read;
}

// Anything but a folder at the sidecar folder's name is named; reading it
// never waits (a FIFO is not opened).
TEST(SidecarStorage, DirectorySidecarThatIsNoFolderIsUnreadable) {
    struct Case {
        const char* kind;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"a regular file", [](const std::string& at) { ASSERT_TRUE(writeFileText(at, "{}")); }},
        {"a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
        {"a socket",
         [](const std::string& at) {
             // Binding a Unix socket to the path leaves a socket file there. The descriptor is
             // closed, but the file stays.
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // sun_path must hold the path and the zero after it, which the zero-initialized
             // address gives.
             ASSERT_LT(at.size(), sizeof address.sun_path);
             std::copy(at.begin(), at.end(), address.sun_path);
             ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string at = dir.file("zelvarin_sidecar");
        // The FIFO case would block in open if the reader opened it, so this test also shows that
        // the type is checked without opening.
        c.make(at);
        Report report;
        const std::optional<Json> document = zelvarin::readGd5SidecarDocument(dir.path(), report);
        // No document is given, and the one warning names the kind found.
        EXPECT_FALSE(document.has_value()) << c.kind;
        ASSERT_EQ(report.diagnostics.size(), 1u) << c.kind;
        EXPECT_EQ(report.diagnostics[0].code, kSidecarUnreadable);
        EXPECT_EQ(report.diagnostics[0].message,
                  "the sidecar " + at +
                      " was not read, so what it carries (the fields and files the other format has no place for) is "
                      "not restored: it is " + c.kind + ", not a folder");
    }
}

TEST(SidecarStorage, DirectoryWithoutDocumentReadsNoBlobs) {
    TempDir dir;
    // Blobs are present but there is no sidecar.json.
    ASSERT_TRUE(writeFileText(dir.file("zelvarin_sidecar/blobs/a"), "a"));
    World world;
    applyGd5Sidecar(dir.path(), readGd5SidecarDocument(dir.path()), world);
    EXPECT_TRUE(world.sidecar_blobs.empty());
    EXPECT_TRUE(sidecarNationKeys(readGd5SidecarDocument(dir.path())).empty());
    // A missing map folder gives no blobs and no warning the test needs to handle.
    applyGd5Sidecar(dir.file("missing"), readGd5SidecarDocument(dir.file("missing")), world);
    EXPECT_TRUE(world.sidecar_blobs.empty());
}

TEST(SidecarStorage, NationKeysOnlyTexts) {
    TempDir dir;
    ASSERT_TRUE(writeFileText(dir.file("zelvarin_sidecar/sidecar.json"),
                              R"({"nation_keys":{"B":"KB","A":"KA","N":5,"O":null}})"));
    EXPECT_EQ(sidecarNationKeys(readGd5SidecarDocument(dir.path())),
              (std::map<std::string, std::string>{{"A", "KA"}, {"B", "KB"}}));
}

// ---- malformed sidecars -------------------------------------------------

// A World as a reader has just built it, before the sidecar.
World builtByReader() {
    // The World already has a sidecar and a blob, so any change by a failed apply would show.
    World world;
    world.origin = kFormatGd5;
    Nation n;
    n.key = "K";
    n.name = "N";
    world.nations = {n};
    world.sidecar = Json::parse(R"({"gd5":{"meta":{"a":1}}})");
    world.sidecar_blobs["gd5/terrain.png"] = {1};
    return world;
}

// Each case has a label for messages, the document text, and the change a partial apply may leave.
struct Malformed {
    const char* name;
    std::string document;
    // What a partial apply left behind; the rest must be as the reader built it.
    std::function<void(World&)> partial;
};

std::vector<Malformed> malformedCases() {
    // The 600 nested arrays are there to pass the parser's nesting bound.
    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "[";
    for (int i = 0; i < 600; ++i) deep += "]";
    const auto none = [](World&) {};
    return {
        {"empty", "", none},
        {"not json", "not json", none},
        {"truncated", R"({"data":{"od":)", none},
        {"trailing text", R"({"nation_keys":{"N":"X"}} x)", none},
        {"comment", "{/* c */\"nation_keys\":{\"N\":\"X\"}}", none},
        {"too deep", R"({"data":{"od":)" + deep + "}}", none},
        {"invalid utf-8", "{\"nation_keys\":{\"N\":\"\xff\"}}", none},
        // Applied whole or not at all: nothing before the bad script is taken.
        {"bad script after model and data",
         R"({"model":{"name":"M"},"data":{"od":{"files":{}}},"nation_keys":{"N":"X"},
             "scripts":[{"name":"a.lua"},{"name":2}]})",
         none},
        {"script not an object", R"({"scripts":["a.lua"]})", none},
    };
}

void expectUnchangedBut(const World& read, const Malformed& c) {
    World expected = builtByReader();
    c.partial(expected);
    // In every case partial is none, so the World must be exactly what builtByReader made, in
    // model, restore_model and blobs.
    EXPECT_EQ(worldToJson(read), worldToJson(expected)) << c.name;
    EXPECT_EQ(read.restore_model, expected.restore_model) << c.name;
    EXPECT_EQ(read.sidecar_blobs, expected.sidecar_blobs) << c.name;
}

// The one warning a reader gives for a sidecar it goes on without.
void expectOneUnreadableWarning(const Report& report, const std::string& where, const std::string& name) {
    ASSERT_EQ(report.diagnostics.size(), 1u) << name;
    EXPECT_EQ(report.diagnostics[0].code, kSidecarUnreadable) << name;
    // The severity is checked by number here, next to the code and the message start.
    EXPECT_EQ(report.diagnostics[0].severity, 1) << name;
    EXPECT_TRUE(startsWith(report.diagnostics[0].message, "the sidecar " + where + " was not read")) << name;
}

TEST(SidecarStorage, MalformedArchiveSidecarIsLeftOutAndSaid) {
    for (const Malformed& c : malformedCases()) {
        Archive archive;
        putArchiveText(archive, "zelvarin/sidecar.json", c.document);
        // These blobs would replace the reader's terrain.png and add other if they were read; a
        // bad document must keep both out.
        putArchiveBytes(archive, "zelvarin/blobs/gd5/terrain.png", {9});
        putArchiveBytes(archive, "zelvarin/blobs/other", {9});
        World world = builtByReader();
        Report report;
        // A bad document never throws; it ends in a warning.
        EXPECT_NO_THROW(zelvarin::readOdmapSidecar(archive, world, report)) << c.name;
        expectUnchangedBut(world, c);
        expectOneUnreadableWarning(report, "zelvarin/sidecar.json", c.name);
    }
}

TEST(SidecarStorage, MalformedDirectorySidecarIsLeftOutAndSaid) {
    for (const Malformed& c : malformedCases()) {
        TempDir dir;
        ASSERT_TRUE(writeFileText(dir.file("zelvarin_sidecar/sidecar.json"), c.document));
        ASSERT_TRUE(writeFileText(dir.file("zelvarin_sidecar/blobs/gd5/terrain.png"), "9"));
        World world = builtByReader();
        Report report;
        EXPECT_NO_THROW(zelvarin::applyGd5Sidecar(dir.path(), zelvarin::readGd5SidecarDocument(dir.path(), report),
                                                  world, report))
            << c.name;
        expectUnchangedBut(world, c);
        // The warning names the document file's path in the folder, where in the archive it named
        // the member.
        expectOneUnreadableWarning(report, dir.file("zelvarin_sidecar/sidecar.json"), c.name);
        // Reading nation keys from a bad sidecar gives an empty result rather than a throw.
        EXPECT_NO_THROW(sidecarNationKeys(readGd5SidecarDocument(dir.path()))) << c.name;
    }
}


// A sidecar wraps what several documents held, each within one document's
// bound: it is read with a bound of its own.
TEST(SidecarStorage, ArchiveSidecarPastOneDocumentsBoundIsRead) {
    // Sanitized builds skip this test, since parsing millions of values runs too slowly there.
    if (zelvarin::test::kSanitizedBuild) GTEST_SKIP() << "millions of values";
    // The array holds exactly kMaxJsonValues numbers, so with its enclosing objects the document
    // passes one document's bound.
    std::string text = R"({"data":{"gd5":{"history":[0)";
    for (std::size_t i = 1; i < kMaxJsonValues; ++i) text += ",0";
    text += "]}}}";
    Archive archive;
    putArchiveText(archive, "zelvarin/sidecar.json", text);
    World world;
    Report report;
    zelvarin::readOdmapSidecar(archive, world, report);
    // No warning is given: the sidecar's own larger bound lets it be read whole.
    EXPECT_TRUE(report.diagnostics.empty());
    EXPECT_EQ(world.sidecar["gd5"]["history"].size(), kMaxJsonValues);
}

TEST(SidecarStorage, MalformedDocumentGivesNoNationKeys) {
    // The cases are a top-level array, nation_keys as an array of pairs, no nation_keys at all,
    // truncated text, and trailing text after a valid document.
    const char* cases[] = {"[1]", R"({"nation_keys":[["A","K"]]})", R"({"zelvarin":1})", "{", "{\"nation_keys\":{\"A\":\"K\"}} {}"};
    for (const char* text : cases) {
        TempDir dir;
        ASSERT_TRUE(writeFileText(dir.file("zelvarin_sidecar/sidecar.json"), text));
        EXPECT_TRUE(sidecarNationKeys(readGd5SidecarDocument(dir.path())).empty()) << text;
    }
}

}  // namespace
}  // namespace zelvarin
