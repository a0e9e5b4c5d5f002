#include "gd5/gd5_staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/files.h"
#include "gd5/gd5_codes.h"
#include "gd5/gd5_layout.h"
#include "sidecar/sidecar_storage.h"

namespace zelvarin {

namespace {

std::vector<std::string> mapFileNames() {
    namespace f = gd5::files;
    return {f::kIdMap, f::kPolitical, f::kCores, f::kTerrain, f::kMapData, f::kMeta, f::kHistory};
}

}  // namespace

const std::vector<std::string>& gd5StagedNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all = mapFileNames();
        all.emplace_back(kSidecarDirectory);
        return all;
    }();
    return names;
}

Gd5Staging::Gd5Staging() : staging_(mapFileNames(), {kSidecarDirectory}) {}

Gd5Staging::~Gd5Staging() {
    if (committed_) return;
    staging_.discard();
    // A directory this write created, and left empty, goes again, if it is
    // still the one at the path. (One that created it but lost the lock to
    // another writer leaves it to that writer, which may already be staging
    // its files there.)
    if (!created_ || staging_.dir() < 0) return;
    struct stat open {};
    struct stat named {};
    if (::fstat(staging_.dir(), &open) == 0 && ::lstat(dest_.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
        open.st_ino == named.st_ino) {
        ::rmdir(dest_.c_str());
    }
}

bool Gd5Staging::open(const std::string& dest) {
    dest_ = dest;
    // Writing through a link would put the map wherever the link points.
    if (fileKindOf(dest) == FileKind::Link) {
        setLastError(dest + " is a symbolic link; a GD5 map is not written through one");
        return false;
    }
    FileDescriptor dir = openDirectoryPath(dest, true, &created_, false);
    if (!dir.valid()) {
        setLastError(errno == ELOOP ? dest + " is a symbolic link; a GD5 map is not written through one"
                                    : "could not create " + dest);
        return false;
    }
    std::string error;
    if (!staging_.open(std::move(dir), dest, error)) {
        // Only the lock holder may remove what it created.
        if (!staging_.locked()) created_ = false;
        setLastError(error);
        return false;
    }
    return true;
}

bool Gd5Staging::stageFile(const char* name, const Bytes& bytes) {
    std::string error;
    if (staging_.stageFile(name, bytes.data(), bytes.size(), error)) return true;
    setLastError(error);
    return false;
}

bool Gd5Staging::stageSidecar(const Bytes& text, const World& world, Report& report) {
    std::string error;
    const FileDescriptor folder = staging_.stageFolder(kSidecarDirectory, error);
    if (!folder.valid()) {
        setLastError(error);
        return false;
    }
    std::string failed;
    std::vector<RefusedName> leftOut;
    const bool stored = storeGd5Sidecar(folder.get(), text, world, failed, &leftOut);
    for (const RefusedName& refused : leftOut) {
        addWarning(report, gd5codes::kLeftOut, leftOutMessage("sidecar blob", refused));
    }
    if (stored) return true;
    setLastError("could not write " + joinPath(staging_.pathOf(kSidecarDirectory), failed));
    return false;
}

bool Gd5Staging::commit() {
    std::string error;
    if (!staging_.commit(error)) {
        setLastError(error);
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace zelvarin
