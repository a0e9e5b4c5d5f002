#pragma once
// An owned file descriptor, and opening a path below a directory that is
// already open without ever following a symbolic link on the way. Everything
// below a map directory (or a directory the library made) goes through these,
// so that a link planted or swapped in anywhere below it, during a call as
// well as before it, can neither take a read nor a write outside it.
#include <sys/types.h>

#include <string>

namespace zelvarin {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor over; this object no longer closes it.
    int release();
    // Closes what is held (if anything) and takes `fd`.
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Opens `relative` ("a/b/c", pieces separated by "/") below the open
// directory `base` (AT_FDCWD for the working directory), one piece at a time:
// every piece but the last is opened as a directory with O_PATH (it need only be
// searchable) and O_NOFOLLOW, the last
// with `flags | O_NOFOLLOW | O_CLOEXEC` (and `mode` where it is created).
// Empty and "." pieces are skipped; an absolute path or a ".." piece is
// refused (EXDEV), so the result is always below `base`. An invalid
// descriptor, with errno set, on any failure; a link anywhere on the way
// gives ELOOP or ENOTDIR.
FileDescriptor openBeneath(int base, const std::string& relative, int flags, mode_t mode = 0);

// Creates the directory `name` (one piece) in the open directory `base` and
// opens it, O_DIRECTORY | O_NOFOLLOW: exclusively, so that what is opened is
// the directory this call made and nothing that stood there before (EEXIST
// then). An invalid descriptor, with errno set, on any failure.
FileDescriptor makeDirectoryBeneath(int base, const std::string& name, mode_t mode);

// Removes `name` (one piece) from the open directory `base`: a file, a link
// (never followed) or a directory with everything below it, each folder
// entered through a descriptor opened with O_NOFOLLOW, so that a link swapped
// in during the removal is removed rather than followed. True when nothing
// stands at the name afterwards. It allocates nothing, so it may run while
// memory runs out; a tree nested deeper than kMaxRemovalDepth folders is
// not removed (ELOOP).
inline constexpr int kMaxRemovalDepth = 256;
bool removeBeneath(int base, const std::string& name) noexcept;

}  // namespace zelvarin
