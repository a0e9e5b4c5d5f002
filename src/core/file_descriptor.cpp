#include "core/file_descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace zelvarin {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

FileDescriptor::~FileDescriptor() { reset(); }

int FileDescriptor::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileDescriptor::reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

FileDescriptor openBeneath(int base, const std::string& relative, int flags, mode_t mode) {
    if (!relative.empty() && relative.front() == '/') {
        errno = EXDEV;
        return FileDescriptor();
    }
    // The pieces that name something, in order; the last is opened with the
    // caller's flags.
    std::string_view rest(relative);
    std::string_view last;
    FileDescriptor current;
    int at = base;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        const bool final = slash == std::string_view::npos;
        rest = final ? std::string_view() : rest.substr(slash + 1);
        if (piece == "..") {
            errno = EXDEV;
            return FileDescriptor();
        }
        if (!piece.empty() && piece != ".") {
            if (!last.empty()) {
                const std::string name(last);
                // O_PATH: a folder on the way needs only to be searchable, not readable.
                FileDescriptor next(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!next.valid()) return FileDescriptor();
                current = std::move(next);
                at = current.get();
            }
            last = piece;
        }
        if (final) break;
    }
    // Nothing but empty and "." pieces: the base directory itself.
    const std::string name = last.empty() ? std::string(".") : std::string(last);
    return FileDescriptor(::openat(at, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
}

FileDescriptor makeDirectoryBeneath(int base, const std::string& name, mode_t mode) {
    if (::mkdirat(base, name.c_str(), mode) != 0) return FileDescriptor();
    return FileDescriptor(::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

namespace {

// Removes `name` below the open directory `parent`. Built on the system
// calls alone, it allocates nothing but the C library's directory stream,
// whose failure is an answer, so it can run in a destructor while memory
// runs out. `depth` bounds the nesting a hostile tree could use to exhaust
// the descriptors (one is held per level).
bool removeAt(int parent, const char* name, int depth) noexcept {
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
    // Linux answers EISDIR for a directory; POSIX allows EPERM.
    if (errno != EISDIR && errno != EPERM) return false;
    if (depth > kMaxRemovalDepth) {
        errno = ELOOP;
        return false;
    }
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    DIR* const listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return false;
    }
    bool removed = true;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        removed = removeAt(::dirfd(listing), entry->d_name, depth + 1) && removed;
    }
    ::closedir(listing);
    return (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && removed;
}

}  // namespace

bool removeBeneath(int base, const std::string& name) noexcept { return removeAt(base, name.c_str(), 0); }

}  // namespace zelvarin
