#include "fuzz_support.h"

#include <minizip/unzip.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "api/handles.h"
#include "core/report.h"
#include "core/zip_archive.h"

namespace fs = std::filesystem;

namespace zelvarin::fuzz {

namespace {

// What a GD5 writer may put in its directory, and what its sidecar folder holds.
constexpr std::string_view kGd5Files[] = {"id_map.png",    "political.png", "cores.png",  "terrain.png",
                                          "map_data.json", "meta.json",     "history.json", "zelvarin_sidecar"};
constexpr std::string_view kSidecarFiles[] = {"sidecar.json", "blobs"};

template <std::size_t N>
bool listed(const std::string_view (&names)[N], const std::string& name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

void removeSandbox() {
    std::error_code ec;
    fs::remove_all(sandbox(), ec);
}

void emptyDirectory(const fs::path& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    if (ec) fuzzFail("cannot create " + dir.string() + ": " + ec.message());
}

bool matchesInput(const std::string& name, std::initializer_list<std::string_view> inputs) {
    return std::find(inputs.begin(), inputs.end(), name) != inputs.end();
}

// A written archive must not hold a member that would lead a tool unpacking
// it outside its folder. Only the names are read: the reload that follows
// reads the members themselves.
void expectContainedMemberNames(const std::string& path) {
    unzFile zip = unzOpen64(path.c_str());
    if (zip == nullptr) fuzzFail("the written archive does not open: " + path);
    std::string name;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        name.assign(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr,
                                    0) != UNZ_OK)
            break;
        const std::string wrapped = "/" + name + "/";
        if (name.empty() || name.front() == '/' || wrapped.find("/../") != std::string::npos) {
            unzClose(zip);
            fuzzFail("the written archive holds the member \"" + name + "\"");
        }
    }
    unzClose(zip);
}

// Two independent 64-bit hashes of a World's whole content, so that two
// different Worlds share a key with a chance of about 2^-128.
struct WorldKey {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    bool operator==(const WorldKey& other) const { return first == other.first && second == other.second; }
    bool empty() const { return first == 0 && second == 0; }
};

// The keys of the Worlds saved so far, in one open-addressed table that is
// allocated once and doubles rarely. Remembering a World must not allocate:
// libFuzzer runs every input that leaves more allocations than it freed a
// second time and then through a leak check of the whole heap.
class SavedWorlds {
public:
    // True when `key` was not there yet.
    bool insert(WorldKey key) {
        if (key.empty()) key.second = 1;
        if (2 * (count_ + 1) > slots_.size()) grow();
        if (!place(slots_, key)) return false;
        ++count_;
        return true;
    }

private:
    static bool place(std::vector<WorldKey>& slots, const WorldKey& key) {
        const std::size_t mask = slots.size() - 1;
        for (std::size_t at = key.first & mask;; at = (at + 1) & mask) {
            if (slots[at] == key) return false;
            if (slots[at].empty()) {
                slots[at] = key;
                return true;
            }
        }
    }
    void grow() {
        std::vector<WorldKey> larger(slots_.empty() ? std::size_t{1} << 16 : 2 * slots_.size());
        for (const WorldKey& key : slots_)
            if (!key.empty()) place(larger, key);
        slots_.swap(larger);
    }

    std::vector<WorldKey> slots_;
    std::size_t count_ = 0;
};

// The interchange document holds everything of a World that its writers
// read except the bytes of the raster, the flag pictures and the sidecar
// blobs, of which it gives only a digest or the sizes; the key covers those
// bytes too.
WorldKey worldKey(const World& world, const std::string& document, const ConvertOptions& options) {
    std::string content = document;
    // The same World takes another way through the writers under other switches.
    for (const int on : {options.sidecar, options.derive_geometry, options.translate_scripts, options.strict,
                         options.redraw_terrain, options.synthesize_ocean})
        content += on != 0 ? '1' : '0';
    const auto append = [&content](const void* data, std::size_t size) {
        const std::string size_text = "\n" + std::to_string(size) + "\n";
        content.append(size_text);
        content.append(static_cast<const char*>(data), size);
    };
    append(world.raster.pixels.data(), world.raster.pixels.size() * sizeof(std::uint32_t));
    for (const Nation& nation : world.nations) append(nation.flag_bytes.data(), nation.flag_bytes.size());
    for (const auto& [name, bytes] : world.sidecar_blobs) {
        append(name.data(), name.size());
        append(bytes.data(), bytes.size());
    }
    std::uint64_t fnv = 14695981039346656037ull;
    for (const char c : content) fnv = (fnv ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return {std::hash<std::string>{}(content), fnv};
}

// True the first time this process sees a World with this content. Many
// inputs load into a World already met (the reader passes over or
// normalises what the mutation changed: white space, an unknown key, a
// damaged member it leaves out), and the writers see nothing but the World:
// the same World takes the same way through them and through the reloads of
// what they wrote, so it is saved only once. A World without a document
// (one the interchange could not print) is always saved.
bool firstSaveOf(const World& world, const std::string& document, const ConvertOptions& options) {
    if (document.empty()) return true;
    static SavedWorlds* const saved = new SavedWorlds;
    return saved->insert(worldKey(world, document, options));
}

// What a call's Report says, for the checks of a round trip.
struct ReportSummary {
    bool warned = false;     // a warning or an error: a loss the call names
    std::vector<std::string> warnings;  // their codes, in the order met
    bool oceans = false;     // the GD5 writer invented sea provinces (and their nation)
    bool translated = false; // scripts and events were translated into each other
};

ReportSummary summarise(const zv_report* report) {
    ReportSummary summary;
    for (int i = 0; i < zv_report_count(report); ++i) {
        const std::string code = zv_report_code(report, i);
        if (zv_report_severity(report, i) >= ZV_SEVERITY_WARNING) {
            summary.warned = true;
            if (std::find(summary.warnings.begin(), summary.warnings.end(), code) == summary.warnings.end())
                summary.warnings.push_back(code);
        }
        if (code == "gd5.ocean") summary.oceans = true;
        if (code == "script.translated") summary.translated = true;
    }
    return summary;
}

void merge(ReportSummary& into, const ReportSummary& from) {
    into.warned = into.warned || from.warned;
    for (const std::string& code : from.warnings)
        if (std::find(into.warnings.begin(), into.warnings.end(), code) == into.warnings.end())
            into.warnings.push_back(code);
    into.oceans = into.oceans || from.oceans;
    into.translated = into.translated || from.translated;
}

// Saves `world` to `path`; true when the save reported it written. The
// outcome and the Report are checked; `summary` gets what the Report says.
bool saveChecked(const zv_world* world, const std::string& path, int format, const ConvertOptions& options,
                 ReportSummary& summary) {
    const std::string call = "zv_save(" + path + ", " + std::to_string(format) + ")";
    clearLastError();
    zv_report* report = nullptr;
    const int result = zv_save(world, path.c_str(), format, &options, &report);
    checkReport(report, call);
    merge(summary, summarise(report));
    zv_report_free(report);
    if (result != 0 && result != 1) fuzzFail(call + " returned " + std::to_string(result));
    if (result == 1) {
        expectLastError(call);
        return false;
    }
    if (format == ZV_FORMAT_ODMAP) expectContainedMemberNames(path);
    return true;
}

}  // namespace

void fuzzFail(const std::string& what) {
    std::fprintf(stderr, "\n*** zelvarin fuzz check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

const std::string& sandbox() {
    // Never destroyed: the exit handler that removes the directory runs
    // after the destructors of function-local statics.
    static const std::string* const path = [] {
        std::error_code ec;
        // Every input is written, read and removed several times over: in
        // memory (/dev/shm) unless TMPDIR names a place.
        fs::path base = std::getenv("TMPDIR") == nullptr && fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm")
                                                                                             : fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / "zelvarin-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) fuzzFail("mkdtemp failed under " + base.string());
        auto* created = new std::string(pattern);
        std::atexit(removeSandbox);
        return created;
    }();
    return *path;
}

std::string inputPath(const std::string& name) { return sandbox() + "/in/" + name; }
std::string outputOdmap() { return sandbox() + "/out/map.odmap"; }
std::string outputGd5() { return sandbox() + "/out/map_gd5"; }

void resetSandbox() {
    emptyDirectory(sandbox() + "/in");
    emptyDirectory(sandbox() + "/out");
}

void checkSandbox(std::initializer_list<std::string_view> inputs) {
    // One walk over everything below the sandbox, each entry's kind taken
    // from the directory listing: no link anywhere, and at each level only
    // the names allowed there.
    const fs::path root = sandbox();
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const fs::path& path = entry.path();
        if (entry.is_symlink(ec)) fuzzFail("a symbolic link appeared in the sandbox: " + path.string());
        const std::string name = path.filename().string();
        const fs::path parent = path.parent_path();
        switch (it.depth()) {
            case 0:
                if (name != "in" && name != "out") fuzzFail("written outside the destination: " + path.string());
                break;
            case 1:
                if (parent.filename() == "in") {
                    if (!matchesInput(name, inputs)) fuzzFail("written beside the input: " + path.string());
                } else if (!(name == "map.odmap" && entry.is_regular_file(ec)) &&
                           !(name == "map_gd5" && entry.is_directory(ec))) {
                    fuzzFail("written outside the destination: " + path.string());
                }
                break;
            case 2:
                if (parent.filename() == "map_gd5" && parent.parent_path().filename() == "out" &&
                    !listed(kGd5Files, name))
                    fuzzFail("the GD5 writer left a file it does not write: " + path.string());
                break;
            case 3:
                if (parent.filename() == "zelvarin_sidecar" && parent.parent_path().filename() == "map_gd5" &&
                    parent.parent_path().parent_path().filename() == "out" && !listed(kSidecarFiles, name))
                    fuzzFail("a sidecar file escaped its folder: " + path.string());
                break;
            default:
                break;
        }
    }
}

namespace {

void putLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t crc32Of(const Bytes& bytes) {
    static const std::uint32_t* const table = [] {
        auto* t = new std::uint32_t[256];
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace

std::string zip64ArchiveBytes(const Archive& archive) {
    constexpr std::uint32_t kAll = 0xFFFFFFFFu;
    constexpr std::uint16_t kDosDate1980 = 0x0021;  // 1 January 1980
    std::string out;
    std::string central;
    for (const ZipEntry& entry : archive) {
        const Bytes none;
        const Bytes& data = entry.is_dir ? none : entry.bytes;
        const std::uint32_t crc = crc32Of(data);
        const std::uint64_t offset = out.size();
        // Local header: both sizes at their 32-bit maximum, the true ones in
        // its Zip64 field.
        putLe(out, 0x04034b50, 4);
        putLe(out, 45, 2);
        putLe(out, 0, 2);  // flags
        putLe(out, 0, 2);  // stored
        putLe(out, 0, 2);
        putLe(out, kDosDate1980, 2);
        putLe(out, crc, 4);
        putLe(out, kAll, 4);
        putLe(out, kAll, 4);
        putLe(out, entry.name.size(), 2);
        putLe(out, 20, 2);
        out += entry.name;
        putLe(out, 0x0001, 2);
        putLe(out, 16, 2);
        putLe(out, data.size(), 8);
        putLe(out, data.size(), 8);
        out.append(data.begin(), data.end());
        // Central record: sizes and offset in its Zip64 field.
        putLe(central, 0x02014b50, 4);
        putLe(central, 45 | (3 << 8), 2);
        putLe(central, 45, 2);
        putLe(central, 0, 2);
        putLe(central, 0, 2);
        putLe(central, 0, 2);
        putLe(central, kDosDate1980, 2);
        putLe(central, crc, 4);
        putLe(central, kAll, 4);
        putLe(central, kAll, 4);
        putLe(central, entry.name.size(), 2);
        putLe(central, 28, 2);
        putLe(central, 0, 2);  // comment
        putLe(central, 0, 2);  // disk
        putLe(central, 0, 2);  // internal attributes
        putLe(central, entry.is_dir ? 0x10 : 0, 4);
        putLe(central, kAll, 4);
        central += entry.name;
        putLe(central, 0x0001, 2);
        putLe(central, 24, 2);
        putLe(central, data.size(), 8);
        putLe(central, data.size(), 8);
        putLe(central, offset, 8);
    }
    const std::uint64_t directoryAt = out.size();
    out += central;
    const std::uint64_t zip64EndAt = out.size();
    putLe(out, 0x06064b50, 4);
    putLe(out, 44, 8);
    putLe(out, 45, 2);
    putLe(out, 45, 2);
    putLe(out, 0, 4);
    putLe(out, 0, 4);
    putLe(out, archive.size(), 8);
    putLe(out, archive.size(), 8);
    putLe(out, central.size(), 8);
    putLe(out, directoryAt, 8);
    putLe(out, 0x07064b50, 4);
    putLe(out, 0, 4);
    putLe(out, zip64EndAt, 8);
    putLe(out, 1, 4);
    putLe(out, 0x06054b50, 4);
    putLe(out, 0, 2);
    putLe(out, 0, 2);
    putLe(out, 0xFFFF, 2);
    putLe(out, 0xFFFF, 2);
    putLe(out, kAll, 4);
    putLe(out, kAll, 4);
    putLe(out, 0, 2);
    return out;
}

void expectArchiveReadsBack(const std::string& path, const Archive& written, const std::string& what) {
    Archive read;
    std::string error;
    if (!readZipArchive(path, read, error)) fuzzFail(what + " does not read back: " + error);
    if (read.size() != written.size())
        fuzzFail(what + " reads back with " + std::to_string(read.size()) + " of its " +
                 std::to_string(written.size()) + " members");
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (read[i].name != written[i].name || read[i].is_dir != written[i].is_dir ||
            (!written[i].is_dir && read[i].bytes != written[i].bytes))
            fuzzFail("member " + std::to_string(i) + " (\"" + written[i].name + "\") of " + what +
                     " reads back otherwise");
    }
}

void writeInput(const std::string& relative, std::string_view bytes) {
    const fs::path path = inputPath(relative);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fuzzFail("cannot write the input file " + path.string());
}

void clearLastError() { setLastError(""); }

void expectLastError(const std::string& call) {
    const char* error = zv_last_error();
    if (error == nullptr || *error == '\0') fuzzFail(call + " failed without a last error");
}

void checkReport(const zv_report* report, const std::string& call) {
    if (report == nullptr) fuzzFail(call + " handed back no Report");
    const int count = zv_report_count(report);
    for (int i = 0; i < count; ++i) {
        const int severity = zv_report_severity(report, i);
        if (severity < 0 || severity > 2) fuzzFail(call + ": a diagnostic with severity " + std::to_string(severity));
        const std::string code = zv_report_code(report, i);
        const std::size_t dot = code.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == code.size())
            fuzzFail(call + ": a diagnostic with the code \"" + code + "\"");
    }
    char* json = zv_report_to_json(report);
    // NULL only when a text is no valid UTF-8, which the library's own
    // messages may quote from the map; not a failure of the call.
    zv_string_free(json);
}

ConvertOptions switchesFromByte(std::uint8_t bits) {
    ConvertOptions options;
    zv_options_defaults(&options);
    int* const switches[] = {&options.sidecar,        &options.derive_geometry, &options.translate_scripts,
                             &options.strict,         &options.redraw_terrain,  &options.synthesize_ocean};
    for (std::size_t i = 0; i < 6; ++i)
        if ((bits >> i) & 1u) *switches[i] = *switches[i] != 0 ? 0 : 1;
    return options;
}

ConvertOptions takeSwitches(std::string_view& data) {
    if (data.empty()) return switchesFromByte(0);
    const ConvertOptions options = switchesFromByte(static_cast<std::uint8_t>(data.front()));
    data.remove_prefix(1);
    return options;
}

ConvertOptions defaultSwitches() { return switchesFromByte(0); }

namespace {

zv_world* loadSummarised(const std::string& path, int format, std::string* document, const ConvertOptions* options,
                         ReportSummary* summary, bool* warned) {
    const std::string call = "zv_load(" + path + ", " + std::to_string(format) + ")";
    clearLastError();
    zv_report* report = nullptr;
    zv_world* world = zv_load(path.c_str(), format, options, &report);
    checkReport(report, call);
    const ReportSummary said = summarise(report);
    if (warned != nullptr) *warned = said.warned;
    if (summary != nullptr) merge(*summary, said);
    zv_report_free(report);
    if (world == nullptr) {
        expectLastError(call);
        return nullptr;
    }
    if (zv_world_origin(world) != format && format != 0) fuzzFail(call + " gave a World of another origin");
    // The accessors and the interchange document work on every World.
    (void)zv_world_province_count(world);
    (void)zv_world_nation_count(world);
    (void)zv_world_script_count(world);
    (void)zv_world_name(world);
    char* json = zv_world_to_json(world);
    if (json == nullptr) expectLastError("zv_world_to_json after " + call);
    if (document != nullptr) *document = json != nullptr ? json : "";
    zv_string_free(json);
    return world;
}

}  // namespace

zv_world* loadChecked(const std::string& path, int format, std::string* document, const ConvertOptions* options,
                      bool* warned) {
    return loadSummarised(path, format, document, options, nullptr, warned);
}

namespace {

int provinceCount(const zv_world* world) { return zv_world_province_count(world); }

// The World `world` saved to `path`, read back, saved again and read again:
// the second document read back must be the first (a writer that drops or
// changes something on each write shows there), and the first read must
// hold as many provinces, nations and scripts as the World saved, unless a
// Report of the way says why (a warning, invented seas, translated scripts).
void roundTrip(const zv_world* world, const std::string& path, int format, const ConvertOptions& options) {
    const std::string trip = std::string(zv_format_name(format)) + " at " + path;
    const Raster& raster = world->world.raster;
    // A World without its pixels (one read from a document) is written with
    // pictures of no bytes, which no reader takes.
    const bool hasPixels = !raster.pixels.empty() &&
                           static_cast<std::int64_t>(raster.pixels.size()) == std::int64_t{raster.width} * raster.height;
    ReportSummary first;
    if (!saveChecked(world, path, format, options, first)) return;
    // What a save reported as written must read back: a writer that
    // produces a map its own reader refuses fails instead.
    std::string firstDocument;
    zv_world* reread = loadSummarised(path, format, &firstDocument, &options, &first, nullptr);
    if (reread == nullptr) {
        if (hasPixels) fuzzFail("a map saved as " + trip + " does not load back: " + zv_last_error());
        return;
    }
    const auto expectCount = [&](const char* what, int saved, int read, bool explained) {
        if (saved != read && !explained)
            fuzzFail("a World of " + std::to_string(saved) + " " + what + " saved as " + trip + " reads back with " +
                     std::to_string(read) + ", and no warning says why");
    };
    expectCount("provinces", provinceCount(world), provinceCount(reread), first.warned || first.oceans);
    expectCount("nations", zv_world_nation_count(world), zv_world_nation_count(reread), first.warned || first.oceans);
    expectCount("scripts", zv_world_script_count(world), zv_world_script_count(reread),
                first.warned || first.translated);

    ReportSummary second;
    if (!firstDocument.empty() && saveChecked(reread, path, format, options, second)) {
        std::string secondDocument;
        zv_world* again = loadSummarised(path, format, &secondDocument, &options, &second, nullptr);
        if (again == nullptr) fuzzFail("a map read back and saved again as " + trip + " does not load: " + zv_last_error());
        // The second trip may change the map only where it names a loss the
        // first did not (a nation renamed on its second write, say).
        bool newLoss = false;
        for (const std::string& code : second.warnings)
            if (std::find(first.warnings.begin(), first.warnings.end(), code) == first.warnings.end()) newLoss = true;
        if (!secondDocument.empty() && secondDocument != firstDocument && !newLoss)
            fuzzFail("a map saved as " + trip + " twice reads back otherwise the second time, and no new warning "
                     "says why");
        zv_world_free(again);
    }
    zv_world_free(reread);
}

}  // namespace

void saveBothAndReload(const zv_world* world, const ConvertOptions& options) {
    roundTrip(world, outputOdmap(), ZV_FORMAT_ODMAP, options);
    roundTrip(world, outputGd5(), ZV_FORMAT_GD5, options);
}

void exerciseMapInput(const std::string& path, int format, std::initializer_list<std::string_view> inputs,
                      const ConvertOptions& options) {
    const int detected = zv_detect(path.c_str());
    if (detected != ZV_FORMAT_UNKNOWN && detected != format)
        fuzzFail("an input for " + std::string(zv_format_name(format)) + " detected as " + zv_format_name(detected));
    std::string document;
    zv_world* world = loadChecked(path, format, &document, &options);
    // The load with detection takes the same way once the format is known,
    // so it must end as the load with the format given; the World it gives is
    // not saved a second time.
    std::string detectedDocument;
    zv_world* viaDetection = loadChecked(path, ZV_FORMAT_UNKNOWN, &detectedDocument, &options);
    if (detected == ZV_FORMAT_UNKNOWN && viaDetection != nullptr) fuzzFail("a World from an undetected input");
    if (detected == format) {
        if ((world == nullptr) != (viaDetection == nullptr))
            fuzzFail("the loads with and without the format differ in their outcome");
        if (world != nullptr && document != detectedDocument)
            fuzzFail("the loads with and without the format give different Worlds");
    }
    zv_world_free(viaDetection);
    if (world != nullptr) {
        // Larger pictures make every write slow and find nothing new in the
        // writers; their load has been checked above.
        const Raster& raster = world->world.raster;
        if (std::int64_t{raster.width} * raster.height <= kSavedPixels && firstSaveOf(world->world, document, options))
            saveBothAndReload(world, options);
        zv_world_free(world);
    }
    checkSandbox(inputs);
}

std::vector<std::string_view> splitInput(std::string_view data, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        // memmem, so that libFuzzer sees the separator it is looking for.
        const void* found = separator.empty() ? nullptr
                                              : memmem(data.data(), data.size(), separator.data(), separator.size());
        if (found == nullptr) {
            parts.push_back(data);
            return parts;
        }
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - data.data());
        parts.push_back(data.substr(0, at));
        data.remove_prefix(at + separator.size());
    }
}

}  // namespace zelvarin::fuzz
