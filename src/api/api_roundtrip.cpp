#include "api/api_roundtrip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "api/api_boundary.h"
#include "api/dispatch.h"
#include "api/handles.h"
#include "core/file_descriptor.h"
#include "core/files.h"
#include "core/remove_tree.h"
#include "core/switches.h"
#include "sidecar/roundtrip.h"
#include "zelvarin.h"

namespace zelvarin {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint32_t> g_tempCounter{0};

// The sections compared one by one once the views differ.
constexpr const char* kRoundtripSections[] = {"provinces", "nations", "events", "scripts",
                                              "raster",    "date",    "name",   "carried"};

// Removes a temporary path with everything below it; errors are ignored.
class TempPaths {
public:
    ~TempPaths() {
        for (const std::string& p : paths_) removeTree(p);
    }
    // Returns a copy: a reference into the list would not survive the next add.
    std::string add(std::string path) {
        paths_.push_back(path);
        return path;
    }

private:
    std::vector<std::string> paths_;
};

// The platform's temporary directory, where an empty TMPDIR counts as
// unset (as for every POSIX tool): the standard library would take the
// empty text for the directory and fail.
fs::path temporaryDirectory() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir == '\0') return fs::path("/tmp");
    return fs::temp_directory_path();
}

}  // namespace

std::string makeTempPath(const std::string& tag) {
    const fs::path dir = temporaryDirectory();
    const FileDescriptor parent = openDirectoryPath(dir.string(), false, nullptr, true);
    if (!parent.valid()) {
        throw fs::filesystem_error("could not open the temporary directory", dir,
                                   std::error_code(errno, std::generic_category()));
    }
    for (;;) {
        const std::uint32_t n = g_tempCounter.fetch_add(1, std::memory_order_seq_cst);
        // The process id keeps the name apart from other processes; the
        // counter from other calls in this one. Made here, exclusively and
        // private to this user: a name that exists already (a leftover, or
        // one another user made to be written into) is never used, the next
        // number is.
        const std::string name = "zelvarin-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(n);
        if (::mkdirat(parent.get(), name.c_str(), 0700) == 0) return (dir / name).string();
        if (errno != EEXIST) {
            throw fs::filesystem_error("could not create a temporary directory", dir / name,
                                       std::error_code(errno, std::generic_category()));
        }
    }
}

std::string roundtripMapPath(const std::string& temporary, std::int32_t format) {
    return joinPath(temporary, format == kFormatOdmap ? "map.odmap" : "map");
}

}  // namespace zelvarin

using namespace zelvarin;

extern "C" {

ZV_API int zv_roundtrip_check(const char* path, int via, const ConvertOptions* options, zv_report** place) {
    CallReport call(place);
    return guardedCall(-1, {"round trip failed: "}, [&] {
        Report* report = call.get();
        if (path == nullptr || report == nullptr) {
            setLastError("zv_roundtrip_check needs a path");
            return -1;
        }
        const ConvertSwitches switches = switchesFromOptions(options);
        const bool translate = switches.translate_scripts != 0;
        // Declared first so that it goes last: both paths are removed on
        // every way out, a caught exception included.
        TempPaths temps;
        // The maps go inside the two private directories.
        const std::string mid = roundtripMapPath(temps.add(makeTempPath("mid")), via);
        const std::string backDirectory = temps.add(makeTempPath("back"));

        World a;
        if (!loadWorld(path, kFormatUnknown, switches, a, *report)) return -1;
        const std::int32_t origin = a.origin;

        {
            // Written in place of a copy of the whole World: the translation
            // fills only the list that was empty, which is emptied again.
            const bool hadEvents = !a.events.empty();
            const bool hadScripts = !a.scripts.empty();
            bridgeScriptsForTarget(a, via, translate, *report, switches.sidecar != 0);
            const bool written = writeWorld(a, mid, via, switches, *report);
            if (!hadEvents) a.events = {};
            if (!hadScripts) a.scripts = {};
            if (!written) return -1;
        }
        {
            World c;
            if (!loadWorld(mid, via, switches, c, *report)) return -1;
            bridgeScriptsForTarget(c, origin, translate, *report, switches.sidecar != 0);
            if (!writeAndConsumeWorld(std::move(c), roundtripMapPath(backDirectory, origin), origin, switches,
                                      *report)) {
                return -1;
            }
        }
        World d;
        if (!loadWorld(roundtripMapPath(backDirectory, origin), origin, switches, d, *report)) return -1;

        std::string difference;
        if (diffRoundtripViews(a, d, difference)) {
            addInfo(*report, "roundtrip.ok",
                    std::string("the map returned from ") + zv_format_name(via) +
                        " with every modelled field and the province raster unchanged");
            return 1;
        }
        addError(*report, "roundtrip.differs", "the round trip did not preserve " + difference);
        for (const char* section : kRoundtripSections) {
            std::string text;
            if (!diffRoundtripViews(a, d, text, section)) {
                addError(*report, "roundtrip.differs", std::string("  in \"") + section + "\": " + text);
            }
        }
        return 0;
    });
}

}  // extern "C"
