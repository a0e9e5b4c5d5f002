#include "core/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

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

}  // namespace zelvarin
