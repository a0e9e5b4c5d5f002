// Writes the seed corpus of every harness into DIRECTORY/<harness>/, one
// file per seed, each named "seed-" + what it holds: small valid inputs made
// by the library's own code and the tests' fixture builders, and near misses
// of them (cut short, one byte changed, a header that lies). Files of other
// names (the regression inputs kept beside the seeds) are left alone.
//
//   fuzz_make_corpus DIRECTORY
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/dispatch.h"
#include "core/files.h"
#include "core/zip_archive.h"
#include "core/interchange.h"
#include "core/json.h"
#include "core/report.h"
#include "core/switches.h"
#include "core/world.h"
#include "fuzz_input_parts.h"
#include "png_bytes.h"
#include "small_world.h"
#include "raster/color_coding.h"
#include "raster/image.h"
#include "support/gd5_fixture.h"
#include "support/odmap_fixture.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"
#include "support/zip_bytes.h"

namespace fs = std::filesystem;
using namespace zelvarin;
using namespace zelvarin::test;

namespace {

// The largest seed this program may write; the corpus is kept in the
// repository.
constexpr std::size_t kMaxSeedBytes = 48 * 1024;

// Set from the command line in main before any seed is written; every seed path is built under it.
fs::path g_root;
// Counts the seeds written by writeSeed, for the summary main prints at the end.
int g_written = 0;

// The harnesses whose inputs begin with a byte of switches; their seeds
// begin with 0, the defaults.
bool takesSwitches(const std::string& harness) {
    // These names must match the directories of the harnesses that take a switches byte first. Any
    // other harness gets its seed bytes unchanged.
    return harness == "odmap" || harness == "odmap_members" || harness == "gd5_dir";
}

// Puts the seed in g_root/<harness>/seed-<name>, creating that directory. The bytes come by value,
// so the switches byte added here never reaches the caller's buffer. The size limit is checked
// after that byte is added, so a switches seed may hold at most 49,151 bytes of its own. Opening
// with trunc replaces a seed of the same name, which makes a second run give the same files.
void writeSeed(const std::string& harness, const std::string& name, Bytes bytes) {
    if (takesSwitches(harness)) bytes.insert(bytes.begin(), 0);
    if (bytes.size() > kMaxSeedBytes) throw std::runtime_error("seed " + name + " is too large");
    const fs::path dir = g_root / harness;
    fs::create_directories(dir);
    std::ofstream out(dir / ("seed-" + name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // ofstream sets its fail state both when the file cannot be opened and when the write falls
    // short, so one test after writing covers both.
    if (!out) throw std::runtime_error("cannot write seed " + name);
    ++g_written;
}

// Text seeds are written byte for byte, with no terminator added.
void writeSeed(const std::string& harness, const std::string& name, const std::string& text) {
    writeSeed(harness, name, Bytes(text.begin(), text.end()));
}

// Drops `drop` bytes from the end, or empties the buffer when it has no more than that. For
// example, 10 bytes with drop 13 gives an empty seed rather than an underflowing size.
Bytes cut(Bytes bytes, std::size_t drop) {
    bytes.resize(bytes.size() > drop ? bytes.size() - drop : 0);
    return bytes;
}

// The offset wraps by the size, so any `at` names a byte: 40 bytes with at 45 changes byte 5. XOR
// with the nonzero 0x5A always alters that byte. An empty buffer comes back unchanged.
Bytes flipped(Bytes bytes, std::size_t at) {
    if (!bytes.empty()) bytes[at % bytes.size()] ^= 0x5A;
    return bytes;
}

// Turns a failed read into an exception, which main reports before exiting with status 1.
Bytes readBytes(const std::string& path) {
    Bytes bytes;
    if (!readFileBytes(path, bytes)) throw std::runtime_error("cannot read " + path);
    return bytes;
}

// --- PNG --------------------------------------------------------------------

void pngSeeds() {
    const std::string h = "png";
    Image rgb;
    rgb.width = 5;
    rgb.height = 3;
    rgb.channels = 3;
    // Four bytes go in for each of the 15 = 5 x 3 pixels. The largest first byte is 14 * 17 = 238,
    // so every value fits in a byte.
    for (int i = 0; i < 15; ++i) rgb.pixels.insert(rgb.pixels.end(), {std::uint8_t(i * 17), std::uint8_t(i), 7, 255});
    const Bytes rgbPng = encodePng(rgb);
    writeSeed(h, "rgb-5x3", rgbPng);
    Image rgba = rgb;
    // Byte 7 is the fourth byte of the second pixel. It changes from 255 to 128, and every other
    // byte stays as in the rgb image.
    rgba.pixels[7] = 128;
    writeSeed(h, "rgba-5x3", encodePng(rgba));
    // 12 grey samples are one byte for each of the 4 x 3 pixels.
    writeSeed(h, "grey-4x3", encodeGreyPng(Bytes{0, 255, 0, 255, 10, 20, 30, 40, 255, 0, 255, 0}, 4, 3));
    const Raster raster = smallRaster();
    // The same small raster appears twice: as an id-map picture and as a coloured provinces
    // picture.
    writeSeed(h, "id-map-6x4", encodePng(idMapImageFromRaster(raster.pixels, raster.width, raster.height)));
    writeSeed(h, "provinces-6x4", encodePng(rgbImageFromRaster(raster.pixels, raster.width, raster.height)));

    struct Shape {
        const char* name;
        PngShape shape;
    };
    // In each shape the first two numbers are the width and height from the name. The third is the
    // bit depth, and the fourth is the PNG colour type (0 grey, 2 RGB, 3 palette, 4 grey with
    // alpha, 6 RGBA). The flag marks the interlaced shapes.
    const Shape shapes[] = {
        {"grey1-9x3", {9, 3, 1, 0, false, 0, 0}},         {"grey2-5x2", {5, 2, 2, 0, false, 0, 0}},
        {"grey4-3x3", {3, 3, 4, 0, false, 0, 0}},         {"grey16-2x2", {2, 2, 16, 0, false, 0, 0}},
        {"rgb16-3x2", {3, 2, 16, 2, false, 0, 0}},        {"grey-alpha8-3x2", {3, 2, 8, 4, false, 0, 0}},
        {"rgba16-2x2", {2, 2, 16, 6, false, 0, 0}},       {"palette8-4x4", {4, 4, 8, 3, false, 6, 3}},
        {"palette2-7x2", {7, 2, 2, 3, false, 4, 0}},      {"interlaced-rgb-9x7", {9, 7, 8, 2, true, 0, 0}},
        {"interlaced-palette-5x5", {5, 5, 8, 3, true, 8, 8}},
    };
    for (const Shape& s : shapes) writeSeed(h, s.name, patternedPng(s.shape));

    // Near misses.
    writeSeed(h, "cut-short", cut(rgbPng, 13));
    // Offset 45 lies past the 8-byte PNG signature and the 25-byte IHDR chunk that PNG puts first.
    // The change therefore lands in the image data, not the header.
    writeSeed(h, "idat-byte-changed", flipped(rgbPng, 45));
    // An empty IEND chunk takes exactly 12 bytes (length, type and CRC). Since IEND ends a PNG
    // file, cutting 12 removes just that chunk.
    writeSeed(h, "no-iend", cut(rgbPng, 12));
    // The compressed data holds one filter byte and three zero bytes, the size of a single 1x1 RGB
    // row. It is paired with headers that declare far larger images.
    const Bytes idat = pngChunk("IDAT", zlibCompress(Bytes(1 + 3, 0)));
    // At 8 bits and colour type 6, this header would need 100000 x 100000 x 4 = 40,000,000,000
    // bytes of pixels against data for one pixel.
    writeSeed(h, "declares-100000x100000",
              pngFile({pngChunk("IHDR", pngHeaderData(100000, 100000, 8, 6)), idat, pngChunk("IEND", {})}));
    // A grey header of 16384 x 16384 would need 268,435,456 bytes of pixels.
    writeSeed(h, "declares-16384x16384-grey",
              pngFile({pngChunk("IHDR", pngHeaderData(16384, 16384, 8, 0)), idat, pngChunk("IEND", {})}));
    writeSeed(h, "zero-width", pngFile({pngChunk("IHDR", pngHeaderData(0, 4, 8, 2)), idat, pngChunk("IEND", {})}));
    Bytes longChunk = pngFile({pngChunk("IHDR", pngHeaderData(1, 1, 8, 2)), idat, pngChunk("IEND", {})});
    // The IDAT length field claims 2 GiB.
    longChunk[33] = 0x7F;
    // Byte 33 is the first byte after the signature (8) and IHDR (25). It is the high byte of the
    // big-endian IDAT length, so the declared length becomes at least 0x7F000000.
    writeSeed(h, "chunk-claims-2gib", longChunk);
    // Colour type 3 with no PLTE chunk. The six zero bytes are two rows, each a filter byte plus
    // two one-byte indices.
    writeSeed(h, "palette-without-plte",
              pngFile({pngChunk("IHDR", pngHeaderData(2, 2, 8, 3)), pngChunk("IDAT", zlibCompress(Bytes(6, 0))),
                       pngChunk("IEND", {})}));
    // The length is given explicitly because the literal holds zero bytes that would otherwise end
    // the string early.
    writeSeed(h, "not-png", std::string("GIF89a\x01\x00\x01\x00", 10));
    writeSeed(h, "empty", Bytes{});
}

// --- Interchange documents ----------------------------------------------------

void worldJsonSeeds() {
    const std::string h = "world_json";
    // The indented dump is kept in `text`, so the cut-short seed below is half of it.
    const World small = smallWorld();
    const std::string text = worldToJson(small).dump(1);
    writeSeed(h, "small-world", text);
    writeSeed(h, "empty-world", worldToJson(World{}).dump(1));
    World withSidecar = small;
    // The sidecar carries both an "od" part and a "gd5" part, so one seed feeds data to both
    // writers.
    withSidecar.sidecar = Json{{"od", {{"files", {{"extra.json", {1, 2, 3}}}}, {"ships", Json::array()}}},
                               {"gd5", {{"meta", {{"version", 5}}}, {"synthetic_ocean", {{"provinces", {9}}}}}}};
    withSidecar.sidecar_blobs["od/flags/AAA.png"] = Bytes(10, 1);
    withSidecar.scripts.push_back(Script{"main.txt", "#OD/MapEngine/2\nif turn >= 5 then\nend\n", true});
    // Touching provinces[0] assumes smallWorld has at least one province.
    withSidecar.provinces[0].center = {1, 1};
    withSidecar.provinces[0].has_center = true;
    withSidecar.provinces[0].neighbors = {2, 3};
    withSidecar.provinces[0].has_neighbors = true;
    writeSeed(h, "world-with-sidecar", worldToJson(withSidecar).dump(1));
    writeSeed(h, "compact", worldToJson(small).dump());

    // Near misses.
    writeSeed(h, "cut-short", text.substr(0, text.size() / 2));
    // A valid document that is not an object. The world_json harness then expects a null World
    // with an error in the Report.
    writeSeed(h, "array", "[]");
    writeSeed(h, "comment", "{\"name\": \"x\"} // note");
    writeSeed(h, "trailing", "{\"name\": \"x\"} {}");
    writeSeed(h, "wrong-kinds",
              R"({"schema":"zelvarin/world/1","name":5,"provinces":[{"id":"one"}],"nations":{},"date":"1936"})");
    writeSeed(h, "element-not-object", R"({"provinces":[1,2],"nations":[[]],"events":["x"]})");
    writeSeed(h, "huge-numbers",
              R"({"raster":{"width":2147483648,"height":-1,"pixels":1e300},"provinces":[{"id":1e30,"population":-9.9e18}],"date":{"year":1e10,"month":99,"turn":1.5}})");
    // 0xC3 starts a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
    writeSeed(h, "bad-utf8", std::string("{\"name\":\"\xC3\x28\"}"));
    // The world_json harness stops its text at a raw zero byte, so an escaped NUL is the way a NUL
    // reaches a string. A lone high surrogate is added beside it.
    writeSeed(h, "escaped-nul", R"({"name":"a\u0000b","nations":[{"key":"\ud800"}]})");
    // 600 levels of bare nesting, followed by 500 levels placed inside a province element.
    writeSeed(h, "nested-600", std::string(600, '[') + std::string(600, ']'));
    writeSeed(h, "nested-extra", "{\"provinces\":[{\"id\":1,\"extra\":" + std::string(500, '[') + std::string(500, ']') + "}]}");
}

// --- Maps ---------------------------------------------------------------------

// The files of a map directory joined the way the GD5 harness cuts them:
// the files past the last one given are absent; an empty text is an empty
// file.
Bytes gd5Input(const std::vector<std::string>& files) {
    // Parts are joined with the separator only between them, so n files give n - 1 separators and
    // a trailing empty text still counts as a part.
    std::string out;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i != 0) out += fuzz::kGd5PartSeparator;
        out += files[i];
    }
    return Bytes(out.begin(), out.end());
}

std::string fileText(const std::string& path) {
    const Bytes bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Writes the World with the library's own writer; false when this build
// has no writer for the format.
bool writeWith(const World& world, const std::string& path, std::int32_t format) {
    // Works on a copy because bridgeScriptsForTarget changes the World in place. Default switches
    // are used, and the Report is dropped.
    ConvertSwitches switches;
    Report report;
    World copy = world;
    bridgeScriptsForTarget(copy, format, true, report);
    return writeWorld(copy, path, format, switches, report);
}

RawZipMember zipMember(const std::string& name, Bytes data, bool deflate) {
    RawZipMember member;
    member.name = name;
    member.data = std::move(data);
    member.deflate = deflate;
    return member;
}

// The archive at `path` with every member dated 1 January 1980, so that
// writing the corpus again gives the same bytes whatever the clock says.
Bytes stableArchive(const std::string& path) {
    Archive archive;
    std::string error;
    if (!readZipArchive(path, archive, error)) throw std::runtime_error(error);
    // The value is twelve hours past the start of that day. Any conversion by a time-zone offset
    // of up to twelve hours therefore keeps the same day.
    for (ZipEntry& entry : archive) entry.mtime = 315532800 + 12 * 3600;
    // Rewrites the archive in place, then returns the file's new bytes.
    if (!writeZipArchive(path, archive, error)) throw std::runtime_error(error);
    return readBytes(path);
}

// An archive as the archive-members harness takes it.
Bytes membersInput(const Archive& archive) {
    std::string out;
    // Each member is its name, a newline, then its raw bytes, with the member separator only
    // between members.
    for (std::size_t i = 0; i < archive.size(); ++i) {
        if (i != 0) out += fuzz::kMemberSeparator;
        out += archive[i].name;
        out += '\n';
        out.append(archive[i].bytes.begin(), archive[i].bytes.end());
    }
    return Bytes(out.begin(), out.end());
}

// The same archive both ways: as the file, and as members.
void writeArchiveSeed(const std::string& name, const Bytes& zip) {
    // The zip bytes always become an odmap seed. The members form is written only when the file
    // reads back as an archive, so seeds the reader refuses stay file-only.
    writeSeed("odmap", name, zip);
    TempDir dir;
    const std::string path = dir.file("seed.odmap");
    Archive archive;
    std::string error;
    if (writeFileBytes(path, zip) && readZipArchive(path, archive, error))
        writeSeed("odmap_members", name, membersInput(archive));
}

void odmapSeeds(const TempDir& temp) {
    const std::string h = "odmap";
    const std::string path = temp.file("small.odmap");
    // The seeds from the library's own writer exist only when this build can write the format.
    if (writeWith(smallWorld(), path, kFormatOdmap)) {
        const Bytes map = stableArchive(path);
        writeArchiveSeed("small-world", map);
        // Drops the last third, which cuts off the end of the archive.
        writeSeed(h, "cut-short", cut(map, map.size() / 3));
        writeSeed(h, "byte-changed", flipped(map, map.size() / 2));
    } else {
        std::fprintf(stderr, "no Open Doctrines writer in this build: %s\n", lastError().c_str());
    }
    // The tests' own archive fixture, and near misses of it.
    {
        OdmapFixture fixture;
        writeArchiveSeed("fixture", stableArchive(fixture.write(temp.file("fixture.odmap"))));
        OdmapFixture rasterOnly;
        rasterOnly.keepOnlyRaster();
        writeArchiveSeed("fixture-raster-only", stableArchive(rasterOnly.write(temp.file("raster-only.odmap"))));
        OdmapFixture kinds;
        // Each file gets a JSON kind the reader does not expect: an array as metadata, a
        // non-object value, non-numeric and zero-padded province keys, and unterminated text for
        // countries.json.
        kinds.json("metadata.json") = Json::array({1});
        kinds.json("provinces.json") = {{"12", "x"}, {"abc", Json::object()}, {"007", Json::object()}};
        kinds.json("resources.json") = {{"7", {{"oil", {{"a", 0}, {"b", 0}}}, {"gold", {{"a", 0}, {"b", 1}}}}}};
        kinds.setText("countries.json", "{");
        writeArchiveSeed("fixture-odd-kinds", stableArchive(kinds.write(temp.file("kinds.odmap"))));
    }

    const Raster raster = smallRaster();
    // The same picture serves as provinces.png and as a blob and flag below.
    const Bytes provinces = encodePng(rgbImageFromRaster(raster.pixels, raster.width, raster.height));
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    std::vector<RawZipMember> members = {
        zipMember("provinces.png", provinces, true),
        zipMember("provinces.json", text(R"({"1":{"name":"A","iso_a3":"AAA"},"2":{"name":"B"}})"), true),
        zipMember("countries.json", text(R"({"1":{"iso_a3":"AAA","name":"Aland","color":"#112233","id":1}})"), true),
    };
    writeArchiveSeed("hand-made", buildZip(members));
    // Near misses of the archive layer.
    std::vector<RawZipMember> liar = members;
    // 0xC0000000 is 3,221,225,472.
    liar[1].uncompressed_size = 0xC0000000u;  // 3 GiB
    // 5 << 30 is 5,368,709,120, above the 4,294,967,295 a 32-bit size field can hold.
    liar[2].uncompressed_size = std::uint64_t{5} << 30;  // 5 GiB, as zip64
    writeSeed(h, "declares-gigabytes", buildZip(liar));
    std::vector<RawZipMember> names = members;
    // Adds a sidecar plus blob names that climb out with "..", name an absolute path after a
    // doubled slash, or sit at the top as relative or absolute escapes.
    names.push_back(zipMember("zelvarin/sidecar.json", text(R"({"data":{},"scripts":[]})"), false));
    names.push_back(zipMember("zelvarin/blobs/../../escape.txt", text("x"), false));
    names.push_back(zipMember("zelvarin/blobs//etc/absolute.txt", text("x"), false));
    names.push_back(zipMember("zelvarin/blobs/gd5/terrain.png", provinces, false));
    names.push_back(zipMember("../outside.json", text("{}"), false));
    names.push_back(zipMember("/absolute.json", text("{}"), false));
    writeArchiveSeed("odd-member-names", buildZip(names));
    std::vector<RawZipMember> broken = members;
    // Only the stored checksum is wrong; the data is unchanged.
    broken[1].crc = 0x12345678u;
    writeSeed(h, "bad-crc", buildZip(broken));
    std::vector<RawZipMember> method = members;
    method[2].method = 12;  // bzip2, which nothing here reads
    writeSeed(h, "unknown-method", buildZip(method));
    // An archive that is only its end record, holding no members.
    writeSeed(h, "empty-archive", zipEndRecord());

    // Members that the reader refuses or skips, as the members harness takes them.
    auto entry = [](const std::string& name, const std::string& content) {
        ZipEntry e;
        e.name = name;
        e.bytes.assign(content.begin(), content.end());
        // A trailing slash marks a directory entry, as with "scripts/" below.
        e.is_dir = !name.empty() && name.back() == '/';
        return e;
    };
    // Built directly from the encoded bytes, with no round trip through a string.
    const ZipEntry png = [&] {
        ZipEntry e;
        e.name = "provinces.png";
        e.bytes = provinces;
        return e;
    }();
    // Country "2" is null, and the flag path refers to the flags/AAA.png member in the companions
    // seed.
    const ZipEntry countries = entry("countries.json", R"({"1":{"iso_a3":"AAA","name":"Aland","id":1,"flag_actual":{"image":"flags/AAA.png"}},"2":null})");
    // The keys "007" and "abc" and a fractional id test how province keys and ids are read.
    const ZipEntry provinceList = entry("provinces.json", R"({"1":{"name":"A","iso_a3":"AAA"},"007":{},"abc":{"id":2.5}})");
    struct MemberSeed {
        const char* name;
        Archive archive;
    };
    // In across-pieces, the tab-number suffixes 65537, 65543 and 131075 are 1, 7 and 3 bytes past
    // one or two 65,536-byte pieces.
    const MemberSeed memberSeeds[] = {
        {"companions", {png, countries, provinceList, entry("relations.json", R"({"AAA":{"BBB":{"atWar":true}}})"),
                        entry("claims.json", R"({"AAA":[1,2.5,"3"],"ZZZ":[4]})"), entry("population.json", R"({"1":5,"7":"x"})"),
                        entry("resources.json", R"({"1":{"oil":{"a":1,"b":2},"industry":{"level":3},"fortification":2}})"),
                        entry("ports.json", R"({"1":{"level":2}})"), entry("armies.json", R"({"1":[{"country_id":1,"count":1500}]})"),
                        entry("ships.json", R"([{"lat":10,"lon":20,"country_id":1}])"),
                        entry("metadata.json", R"({"name":"M","date":"March 1936 AD","author":"a"})"),
                        entry("scripts/", ""), entry("scripts/main.txt", "#OD/MapEngine/2\nif turn >= 5 then\nend\n"),
                        entry("flags/AAA.png", std::string(provinces.begin(), provinces.end())),
                        entry("extra/kept.json", R"({"k":[1,2]})"), entry("extra/kept.bin", "\x01\x02")}},
        {"strict-reads-fail", {png, countries, entry("relations.json", R"({"AAA":{"BBB":true}})")}},
        {"armies-not-objects", {png, countries, provinceList, entry("armies.json", R"({"1":[3]})")}},
        {"ship-text-lat", {png, countries, entry("ships.json", R"([{"lat":"10"}])")}},
        {"country-is-text", {png, entry("countries.json", R"({"1":"x"})")}},
        {"broken-json", {png, entry("countries.json", "{"), entry("provinces.json", "[1,")}},
        {"sidecar", {png, countries, provinceList,
                     entry("zelvarin/sidecar.json", R"({"zelvarin":{"format":"zelvarin-sidecar"},"data":{"od":{"zip_order":[{"name":"provinces.png","dir":false,"mtime":5}]}},"model":{"provinces":[{"id":1,"terrain":"ocean"}]},"nation_keys":{"Aland":"AAA"},"scripts":[{"name":"s.txt","text":"t","entrypoint":true}]})"),
                     entry("zelvarin/blobs/gaps/id_gaps.png", std::string(provinces.begin(), provinces.end())),
                     entry("zelvarin/blobs/../up.txt", "x")}},
        // Members a few bytes long in the input and larger than the reader's
        // 64 KiB pieces once repeated (see fuzz_input_parts.h): at level 9
        // their last output is still inside zlib when their last deflated
        // byte has been read.
        {"across-pieces", {png, countries, provinceList, entry("data.bin\t65543", "abcdefghij"),
                           entry("zeros.bin\t65537", ""), entry("text.json\t131075", "{\"k\":[1,2]}")}},
        {"sidecar-wrong-kinds", {png, countries, entry("zelvarin/sidecar.json", R"({"data":[],"model":{"provinces":{}},"nation_keys":5,"scripts":{}})")}},
    };
    // These seeds go only to the members harness. No archive file is built for them.
    for (const MemberSeed& seed : memberSeeds) writeSeed("odmap_members", seed.name, membersInput(seed.archive));
}

void gd5Seeds(const TempDir& temp) {
    const std::string h = "gd5_dir";
    const std::string dir = temp.file("small_gd5");
    if (writeWith(smallWorld(), dir, kFormatGd5)) {
        // Reads back the files the GD5 writer produced, to be rejoined as parts.
        const std::string mapData = fileText(joinPath(dir, "map_data.json"));
        const std::string meta = fileText(joinPath(dir, "meta.json"));
        const std::string history = fileText(joinPath(dir, "history.json"));
        const std::string idMap = fileText(joinPath(dir, "id_map.png"));
        std::string sidecar;
        const std::string sidecarPath = joinPath(joinPath(dir, "zelvarin_sidecar"), "sidecar.json");
        // Without a sidecar file the fifth part stays empty. small-world then carries an empty
        // file, while without-sidecar leaves the part out.
        if (pathExists(sidecarPath)) sidecar = fileText(sidecarPath);
        writeSeed(h, "small-world", gd5Input({mapData, meta, history, idMap, sidecar}));
        writeSeed(h, "without-sidecar", gd5Input({mapData, meta, history, idMap}));
        writeSeed(h, "meta-cut-short", gd5Input({mapData, meta.substr(0, meta.size() / 2), history, idMap}));
        writeSeed(h, "sidecar-cut-short", gd5Input({mapData, meta, history, idMap, sidecar.substr(0, sidecar.size() / 2)}));
        // Drops 20 bytes: the 12-byte IEND chunk and 8 more before it.
        writeSeed(h, "id-map-cut-short", gd5Input({mapData, meta, history, idMap.substr(0, idMap.size() - 20)}));
        // Every part: the pictures the writer made, GD5's tech tree and two
        // sidecar blobs, one in a folder of its own.
        const std::string terrain = fileText(joinPath(dir, "terrain.png"));
        // The parts keep the order of the part list. The two blob parts are a path line followed
        // by the bytes.
        writeSeed(h, "small-world-all-parts",
                  gd5Input({mapData, meta, history, idMap, sidecar, terrain, fileText(joinPath(dir, "political.png")),
                            fileText(joinPath(dir, "cores.png")), sampleTechTreeJson(), "gd5/terrain.png\n" + terrain,
                            "od/extra/kept.bin\n\x01\x02"}));
    } else {
        std::fprintf(stderr, "no GD5 writer in this build: %s\n", lastError().c_str());
    }
    // The tests' own GD5 directory fixture, plain and with a sidecar document.
    auto fixtureInput = [&](const Gd5Fixture& fixture, const std::string& name) {
        const std::string at = temp.file(name);
        fixture.write(at);
        std::vector<std::string> files;
        for (const char* file : fuzz::kGd5PartFiles) {
            const std::string path = joinPath(at, file);
            files.push_back(pathExists(path) ? fileText(path) : "");
        }
        return gd5Input(files);
    };
    writeSeed(h, "fixture", fixtureInput(Gd5Fixture(), "fixture_gd5"));
    Gd5Fixture withSidecar;
    // Two nation names share one key, a duplicate the reader must handle.
    withSidecar.sidecarDocument()["nation_keys"] = {{"Germany", "GER"}, {"France", "GER"}};
    withSidecar.sidecarDocument()["data"] = {{"gd5", {{"synthetic_ocean", {{"provinces", {3}}, {"nation", "Ocean"}}}}}};
    writeSeed(h, "fixture-sidecar", fixtureInput(withSidecar, "fixture_sidecar_gd5"));

    const Raster raster = smallRaster();
    const Bytes idMapBytes = encodePng(idMapImageFromRaster(raster.pixels, raster.width, raster.height));
    const std::string idMap(idMapBytes.begin(), idMapBytes.end());
    const std::string mapData =
        R"({"p1":{"id":1,"name":"Alpha","terrain":"plains","owner":"Aland","cores":["Aland"],"buildings":["Fort Lvl 4","Factory"],"units":[{"owner":"Aland","health":0.5}]},"p2":{"id":2,"name":"Beta","terrain":"ocean"}})";
    const std::string meta =
        R"({"date":{"year":1936,"month":2,"day":1,"total_turns":5},"nation_data":{"Aland":{"color":[17,34,51],"is_playable":true,"materials":10.5,"at_war_with":["Bland"],"claims":[2],"flag_data":"DEFAULT"},"Bland":{"color":[1,2,3]}},"provinces":{"p2":{"owner":"Bland"}}})";
    // The history part is an empty object and no sidecar part is given.
    writeSeed(h, "hand-made", gd5Input({mapData, meta, "{}", idMap}));
    writeSeed(h, "hand-made-sidecar",
              gd5Input({mapData, meta, "{}", idMap,
                        R"({"zelvarin":{},"data":{"gd5":{"synthetic_ocean":{"provinces":[2],"nation":"Bland"}}},"model":{},"nation_keys":{"Aland":"AAA","Bland":"AAA"},"scripts":[{"name":"s.txt","text":"x"}]})"}));
    // The first three files are present but empty.
    writeSeed(h, "only-id-map", gd5Input({"", "", "", idMap}));
    writeSeed(h, "wrong-kinds",
              gd5Input({R"({"p":{"id":"1","name":3}})", R"({"nation_data":{"A":{"color":"red"}},"date":{"year":"x"}})", "[]", idMap}));
    // Only two parts, so the id map and everything after it are absent.
    writeSeed(h, "no-id-map", gd5Input({mapData, meta}));
}

}  // namespace

// Takes exactly one argument, the corpus root. Any other count prints usage and exits with 2.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    // Any std::exception from a seed builder stops the run with status 1. Seeds written before the
    // failure stay on disk.
    try {
        g_root = argv[1];
        // A scratch directory for the writers' output, released when the try block ends.
        TempDir temp;
        pngSeeds();
        worldJsonSeeds();
        odmapSeeds(temp);
        gd5Seeds(temp);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_make_corpus: %s\n", e.what());
        return 1;
    }
    // Reached only when every builder finished. The count includes every seed rewritten this run.
    std::printf("wrote %d seeds under %s\n", g_written, argv[1]);
    return 0;
}
