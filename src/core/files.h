#pragma once
// Path tests and whole-file reading and writing. None of these throws for a
// file-system error; each answers false and leaves the wording to its caller.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/file_descriptor.h"
#include "core/world.h"

namespace zelvarin {

bool pathExists(const std::string& path);
bool isDirectory(const std::string& path);
// True when the path is a directory on return (created with its ancestors).
bool makeDirectories(const std::string& path);
// Opens the directory at `path` (O_DIRECTORY), creating it and its missing
// ancestors first when `create` is set; `created`, when given, says whether
// this call made the directory itself. The ancestors are the caller's path
// and resolve as any path does; the directory itself is never reached
// through a symbolic link (ELOOP) unless `followLink`. Every later file
// operation goes relative to the descriptor, so that the directory swapped
// for a link during a write takes nothing elsewhere. Invalid, with errno
// set, on failure.
FileDescriptor openDirectoryPath(const std::string& path, bool create, bool* created = nullptr,
                                 bool followLink = false);
std::string joinPath(const std::string& directory, const std::string& name);
// The path with "." and ".." components resolved lexically (links are not
// looked at) and without a trailing separator: "a/b/", "a/./b" and
// "a/z/../b" all give "a/b". A path searched upward or tested for being a
// link must be in this form, or "a/b/" would count as a level of its own.
std::string normalPath(const std::string& path);

// The largest file readFileBytes reads: 1 GiB + 64 MiB, what the largest
// picture a map may have (2^28 pixels, 8-bit RGBA) needs even when stored
// without compression, with its filter bytes and chunk framing, and far
// more than any JSON file of a map. A larger file (a sparse file of
// gigabytes takes no room on the disk) is never read.
inline constexpr std::uint64_t kMaxReadFileBytes = (std::uint64_t{1} << 30) + (std::uint64_t{64} << 20);

// Reads a whole regular file of at most kMaxReadFileBytes. Anything else
// (missing, a symbolic link, a directory, a FIFO, a device, a larger file)
// gives false with `out` untouched; a FIFO is never waited on. The path's
// last piece is never followed when it is a link; the folders before it are
// the caller's and are taken as the system resolves them.
bool readFileBytes(const std::string& path, Bytes& out);
// The same for `relative` ("a/b/file") below the open directory `base`,
// resolved piece by piece from it as openBeneath does: a link anywhere on the
// way, folder or file, is never followed, and ".." or an absolute path is
// refused, so only a file below `base` is ever read.
bool readFileBytesAt(int base, const std::string& relative, Bytes& out);
// Opens the directory the caller names, for use as the base of the reads
// above (O_PATH: search permission is enough). The caller's own path is
// resolved as the system resolves it, links in it included: what must never
// be followed is a link below it. Invalid when it names no directory.
FileDescriptor openDirectoryByPath(const std::string& path);
// Creates the parent directories, then writes the file as a new one: a file
// or a symbolic link at the path is removed first, so that the write never
// goes through a link or into a file hard-linked elsewhere. False, with
// nothing touched, when something else stands there (a directory, a FIFO, a
// device); false when the file cannot be created or when writing, flushing or
// closing fails.
bool writeFile(const std::string& path, const void* data, std::size_t count);
bool writeFileBytes(const std::string& path, const Bytes& bytes);
bool writeFileText(const std::string& path, const std::string& text);
// Creates `name` (one piece) in the open directory `base` as a new file,
// exclusively and never through a link, and writes it whole and flushed to
// the disk (fsync). False when
// anything stands at the name already or when creating, writing or closing
// fails; a file this call created and could not finish is removed again.
bool writeFileBeneath(int base, const std::string& name, const void* data, std::size_t count);
bool writeFileBeneath(int base, const std::string& name, const Bytes& bytes);

// What stands at a path, looked at without following a link.
enum class FileKind { None, Regular, Directory, Link, Fifo, Device, Socket, Unknown };
// None when nothing is there; Unknown when the path cannot be examined.
FileKind fileKindOf(const std::string& path);
// The same for `name` in the open directory `base`.
FileKind fileKindBeneath(int base, const std::string& name);
// "a symbolic link", "a directory", "a FIFO", "a device", "a socket";
// "a regular file", "nothing" and "unknown" for the rest.
const char* fileKindName(FileKind kind);
// What stands at `relative` below the open directory `base`, looked at piece
// by piece without following a link. A piece on the way that is a link gives
// Link with `stoppedAt` the pieces up to and with it ("data" for
// "data/json/x.json"); a piece on the way that is missing or no directory
// gives None (nothing can stand below it); otherwise the kind of the last
// piece, with `stoppedAt` the whole relative path. Unknown when a piece
// cannot be examined or the path climbs out of `base`.
FileKind fileKindBeneath(int base, const std::string& relative, std::string& stoppedAt);
// Why a map file that could not be read was not: "" when nothing is there
// (the file is absent), else "it is a symbolic link" and the like, or "it
// could not be read".
std::string unreadableReason(const std::string& path);
// The same for what fileKindOf or fileKindBeneath found.
std::string unreadableReason(FileKind kind);

// For tests of races: when set, called with the path being read (as given
// to readFileBytes or readFileBytesAt, or the name of a folder a walk below
// a directory is about to enter) after it was looked at and just before it is
// opened, the moment another process would swap a link in. Null to unset.
using BeforeOpenHook = void (*)(const std::string& relative);
void setBeforeOpenHookForTesting(BeforeOpenHook hook);
void callBeforeOpenHook(const std::string& relative);

}  // namespace zelvarin
