#pragma once
// A zip file held whole in memory: read every member at once, edit the list,
// write it out in one go. The file operations answer false with the reason
// in `error`; they add no diagnostics and leave the last error alone.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/file_descriptor.h"
#include "core/world.h"

namespace zelvarin {

struct ZipEntry {
    std::string name;  // path inside the zip, "/" as separator, bytes as stored
    Bytes bytes;       // uncompressed contents; empty for a directory
    bool is_dir = false;
    // Seconds since the epoch, from the member's DOS date and time read as
    // local time (two-second steps); 0 means none.
    std::int64_t mtime = 0;
};

// Members in central-directory order (or the order they will be written).
// Names need not be unique; lookups see the first file entry of a name.
using Archive = std::vector<ZipEntry>;

// The longest member name a zip can hold: its length field has 16 bits.
inline constexpr std::size_t kMaxZipNameLength = 0xFFFF;

// The first entry that is not a directory and whose name equals `name` byte
// for byte, or nullptr. The pointer lives until the Archive changes.
const ZipEntry* findArchiveEntry(const Archive& archive, const std::string& name);
// That entry's bytes as a text; "" when there is none.
std::string archiveEntryText(const Archive& archive, const std::string& name);
// Replaces the bytes of the entry findArchiveEntry finds (its place, flags
// and time stay), or appends a new file entry with mtime 0.
void putArchiveBytes(Archive& archive, const std::string& name, Bytes bytes);
void putArchiveText(Archive& archive, const std::string& name, const std::string& text);

// What the members of one archive may hold once inflated, all members
// together. Every archive may hold kMaxArchiveInflatedBytes, 256 MiB,
// whatever its size: a small map inflates to a few tens of megabytes, and
// a small file that declares more (a zip bomb) is refused before anything
// is inflated, having cost nothing. A larger archive may hold up to
// kArchiveInflationRatio times its size on disk, and never more than
// kMaxLargeArchiveInflatedBytes: the .odmap of a map of 150,000 provinces
// inflates to 341 MB from 26 MB on disk (13 times; its most uniform
// members, 38 times). The size on disk is what the file takes there (a
// sparse file, whose holes take no room, gains nothing from them), and
// not more than its length.
inline constexpr std::uint64_t kMaxArchiveInflatedBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kArchiveInflationRatio = 64;
inline constexpr std::uint64_t kMaxLargeArchiveInflatedBytes = std::uint64_t{1} << 30;

// The most the members of an archive of `bytes_on_disk` may hold once inflated.
std::uint64_t archiveInflatedBound(std::uint64_t bytes_on_disk);
// That bound in words, to follow "more than ": "the 256 MiB this library
// reads from one archive", or the larger figure with the size it comes from.
std::string archiveInflatedBoundText(std::uint64_t bytes_on_disk);
// What a file takes on disk: its length, or less when its blocks hold less
// (a sparse file). 0 when it cannot be looked at.
std::uint64_t bytesOnDisk(int fd);

// Opens an archive to read: a regular file (the caller's path is resolved as
// any path is, a link to an archive included), never waiting (a FIFO put in
// its place opens at once, and is refused). An
// invalid descriptor for anything else. Detection and reading go through one
// such descriptor, so that what was detected is what is read.
FileDescriptor openArchiveFile(const std::string& path);

// On success `out` holds every member; directories carry no bytes. When the
// file is no readable zip, or its members declare more than
// kMaxArchiveInflatedBytes in all (refused before anything is inflated),
// `out` is left as it was; when a member cannot be extracted `out` holds the
// members before it, and `error` says why when the cause is a method or an
// encryption this library does not read.
bool readZipArchive(const std::string& path, Archive& out, std::string& error);
// The same from a descriptor of openArchiveFile (an invalid one gives "not a
// readable zip archive"); `path` only names the file in `error`.
bool readZipArchive(int fd, const std::string& path, Archive& out, std::string& error);
// An archive whose central directory has been read, once: format
// detection looks at its names, and the read that follows extracts its
// members without reading the directory again. It reads through the
// descriptor it was opened from, which must stay open.
class ZipDirectory {
public:
    ZipDirectory();
    ~ZipDirectory();
    ZipDirectory(const ZipDirectory&) = delete;
    ZipDirectory& operator=(const ZipDirectory&) = delete;

    // Reads the central directory of the archive open at `fd` (see
    // openArchiveFile); false with "not a readable zip archive: " + path
    // in `error` as readZipArchive. `path` only names the file in messages.
    bool open(int fd, const std::string& path, std::string& error);
    // Whether findArchiveEntry would find a member of this name.
    bool hasFile(const std::string& name) const;

private:
    friend bool readZipArchive(ZipDirectory& directory, Archive& out, std::string& error);
    struct State;
    std::unique_ptr<State> state_;
};

// readZipArchive of an opened directory, which it uses up: a second read
// of the same directory gives "not a readable zip archive".
bool readZipArchive(ZipDirectory& directory, Archive& out, std::string& error);
// What readZipArchive gives, read from the central directory alone: every
// member's name, directory flag and time, and no bytes. Nothing is inflated.
bool listZipArchive(const std::string& path, Archive& out, std::string& error);
bool listZipArchive(int fd, const std::string& path, Archive& out, std::string& error);
// Writes to path + ".zelvarin-tmp" below the destination's directory, opened
// once, locked for the whole write, flushed to the disk, and renamed over
// `path` there; on failure the temporary file is gone and `path` is as it
// was. Refuses a `path` that is not a regular file (a link, a directory, a
// device), and a `path` another writer is writing (its temporary file is
// locked).
//
// `refuse`, when given, is asked once the archive is complete and before
// it is put in place, with what the temporary file takes on disk
// (bytesOnDisk): a text it gives back fails the write with that text as
// `error`, the temporary file removed and `path` as it was.
bool writeZipArchive(const std::string& path, const Archive& archive, std::string& error,
                     const std::function<std::string(std::uint64_t bytes_on_disk)>& refuse = {});
// True when the file starts with "PK" and the byte 3, 5 or 7.
bool looksLikeZip(const std::string& path);
bool looksLikeZip(int fd);

}  // namespace zelvarin
