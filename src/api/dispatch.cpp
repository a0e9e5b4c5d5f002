#include "api/dispatch.h"

#include <utility>

#include "core/file_descriptor.h"
#include "core/files.h"
#include "core/zip_archive.h"
#include "gd5/gd5_reader.h"
#include "gd5/gd5_writer.h"
#include "odmap/odmap_reader.h"
#include "odmap/odmap_writer.h"
#include "translate/events_to_scripts.h"
#include "translate/scripts_to_events.h"

namespace zelvarin {

// Every path a caller gives goes through normalPath first: a map directory
// typed as "map/" or "a/z/../map" is the same map as "map", for the search of
// the tech tree above it and for the test that refuses a linked destination.

namespace {

bool isGd5Directory(const std::string& path) {
    return pathExists(joinPath(path, "id_map.png")) && pathExists(joinPath(path, "map_data.json"));
}

// Whether the archive open at `fd` is an Open Doctrines map. The names are
// all detection needs: the central directory is read, and no member is
// inflated. The reader finds an archive from its end, also behind bytes put
// before it (a self-extracting stub), so detection does not look for a zip
// signature at the start of the file: what the reader reads is detected.
bool isOdmapArchive(int fd, const std::string& path) {
    Archive archive;
    std::string error;
    if (!listZipArchive(fd, path, archive, error)) return false;
    return findArchiveEntry(archive, "provinces.png") != nullptr &&
           (findArchiveEntry(archive, "provinces.json") != nullptr ||
            findArchiveEntry(archive, "countries.json") != nullptr);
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
    return fd.valid() && isOdmapArchive(fd.get(), path) ? kFormatOdmap : kFormatUnknown;
}

bool loadWorld(const std::string& given, std::int32_t format, const ConvertSwitches& switches, World& world,
               Report& report) {
    const std::string path = normalPath(given);
    if (format == kFormatUnknown) {
        if (isDirectory(path)) {
            if (isGd5Directory(path)) format = kFormatGd5;
        } else if (const FileDescriptor fd = openArchiveFile(path); fd.valid() && isOdmapArchive(fd.get(), path)) {
            return readOdmap(fd.get(), path, switches, world, report);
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

void bridgeScriptsForTarget(World& world, std::int32_t target, bool translate, Report& report, bool carried) {
    if (!translate) return;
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
