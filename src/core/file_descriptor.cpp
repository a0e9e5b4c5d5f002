#include "core/file_descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// Empties the open directory `folder`; `depth` bounds the nesting a hostile
// tree could use to exhaust the descriptors.
bool emptyDirectory(int folder, int depth) {
    if (depth > 256) {
        errno = ELOOP;
        return false;
    }
    // The listing gets a descriptor of its own: closedir closes it.
    const int listed = ::dup(folder);
    if (listed < 0) return false;
    DIR* listing = ::fdopendir(listed);
    if (listing == nullptr) {
        ::close(listed);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    bool ok = true;
    for (const std::string& name : names) {
        if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) continue;
        if (errno != EISDIR && errno != EPERM) {
            ok = false;
            continue;
        }
        FileDescriptor inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inner.valid() || !emptyDirectory(inner.get(), depth + 1)) {
            ok = false;
            continue;
        }
        if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) ok = false;
    }
    return ok;
}

}  // namespace

bool removeBeneath(int base, const std::string& name) {
    if (::unlinkat(base, name.c_str(), 0) == 0 || errno == ENOENT) return true;
    if (errno != EISDIR && errno != EPERM) return false;
    FileDescriptor folder(::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return errno == ENOENT;
    if (!emptyDirectory(folder.get(), 0)) return false;
    return ::unlinkat(base, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace zelvarin
