#pragma once
// A GD5 map directory replaced whole or not at all, on the staging of
// core/directory_staging.h (whose header gives the protocol): the seven map
// files, moved in their order, and the sidecar folder, moved last.
#include <string>
#include <vector>

#include "core/directory_staging.h"
#include "core/report.h"
#include "core/world.h"

namespace zelvarin {

// Moments of a write the tests stop or spoil it at.
using Gd5WriteHooks = StagingHooks;
inline Gd5WriteHooks& gd5WriteHooks() { return stagingHooks(); }

// The names a GD5 write replaces, in the order they are moved: the map
// files, then the sidecar folder.
const std::vector<std::string>& gd5StagedNames();

// One write into a GD5 map directory.
class Gd5Staging {
public:
    Gd5Staging();
    Gd5Staging(const Gd5Staging&) = delete;
    Gd5Staging& operator=(const Gd5Staging&) = delete;
    // Whatever is not in place when the object goes is removed, so a write
    // that fails before the moves leaves the old map as it was, and so is a
    // directory this write created and left empty. Allocates nothing and
    // throws nothing.
    ~Gd5Staging();

    // Creates the directory when it is missing, opens and locks it, settles
    // an interrupted write and clears the names the write works with. False
    // with the last error set.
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
    std::string dest_;
    DirectoryStaging staging_;
    bool created_ = false;
    bool committed_ = false;
};

}  // namespace zelvarin
