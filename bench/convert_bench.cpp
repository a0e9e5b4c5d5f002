// Times whole conversions against their codec floor. It writes a synthetic
// Open Doctrines map (5616 x 2160, about 3,000 land provinces over 40 % of
// the area, unpainted oceans, 60 nations, every JSON member) and the same
// map on a quarter of the pixels, then measures, each in a fresh process:
//
//   zv_convert .odmap -> GD5 and that GD5 map -> .odmap;
//   the codec floor of each direction: the same codec calls the conversion
//   cannot avoid, on pictures of the same size and content (inflating the
//   source archive or reading the id map, decoding the source pictures,
//   encoding the target's pictures, deflating the target archive);
//   the peak memory of each conversion, above what the process held before.
//
// Then it measures what grows with the provinces and members instead of the
// pixels: the full-size map with 200 nations at about 3,000 and at about
// 30,000 land provinces, converted both ways; a document of one object of
// 1,000,000 members through zv_world_from_json; an .odmap carrying
// 20,000 and then 200,000 one-byte members of its own, converted to .odmap;
// the full-size map at about 100,000 land provinces, converted both ways and
// checked through each format with zv_roundtrip_check, each with its peak
// memory; zv_world_to_json of a map keeping 20,000 and 80,000 members; and
// the archive reader against its zlib floor, on one member of 200 MiB and
// on 70,000 small members.
//
//   convert_bench [repeats] [work directory] [rows]
//
// Each figure is the fastest of `repeats` runs (default 3), all on one
// processor. The work
// directory (default: a new one under $TMPDIR) keeps the maps afterwards.
// `rows` picks what to measure, a comma-separated list of "size" (the main
// table), "provinces", "large", "wide", "members", "blobs" and "archive"
// (default: all of them), and "huge" (asked for by name only: the steps of
// "large" at about 150,000 land provinces, which take minutes and some
// gigabytes).
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/report.h"
#include "core/zip_archive.h"
#include "gd5/gd5_layout.h"
#include "odmap/odmap_layout.h"
#include "raster/image.h"
#include "sidecar/sidecar_document.h"
#include "synthetic_map.h"
#include "zelvarin.h"

extern char** environ;

using namespace zelvarin;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "convert_bench: %s\n", what.c_str());
    std::exit(1);
}

// Resident bytes now, and the most this process has held since it started
// (VmHWM: getrusage's figure would carry over the parent's across the spawn).
std::int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}
std::int64_t peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "VmHWM:") == 0) return std::atoll(line.c_str() + 6) * 1024;
    }
    fail("no VmHWM in /proc/self/status");
}


Image decodeOrFail(const Bytes& bytes, const std::string& what) {
    Image image;
    if (!decodePng(bytes, image)) fail("cannot decode " + what);
    return image;
}

Image decodeFileOrFail(const std::string& path) {
    Bytes bytes;
    if (!readFileBytes(path, bytes)) fail("cannot read " + path);
    return decodeOrFail(bytes, path);
}

// A decoded opaque picture as the packed RGB rows the writers encode.
struct RgbRows {
    std::int32_t width = 0;
    std::int32_t height = 0;
    Bytes rgb;
};

RgbRows rowsOf(const Image& image) {
    RgbRows rows{image.width, image.height, Bytes(image.pixels.size() / 4 * 3)};
    for (std::size_t i = 0, j = 0; i < image.pixels.size(); i += 4, j += 3) {
        rows.rgb[j] = image.pixels[i];
        rows.rgb[j + 1] = image.pixels[i + 1];
        rows.rgb[j + 2] = image.pixels[i + 2];
    }
    return rows;
}

Archive readArchiveOrFail(const std::string& path) {
    Archive archive;
    std::string error;
    if (!readZipArchive(path, archive, error)) fail(error);
    return archive;
}

bool isFlagMember(const ZipEntry& entry) {
    const std::string prefix = odmap::kFlagPrefix;
    return !entry.is_dir && entry.name.compare(0, prefix.size(), prefix) == 0;
}

// ---- What runs in the child processes; each prints "seconds peak-bytes". ----

int childConvert(const std::string& input, const std::string& output, int format) {
    const std::int64_t before = residentBytes();
    const Clock::time_point start = Clock::now();
    zv_report* report = nullptr;
    const int rc = zv_convert(input.c_str(), output.c_str(), format, nullptr, &report);
    const double seconds = secondsSince(start);
    if (rc != 0) fail(std::string("zv_convert failed: ") + zv_last_error());
    zv_report_free(report);
    std::printf("%.6f %lld\n", seconds, static_cast<long long>(peakResidentBytes() - before));
    return 0;
}

// Open Doctrines -> GD5: inflate the archive, decode provinces.png and the
// flags, encode GD5's four pictures.
int childFloorToGd5(const std::string& source, const std::string& gd5) {
    namespace f = gd5::files;
    std::vector<RgbRows> targets;
    for (const char* name : {f::kIdMap, f::kPolitical, f::kCores, f::kTerrain}) {
        targets.push_back(rowsOf(decodeFileOrFail((fs::path(gd5) / name).string())));
    }
    const Clock::time_point start = Clock::now();
    std::size_t sink = 0;
    {
        const Archive archive = readArchiveOrFail(source);
        const ZipEntry* provinces = findArchiveEntry(archive, odmap::kProvincesPngMember);
        if (provinces == nullptr) fail("no provinces.png");
        sink += decodeOrFail(provinces->bytes, "provinces.png").pixels.size();
        for (const ZipEntry& entry : archive) {
            if (isFlagMember(entry)) sink += decodeOrFail(entry.bytes, entry.name).pixels.size();
        }
    }
    for (const RgbRows& target : targets) sink += encodeRgbPng(target.rgb, target.width, target.height).size();
    const double seconds = secondsSince(start);
    std::printf("%.6f 0 %zu\n", seconds, sink);
    return 0;
}

// GD5 -> Open Doctrines: read and decode id_map.png, encode the archive's
// pictures (provinces.png, land_sea.png, the gap mask, the flags) and
// deflate the archive the conversion wrote.
int childFloorToOdmap(const std::string& gd5, const std::string& written, const std::string& scratch) {
    Archive archive = readArchiveOrFail(written);
    std::vector<RgbRows> pictures;
    std::vector<Image> flags;
    Bytes mask;
    std::int32_t maskWidth = 0, maskHeight = 0;
    for (const ZipEntry& entry : archive) {
        if (entry.name == odmap::kProvincesPngMember || entry.name == odmap::kLandSeaPngMember) {
            pictures.push_back(rowsOf(decodeOrFail(entry.bytes, entry.name)));
        } else if (isFlagMember(entry)) {
            flags.push_back(decodeOrFail(entry.bytes, entry.name));
        }
    }
    const std::string maskMember = std::string("zelvarin_sidecar/blobs/") + kGapMaskBlob;
    if (const ZipEntry* entry = findArchiveEntry(archive, maskMember)) {
        const Image grey = decodeOrFail(entry->bytes, maskMember);
        maskWidth = grey.width;
        maskHeight = grey.height;
        mask.resize(static_cast<std::size_t>(grey.width) * grey.height);
        for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = grey.pixels[i * 4];
    }
    const Clock::time_point start = Clock::now();
    std::size_t sink = 0;
    {
        Bytes idMap;
        if (!readFileBytes((fs::path(gd5) / gd5::files::kIdMap).string(), idMap)) fail("cannot read id_map.png");
        sink += decodeOrFail(idMap, "id_map.png").pixels.size();
    }
    for (const RgbRows& picture : pictures) sink += encodeRgbPng(picture.rgb, picture.width, picture.height).size();
    for (const Image& flag : flags) sink += encodePng(flag).size();
    if (!mask.empty()) sink += encodeGreyPng(mask, maskWidth, maskHeight).size();
    std::string error;
    if (!writeZipArchive(scratch, archive, error)) fail(error);
    const double seconds = secondsSince(start);
    fs::remove(scratch);
    std::printf("%.6f 0 %zu\n", seconds, sink);
    return 0;
}

// The round-trip check of `input` through `format`; fails unless the map
// comes back whole.
int childRoundtrip(const std::string& input, int format) {
    const std::int64_t before = residentBytes();
    const Clock::time_point start = Clock::now();
    zv_report* report = nullptr;
    const int rc = zv_roundtrip_check(input.c_str(), format, nullptr, &report);
    const double seconds = secondsSince(start);
    if (rc != 1) {
        std::string diagnostics;
        for (int i = 0; i < zv_report_count(report); ++i) {
            diagnostics += std::string("\n  ") + zv_report_code(report, i) + ": " + zv_report_message(report, i);
        }
        fail("zv_roundtrip_check gave " + std::to_string(rc) + ": " + zv_last_error() + diagnostics);
    }
    zv_report_free(report);
    std::printf("%.6f %lld\n", seconds, static_cast<long long>(peakResidentBytes() - before));
    return 0;
}

// zv_world_to_json of a World read from `input`; the load is not timed.
int childWorldToJson(const std::string& input) {
    zv_world* world = zv_load(input.c_str(), ZV_FORMAT_UNKNOWN, nullptr, nullptr);
    if (world == nullptr) fail(std::string("zv_load failed: ") + zv_last_error());
    const Clock::time_point start = Clock::now();
    char* text = zv_world_to_json(world);
    const double seconds = secondsSince(start);
    if (text == nullptr) fail(std::string("zv_world_to_json failed: ") + zv_last_error());
    zv_string_free(text);
    zv_world_free(world);
    std::printf("%.6f 0\n", seconds);
    return 0;
}

// One object of `members` members, read as an interchange document.
int childWideDocument(std::size_t members) {
    std::string text = "{";
    for (std::size_t i = 0; i < members; ++i) {
        text += (i == 0 ? "\"m" : ",\"m") + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += "}";
    const Clock::time_point start = Clock::now();
    zv_world* world = zv_world_from_json(text.c_str(), nullptr);
    const double seconds = secondsSince(start);
    if (world == nullptr) fail(std::string("zv_world_from_json failed: ") + zv_last_error());
    zv_world_free(world);
    std::printf("%.6f 0\n", seconds);
    return 0;
}

// readZipArchive of `path`, every member inflated into the Archive.
int childArchiveRead(const std::string& path) {
    const Clock::time_point start = Clock::now();
    const Archive archive = readArchiveOrFail(path);
    const double seconds = secondsSince(start);
    std::size_t sink = 0;
    for (const ZipEntry& entry : archive) sink += entry.bytes.size();
    std::printf("%.6f 0 %zu\n", seconds, sink);
    return 0;
}

std::uint64_t le(const std::uint8_t* at, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

// The floor of reading `path`: the file read whole, its central directory
// walked trusting every field (no zip64, no checks), and each member
// inflated by zlib into a buffer of its size, allocated and never zeroed.
int childArchiveFloor(const std::string& path) {
    const Clock::time_point start = Clock::now();
    Bytes file;
    if (!readFileBytes(path, file) || file.size() < 22) fail("cannot read " + path);
    const std::uint8_t* end = file.data() + file.size() - 22;
    const std::size_t count = static_cast<std::size_t>(le(end + 10, 2) == 0xFFFF ? 0 : le(end + 10, 2));
    std::size_t at = static_cast<std::size_t>(le(end + 16, 4));
    std::vector<std::unique_ptr<std::uint8_t[]>> members;
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) fail("inflateInit2");
    std::size_t sink = 0;
    for (std::size_t i = 0; i < count || (count == 0 && le(file.data() + at, 4) == 0x02014b50); ++i) {
        const std::uint8_t* central = file.data() + at;
        const std::size_t size = static_cast<std::size_t>(le(central + 24, 4));
        const std::size_t compressed = static_cast<std::size_t>(le(central + 20, 4));
        const std::size_t local = static_cast<std::size_t>(le(central + 42, 4));
        at += 46 + le(central + 28, 2) + le(central + 30, 2) + le(central + 32, 2);
        const std::uint8_t* header = file.data() + local;
        const std::uint8_t* data = header + 30 + le(header + 26, 2) + le(header + 28, 2);
        std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[size + 1]);
        if (le(central + 10, 2) == 8) {
            inflateReset(&stream);
            stream.next_in = const_cast<Bytef*>(data);
            stream.avail_in = static_cast<uInt>(compressed);
            stream.next_out = out.get();
            stream.avail_out = static_cast<uInt>(size);
            if (inflate(&stream, Z_FINISH) != Z_STREAM_END) fail("inflate");
        } else {
            std::memcpy(out.get(), data, size);
        }
        sink += size;
        members.push_back(std::move(out));
    }
    inflateEnd(&stream);
    const double seconds = secondsSince(start);
    std::printf("%.6f 0 %zu\n", seconds, sink);
    return 0;
}

// ---- The parent. ----

struct Run {
    double seconds = 0;
    double peakBytes = 0;
};

// Runs this program again with `args` and reads its "seconds peak" line.
Run runChild(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"/proc/self/exe", "--child"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ) != 0) fail("spawn");
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("a measurement failed: " + args.front());
    Run run;
    if (std::sscanf(out.c_str(), "%lf %lf", &run.seconds, &run.peakBytes) != 2) fail("unreadable: " + out);
    return run;
}

void keepFastest(Run& best, const Run& run, bool first) {
    if (first || run.seconds < best.seconds) best.seconds = run.seconds;
    if (first || run.peakBytes < best.peakBytes) best.peakBytes = run.peakBytes;
}

struct SizeResult {
    std::string label;
    double pixels = 0;
    Run toGd5, toOdmap, floorToGd5, floorToOdmap;
};

SizeResult measure(double scale, const std::string& name, const fs::path& work, int repeats) {
    const bench::SyntheticRaster raster = bench::makeSyntheticRaster(scale);
    const World world = bench::makeSyntheticOdWorld(raster, 60);
    const std::string source = (work / (name + ".odmap")).string();
    const std::string gd5 = (work / (name + "_gd5")).string();
    const std::string back = (work / (name + "_back.odmap")).string();
    const std::string scratch = (work / (name + "_floor.odmap")).string();
    if (!bench::writeSyntheticOdmap(source, world)) fail("cannot write " + source + ": " + lastError());
    std::size_t unpainted = static_cast<std::size_t>(std::count(raster.open.begin(), raster.open.end(), 0u));

    SizeResult r;
    r.pixels = static_cast<double>(raster.open.size());
    char label[200];
    std::snprintf(label, sizeof label, "%d x %d (%.2f Mpx), %zu land provinces, %zu nations, %.0f %% unpainted",
                  raster.width, raster.height, r.pixels / 1e6, raster.land.size(), world.nations.size(),
                  100.0 * static_cast<double>(unpainted) / r.pixels);
    r.label = label;
    std::fprintf(stderr, "measuring %s ...\n", label);
    // Each round measures a conversion and then its floor on its output, so
    // that a change in the machine's speed touches both alike.
    for (int i = 0; i < repeats; ++i) {
        keepFastest(r.toGd5, runChild({"convert", source, gd5, "2"}), i == 0);
        keepFastest(r.floorToGd5, runChild({"floor-gd5", source, gd5}), i == 0);
        keepFastest(r.toOdmap, runChild({"convert", gd5, back, "1"}), i == 0);
        keepFastest(r.floorToOdmap, runChild({"floor-odmap", gd5, back, scratch}), i == 0);
    }
    return r;
}

// The full-size map with 200 nations and about `provinces` land provinces.
// The cell of the jittered grid that gives about 100,000 land provinces
// on the full-size map.
constexpr int kLargeCellPixels = 7;

struct ScaleResult {
    std::size_t provinces = 0;
    Run toGd5, toOdmap;
};

ScaleResult measureProvinces(int cellPixels, const std::string& name, const fs::path& work, int repeats) {
    const bench::SyntheticRaster raster = bench::makeSyntheticRaster(1.0, cellPixels);
    const World world = bench::makeSyntheticOdWorld(raster, 200);
    const std::string source = (work / (name + ".odmap")).string();
    const std::string gd5 = (work / (name + "_gd5")).string();
    const std::string back = (work / (name + "_back.odmap")).string();
    if (!bench::writeSyntheticOdmap(source, world)) fail("cannot write " + source + ": " + lastError());
    ScaleResult r;
    r.provinces = raster.land.size();
    std::fprintf(stderr, "measuring %zu land provinces, 200 nations ...\n", r.provinces);
    for (int i = 0; i < repeats; ++i) {
        keepFastest(r.toGd5, runChild({"convert", source, gd5, "2"}), i == 0);
        keepFastest(r.toOdmap, runChild({"convert", gd5, back, "1"}), i == 0);
    }
    return r;
}

// A small map whose archive carries `members` one-byte members of its own.
std::string writeManyMembersMap(std::size_t members, const fs::path& work) {
    const std::string source = (work / ("members_" + std::to_string(members) + ".odmap")).string();
    {
        const bench::SyntheticRaster raster = bench::makeSyntheticRaster(0.05);
        if (!bench::writeSyntheticOdmap(source, bench::makeSyntheticOdWorld(raster, 4))) fail(lastError());
        Archive archive = readArchiveOrFail(source);
        for (std::size_t i = 0; i < members; ++i) {
            ZipEntry entry;
            entry.name = "extra/m" + std::to_string(i) + ".bin";
            entry.bytes = {static_cast<std::uint8_t>(i)};
            archive.push_back(std::move(entry));
        }
        std::string error;
        if (!writeZipArchive(source, archive, error)) fail(error);
    }
    return source;
}

// That map converted to .odmap (read, kept in the sidecar, written back).
Run measureManyMembers(std::size_t members, const fs::path& work, int repeats) {
    const std::string source = writeManyMembersMap(members, work);
    const std::string back = (work / ("members_" + std::to_string(members) + "_back.odmap")).string();
    std::fprintf(stderr, "measuring an archive of %zu extra members ...\n", members);
    Run best;
    for (int i = 0; i < repeats; ++i) keepFastest(best, runChild({"convert", source, back, "1"}), i == 0);
    return best;
}

// The full-size map with 200 nations and about 100,000 land provinces:
// both conversions and the round-trip check through each format, each with
// its peak memory.
struct LargeResult {
    std::size_t provinces = 0;
    Run toGd5, toOdmap, viaGd5, viaOdmap;
    // The .odmap written back from GD5: what it takes on disk, and what
    // its members hold once inflated (read back once).
    std::uint64_t backOnDisk = 0, backInflated = 0;
};

LargeResult measureLarge(const fs::path& work, int repeats, double scale = 1.0, int cellPixels = kLargeCellPixels,
                         const std::string& name = "large") {
    const bench::SyntheticRaster raster = bench::makeSyntheticRaster(scale, cellPixels);
    const std::string source = (work / (name + ".odmap")).string();
    const std::string gd5 = (work / (name + "_gd5")).string();
    const std::string back = (work / (name + "_back.odmap")).string();
    LargeResult r;
    {
        const World world = bench::makeSyntheticOdWorld(raster, 200);
        if (!bench::writeSyntheticOdmap(source, world)) fail("cannot write " + source + ": " + lastError());
        r.provinces = raster.land.size();
    }
    std::fprintf(stderr, "measuring %zu land provinces, 200 nations, with round trips ...\n", r.provinces);
    for (int i = 0; i < repeats; ++i) {
        keepFastest(r.toGd5, runChild({"convert", source, gd5, "2"}), i == 0);
        keepFastest(r.toOdmap, runChild({"convert", gd5, back, "1"}), i == 0);
        keepFastest(r.viaGd5, runChild({"roundtrip", source, "2"}), i == 0);
        keepFastest(r.viaOdmap, runChild({"roundtrip", gd5, "1"}), i == 0);
    }
    r.backOnDisk = fs::file_size(back);
    for (const ZipEntry& entry : readArchiveOrFail(back)) r.backInflated += entry.bytes.size();
    return r;
}

// Text like a map's JSON members: province records with varied numbers.
void appendJsonLike(Bytes& out, std::size_t size, std::uint32_t seed) {
    std::uint32_t state = seed | 1u;
    char record[200];
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        const unsigned id = state >> 12;
        state = state * 1103515245u + 12345u;
        const int n = std::snprintf(record, sizeof record,
                                    "{\"id\":%u,\"name\":\"Province %u\",\"iso_a3\":\"N%02u\",\"population\":%u,"
                                    "\"industry\":{\"level\":%u,\"income\":%u.%02u}},",
                                    id, id, (state >> 8) % 200, state >> 10, (state >> 4) % 9, (state >> 16) % 1000,
                                    state % 100);
        out.insert(out.end(), record, record + std::min<std::size_t>(static_cast<std::size_t>(n), size - out.size()));
    }
}

// An archive of one member of 200 MiB, and one of 70,000 small members.
std::string writeArchiveOfOneLargeMember(const fs::path& work) {
    const std::string path = (work / "archive_one_member.zip").string();
    if (fs::exists(path)) return path;
    Archive archive(1);
    archive[0].name = "sidecar.json";
    archive[0].bytes.reserve(std::size_t{200} << 20);
    appendJsonLike(archive[0].bytes, std::size_t{200} << 20, 7);
    std::string error;
    if (!writeZipArchive(path, archive, error)) fail(error);
    return path;
}

std::string writeArchiveOfSmallMembers(const fs::path& work, std::size_t members) {
    const std::string path = (work / ("archive_" + std::to_string(members) + "_members.zip")).string();
    if (fs::exists(path)) return path;
    Archive archive(members);
    for (std::size_t i = 0; i < members; ++i) {
        archive[i].name = "members/m" + std::to_string(i) + ".json";
        appendJsonLike(archive[i].bytes, 60 + i % 200, static_cast<std::uint32_t>(i));
    }
    std::string error;
    if (!writeZipArchive(path, archive, error)) fail(error);
    return path;
}

int child(int argc, char** argv) {
    const std::string mode = argv[2];
    if (mode == "wide-document" && argc == 4) return childWideDocument(std::stoul(argv[3]));
    if (mode == "convert" && argc == 6) return childConvert(argv[3], argv[4], std::atoi(argv[5]));
    if (mode == "floor-gd5" && argc == 5) return childFloorToGd5(argv[3], argv[4]);
    if (mode == "roundtrip" && argc == 5) return childRoundtrip(argv[3], std::atoi(argv[4]));
    if (mode == "world-to-json" && argc == 4) return childWorldToJson(argv[3]);
    if (mode == "floor-odmap" && argc == 6) return childFloorToOdmap(argv[3], argv[4], argv[5]);
    if (mode == "archive-read" && argc == 4) return childArchiveRead(argv[3]);
    if (mode == "archive-floor" && argc == 4) return childArchiveFloor(argv[3]);
    fail("bad child arguments");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return child(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // The processors of a virtual machine can differ in speed by a third:
    // every measurement runs on the one this run started on (the children
    // inherit the setting).
    const int cpu = sched_getcpu();
    if (cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
    }
    fs::path work;
    if (argc > 2) {
        work = argv[2];
        fs::create_directories(work);
    } else {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/convert_bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a work directory");
        work = pattern;
    }

    const std::string rows = argc > 3 ? argv[3] : "size,provinces,large,wide,members,blobs,archive";
    auto wanted = [&](const std::string& row) { return ("," + rows + ",").find("," + row + ",") != std::string::npos; };
    std::printf("convert bench, fastest of %d runs, each in a fresh process on processor %d\n", repeats, cpu);
    bool met = true;
    if (wanted("size")) {
        const SizeResult full = measure(1.0, "full", work, repeats);
        const SizeResult quarter = measure(0.5, "quarter", work, repeats);

        std::printf("  full map:    %s\n", full.label.c_str());
        std::printf("  quarter map: %s\n\n", quarter.label.c_str());
        std::printf("%-22s %9s %9s %7s %12s %11s %13s\n", "direction", "time s", "floor s", "ratio", "peak B/px",
                    "quarter s", "full/quarter");
        auto row = [&](const char* name, const Run& run, const Run& floor, const Run& small, const Run& smallFloor) {
            const double ratio = run.seconds / floor.seconds;
            const double perPixel = run.peakBytes / full.pixels;
            const double growth = run.seconds / small.seconds;
            std::printf("%-22s %9.2f %9.2f %7.2f %12.1f %11.2f %13.2f\n", name, run.seconds, floor.seconds, ratio,
                        perPixel, small.seconds, growth);
            std::printf("%-22s %9.2f %9.2f %7.2f %12.1f\n", "  (quarter map)", small.seconds, smallFloor.seconds,
                        small.seconds / smallFloor.seconds, small.peakBytes / quarter.pixels);
            met = met && ratio <= 1.25 && perPixel <= 24.0 && growth <= 4.4;
        };
        row(".odmap -> GD5", full.toGd5, full.floorToGd5, quarter.toGd5, quarter.floorToGd5);
        row("GD5 -> .odmap", full.toOdmap, full.floorToOdmap, quarter.toOdmap, quarter.floorToOdmap);
        std::printf("\ntargets: ratio <= 1.25, peak <= 24 B/px, full/quarter <= 4.4: %s\n", met ? "met" : "MISSED");
    }

    if (wanted("provinces")) {
        const ScaleResult few = measureProvinces(40, "provinces_few", work, repeats);
        const ScaleResult many = measureProvinces(12, "provinces_many", work, repeats);
        std::printf("\nprovince scale: the full map, 200 nations, %zu and %zu land provinces\n", few.provinces,
                    many.provinces);
        std::printf("%-22s %9s %9s %9s %7s\n", "direction", "few s", "many s", "many/few", "target");
        const double growthToGd5 = many.toGd5.seconds / few.toGd5.seconds;
        const double growthToOdmap = many.toOdmap.seconds / few.toOdmap.seconds;
        std::printf("%-22s %9.2f %9.2f %9.2f %7.2f\n", ".odmap -> GD5", few.toGd5.seconds, many.toGd5.seconds,
                    growthToGd5, 1.5);
        std::printf("%-22s %9.2f %9.2f %9.2f %7.2f\n", "GD5 -> .odmap", few.toOdmap.seconds, many.toOdmap.seconds,
                    growthToOdmap, 2.0);
        met = met && growthToGd5 <= 1.5 && growthToOdmap <= 2.0;
    }

    // "huge": about 150,000 land provinces, on 6908 x 2656 pixels (the
    // full map's cells on 1.23 times its sides), the same steps as "large".
    for (const char* size : {"large", "huge"}) {
        if (!wanted(size)) continue;
        const bool huge = std::strcmp(size, "huge") == 0;
        const LargeResult large =
            huge ? measureLarge(work, repeats, 1.23, 6, "huge") : measureLarge(work, repeats);
        std::printf("\n%s map: %s, 200 nations, %zu land provinces (each must come back whole)\n", size,
                    huge ? "6908 x 2656 pixels" : "the full map", large.provinces);
        std::printf("%-34s %9s %9s\n", "step", "time s", "peak MB");
        auto line = [](const char* name, const Run& run) {
            std::printf("%-34s %9.2f %9.0f\n", name, run.seconds, run.peakBytes / 1e6);
        };
        line(".odmap -> GD5", large.toGd5);
        line("GD5 -> .odmap", large.toOdmap);
        line("round trip .odmap via GD5", large.viaGd5);
        line("round trip GD5 via .odmap", large.viaOdmap);
        std::printf("the .odmap written from GD5: %.1f MB on disk, %.1f MB inflated (%.1f times)\n",
                    large.backOnDisk / 1e6, large.backInflated / 1e6,
                    static_cast<double>(large.backInflated) / static_cast<double>(large.backOnDisk));
    }

    if (wanted("wide")) {
        Run wide;
        for (int i = 0; i < repeats; ++i) keepFastest(wide, runChild({"wide-document", "1000000"}), i == 0);
        std::printf("\none object of 1,000,000 members through zv_world_from_json: %.2f s (target: under 5 s)\n",
                    wide.seconds);
        met = met && wide.seconds < 5.0;
    }
    if (wanted("members")) {
        const Run fewMembers = measureManyMembers(20000, work, repeats);
        const Run manyMembers = measureManyMembers(200000, work, repeats);
        std::printf(".odmap -> .odmap with 20,000 / 200,000 members of its own: %.2f / %.2f s (x %.1f, target: "
                    "at most x 15)\n",
                    fewMembers.seconds, manyMembers.seconds, manyMembers.seconds / fewMembers.seconds);
        met = met && manyMembers.seconds <= 15.0 * fewMembers.seconds;
    }
    if (wanted("blobs")) {
        Run few, many;
        for (int i = 0; i < repeats; ++i) {
            keepFastest(few, runChild({"world-to-json", writeManyMembersMap(20000, work)}), i == 0);
            keepFastest(many, runChild({"world-to-json", writeManyMembersMap(80000, work)}), i == 0);
        }
        std::printf("zv_world_to_json of a map with 20,000 / 80,000 kept members: %.2f / %.2f s (x %.1f, target: "
                    "at most x 5)\n",
                    few.seconds, many.seconds, many.seconds / few.seconds);
        met = met && many.seconds <= 5.0 * few.seconds;
    }
    if (wanted("archive")) {
        constexpr std::size_t kSmallMembers = 70000;
        std::fprintf(stderr, "writing the archives of the reader's rows ...\n");
        const std::string one = writeArchiveOfOneLargeMember(work);
        const std::string many = writeArchiveOfSmallMembers(work, kSmallMembers);
        Run oneRead, oneFloor, manyRead, manyFloor;
        std::fprintf(stderr, "measuring the archive reader ...\n");
        for (int i = 0; i < repeats; ++i) {
            keepFastest(oneRead, runChild({"archive-read", one}), i == 0);
            keepFastest(oneFloor, runChild({"archive-floor", one}), i == 0);
            keepFastest(manyRead, runChild({"archive-read", many}), i == 0);
            keepFastest(manyFloor, runChild({"archive-floor", many}), i == 0);
        }
        const double oneRatio = oneRead.seconds / oneFloor.seconds;
        const double manyRatio = manyRead.seconds / manyFloor.seconds;
        std::printf("\narchive reader against zlib (the file read whole, each member inflated into one buffer)\n");
        std::printf("%-30s %9s %9s %7s %7s\n", "archive", "read s", "floor s", "ratio", "target");
        std::printf("%-30s %9.3f %9.3f %7.2f %7.2f\n", "one member of 200 MiB", oneRead.seconds, oneFloor.seconds,
                    oneRatio, 1.2);
        std::printf("%-30s %9.3f %9.3f %7.2f %7.2f   (%.2f / %.2f us a member)\n", "70,000 small members",
                    manyRead.seconds, manyFloor.seconds, manyRatio, 3.0, 1e6 * manyRead.seconds / kSmallMembers,
                    1e6 * manyFloor.seconds / kSmallMembers);
        met = met && oneRatio <= 1.2 && manyRatio <= 3.0;
    }
    std::printf("targets of the rows measured: %s\n", met ? "met" : "MISSED");
    std::printf("work directory: %s\n", work.c_str());
    return 0;
}
