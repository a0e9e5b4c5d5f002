#include "api/dispatch.h"

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "core/file_descriptor.h"
#include "core/files.h"
#include "core/json_read.h"
#include "core/zip_archive.h"
#include "gd5/gd5_layout.h"
#include "gd5/gd5_reader.h"
#include "gd5/gd5_staging.h"
#include "gd5/gd5_writer.h"
#include "odmap/odmap_reader.h"
#include "odmap/odmap_writer.h"
#include "sidecar/sidecar_document.h"
#include "translate/events_to_scripts.h"
#include "translate/scripts_to_events.h"

namespace zelvarin {

// Every path a caller gives goes through normalPath first: a map directory
// typed as "map/" or "a/z/../map" is the same map as "map", for the search of
// the tech tree above it and for the test that refuses a linked destination.

namespace {

// Warning: game logic a write without the translation leaves out.
constexpr char kUntranslatedCode[] = "script.untranslated";

// Looked at as the reader would read it (under the readers' lock, the old
// files of an interrupted write where it left them), and changed in nothing.
bool isGd5Directory(const std::string& path) {
    const FileDescriptor dir = openDirectoryByPath(path);
    if (!dir.valid()) return false;
    StagedRead staged;
    std::string error;
    if (!staged.begin(dir.get(), path, gd5StagedNames(), error)) return false;
    // Anything that exists counts, a file or a directory (a link to one too).
    const auto present = [&](const char* name) {
        const std::optional<std::string> readAs = staged.nameFor(name);
        struct stat st {};
        return readAs && ::fstatat(dir.get(), readAs->c_str(), &st, 0) == 0;
    };
    return present(gd5::files::kIdMap) && present(gd5::files::kMapData);
}

// Whether the archive open at `fd` is an Open Doctrines map. The names are
// all detection needs: the central directory is read into `directory`,
// which the read that follows takes over, and no member is inflated. The
// reader finds an archive from its end, also behind bytes put before it (a
// self-extracting stub), so detection does not look for a zip signature at
// the start of the file: what the reader reads is detected.
bool isOdmapArchive(int fd, const std::string& path, ZipDirectory& directory) {
    std::string error;
    if (!directory.open(fd, path, error)) return false;
    return directory.hasFile("provinces.png") &&
           (directory.hasFile("provinces.json") || directory.hasFile("countries.json"));
}

}  // namespace

// A file is opened once (openArchiveFile: regular, no link, no waiting) and
// detected and read through that descriptor, so that a file swapped in
// between (a FIFO that would block the read) is never opened by name.
std::int32_t detectFormat(const std::string& given) {
    const std::string path = normalPath(given);
    // A directory is never examined as an archive.
    if (isDirectory(path)) return isGd5Directory(path) ? kFormatGd5 : kFormatUnknown;
    const FileDescriptor fd = openArchiveFile(path);
    ZipDirectory directory;
    return fd.valid() && isOdmapArchive(fd.get(), path, directory) ? kFormatOdmap : kFormatUnknown;
}

bool loadWorld(const std::string& given, std::int32_t format, const ConvertSwitches& switches, World& world,
               Report& report) {
    const std::string path = normalPath(given);
    if (format == kFormatUnknown) {
        if (isDirectory(path)) {
            if (isGd5Directory(path)) format = kFormatGd5;
        } else if (const FileDescriptor fd = openArchiveFile(path); fd.valid()) {
            // The directory detection read is the one the reader extracts from.
            ZipDirectory directory;
            if (isOdmapArchive(fd.get(), path, directory)) return readOdmap(directory, path, switches, world, report);
        }
    }
    if (format == kFormatOdmap) return readOdmap(path, switches, world, report);
    if (format == kFormatGd5) return readGd5Map(path, switches, world, report);
    setLastError(path + " is neither an Open Doctrines .odmap nor a GD5 map directory");
    return false;
}

bool writeWorld(const World& world, const std::string& given, std::int32_t format, const ConvertSwitches& switches,
                Report& report) {
    const std::string path = normalPath(given);
    if (format == kFormatOdmap) return writeOdmap(path, world, switches, report);
    if (format == kFormatGd5) return writeGd5Map(path, world, switches, report);
    setLastError("no such output format");
    return false;
}

bool writeAndConsumeWorld(World&& world, const std::string& given, std::int32_t format,
                          const ConvertSwitches& switches, Report& report) {
    if (format == kFormatGd5) return writeGd5Map(normalPath(given), std::move(world), switches, report);
    return writeWorld(world, given, format, switches, report);
}

namespace {

// Nations whose GD5 scripted events a GD5 read without translation carried
// as they were, and how many events they hold.
std::pair<std::size_t, std::size_t> untranslatedGd5Events(const World& world) {
    std::size_t nations = 0;
    std::size_t events = 0;
    for (const Nation& nation : world.nations) {
        const Json* gd5 = findMember(nation.extra, kExtraGd5);
        const Json* carried = gd5 != nullptr ? findMember(*gd5, gd5::nationMembers::kScriptedEvents) : nullptr;
        if (carried == nullptr || carried->is_null() || (carried->is_array() && carried->empty())) continue;
        ++nations;
        events += carried->is_array() ? carried->size() : 1;
    }
    return {nations, events};
}

void warnUntranslated(const std::string& what, bool carried, Report& report) {
    addWarning(report, kUntranslatedCode,
               "the translate_scripts switch is off, so " + what + "; " +
                   (carried ? "the sidecar carries them back" : "with the sidecar switch off they are lost"));
}

// With the translation off the target gets none of the game logic of the
// other kind: each write that leaves some out says so.
void warnOfUntranslatedLogic(const World& world, std::int32_t target, bool carried, Report& report) {
    if (target == kFormatGd5) {
        if (world.events.empty() && !world.scripts.empty()) {
            warnUntranslated(std::to_string(world.scripts.size()) +
                                 " entry script(s) were not made into GD5 scripted events and the GD5 map holds "
                                 "none of their game logic",
                             carried, report);
        }
        if (!world.events.empty()) {
            warnUntranslated(std::to_string(world.events.size()) +
                                 " event(s) were not written as GD5 scripted events",
                             carried, report);
        }
    } else if (target == kFormatOdmap) {
        if (world.scripts.empty() && !world.events.empty()) {
            warnUntranslated(std::to_string(world.events.size()) +
                                 " event(s) were not made into entry scripts and the .odmap holds none of their "
                                 "game logic",
                             carried, report);
        }
        if (const auto [nations, events] = untranslatedGd5Events(world); nations != 0) {
            warnUntranslated(std::to_string(events) + " GD5 scripted event(s) of " + std::to_string(nations) +
                                 " nation(s), carried as GD5 had them, were not made into entry scripts and the "
                                 ".odmap holds none of their game logic",
                             carried, report);
        }
    }
}

}  // namespace

void bridgeScriptsForTarget(World& world, std::int32_t target, bool translate, Report& report, bool carried) {
    if (!translate) {
        warnOfUntranslatedLogic(world, target, carried, report);
        return;
    }
    // The source list stays beside its translation; a World that holds both
    // kinds, or neither, is left alone.
    if (target == kFormatGd5 && world.events.empty() && !world.scripts.empty()) {
        const std::string defaultOwner = world.nations.empty() ? std::string() : world.nations.front().key;
        entryScriptsToEvents(world.scripts, defaultOwner, world.events, report, carried);
    } else if (target == kFormatOdmap && world.scripts.empty() && !world.events.empty()) {
        eventsToScripts(world.events, world.scripts, report, carried);
    }
}

}  // namespace zelvarin
