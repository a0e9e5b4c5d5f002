#include "core/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelvarin {

namespace {

// Removes `name` below the open directory `parent`.
bool removeTreeAt(int parent, const char* name) noexcept {
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
    // Linux answers EISDIR for a directory; POSIX allows EPERM.
    if (errno != EISDIR && errno != EPERM) return false;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* const dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    bool removed = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        removed = removeTreeAt(::dirfd(dir), entry->d_name) && removed;
    }
    ::closedir(dir);
    return (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && removed;
}

}  // namespace

bool removeTree(const std::string& path) noexcept {
    return path.empty() || removeTreeAt(AT_FDCWD, path.c_str());
}

}  // namespace zelvarin
