#pragma once
// How a GD5 map directory is replaced whole or not at all. The directory is
// opened once (never through a link) and locked for the whole write; every
// file and folder below it is made, renamed and removed relative to that
// descriptor. Every file goes in under its temporary name first, the
// sidecar into a private folder made for this write; only when all of them
// are on disk are they moved into place. The old files are kept aside under
// ".zelvarin-old" names until the last one is in, and a record of the moves
// ("zelvarin_pending_write") stands in the directory from before the first
// move to after the last: a move that fails puts back every old file, and a
// write killed in between is undone by the library's next write or read of
// the directory, so it never reads a mixture of two maps as one.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/file_descriptor.h"
#include "core/report.h"
#include "core/staged_write.h"
#include "core/world.h"

namespace zelvarin {

// Stands in a map directory while its files are being moved into place.
inline constexpr char kPendingWriteRecord[] = "zelvarin_pending_write";

// Moments of a write the tests stop or spoil it at; empty functions (the
// default) do nothing. Never set outside the tests.
struct Gd5WriteHooks {
    // The directory is open and locked, what an earlier write left is
    // settled, nothing is staged yet.
    std::function<void()> staging;
    // Before each move of the commit, counted from 0; false makes that move
    // fail as a rename would.
    std::function<bool(std::size_t move)> beforeMove;
};
Gd5WriteHooks& gd5WriteHooks();

// Undoes a write of the directory that was killed while it moved its files
// into place, if there was one: true when the directory holds no such write
// (any more). False with `error` set when another writer holds the directory
// or the old map cannot be put back; the directory must not be read then.
bool settleInterruptedGd5Write(const std::string& directory, std::string& error);

// One write into a GD5 map directory.
class Gd5Staging {
public:
    Gd5Staging() = default;
    Gd5Staging(const Gd5Staging&) = delete;
    Gd5Staging& operator=(const Gd5Staging&) = delete;
    // Whatever is not in place when the object goes is removed, so a write
    // that fails before the moves leaves the old map as it was.
    ~Gd5Staging();

    // Creates the directory when it is missing, opens and locks it, undoes an
    // interrupted write, refuses names that cannot be replaced and removes
    // what a killed write left. False with the last error set.
    bool open(const std::string& dest);

    // Writes a map file under its temporary name; false with the last error.
    bool stageFile(const char* name, const Bytes& bytes);
    // Makes the sidecar folder of this write and stores the document and the
    // blobs in it; a blob the folder cannot hold is left out with
    // "gd5.leftout". False with the last error.
    bool stageSidecar(const Bytes& text, const World& world, Report& report);
    // Moves everything staged into place, the map files in their order and
    // the sidecar folder last; the old sidecar goes, whether or not a new one
    // was staged. False with the last error and the old map put back.
    bool commit();

private:
    bool refuseUnreplaceable() const;
    void removeStrays() const;
    std::string pathOf(const std::string& name) const;

    std::string dest_;
    FileDescriptor dir_;
    HeldLock lock_;
    bool created_ = false;
    bool committed_ = false;
    std::vector<std::string> staged_;  // the names staged, in writing order
    bool sidecarStaged_ = false;
};

}  // namespace zelvarin
