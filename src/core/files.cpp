#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/text.h"

namespace zelvarin {

namespace fs = std::filesystem;

bool pathExists(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec) return false;
    return st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(fs::status(path, ec));
}

bool makeDirectories(const std::string& path) {
    return openDirectoryPath(path, true, nullptr, true).valid();
}

namespace {

// The path without the separators it ends in ("/" stays): a trailing
// separator would make the kernel follow a link at the last piece.
std::string withoutTrailingSeparators(const std::string& path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    return path.substr(0, end);
}

}  // namespace

FileDescriptor openDirectoryPath(const std::string& path, bool create, bool* created, bool followLink) {
    if (created != nullptr) *created = false;
    if (path.empty()) {
        errno = ENOENT;
        return FileDescriptor();
    }
    const std::string trimmed = withoutTrailingSeparators(path);
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    FileDescriptor direct(::open(trimmed.c_str(), flags));
    if (direct.valid() || !create || errno != ENOENT) return direct;

    const std::size_t slash = trimmed.rfind('/');
    const std::string leaf = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") {
        errno = ENOENT;
        return FileDescriptor();
    }
    FileDescriptor parent;
    if (slash == std::string::npos) {
        parent.reset(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    } else {
        parent = openDirectoryPath(slash == 0 ? std::string("/") : trimmed.substr(0, slash), true, nullptr, true);
    }
    if (!parent.valid()) return FileDescriptor();
    // Made here, or by someone else in between: either way it is opened
    // below the parent just resolved, and only as a directory.
    const bool made = ::mkdirat(parent.get(), leaf.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) return FileDescriptor();
    FileDescriptor fd(::openat(parent.get(), leaf.c_str(), flags));
    if (fd.valid() && made && created != nullptr) *created = true;
    return fd;
}

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return (fs::path(directory) / fs::path(name)).string();
}

std::string normalPath(const std::string& path) {
    fs::path normal = fs::path(path).lexically_normal();
    // "a/b/" keeps its separator through lexically_normal; the root is kept.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal.string();
}

namespace {

std::atomic<BeforeOpenHook> beforeOpenHook{nullptr};

FileKind kindOfStatus(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return FileKind::Regular;
    if (S_ISDIR(st.st_mode)) return FileKind::Directory;
    if (S_ISLNK(st.st_mode)) return FileKind::Link;
    if (S_ISFIFO(st.st_mode)) return FileKind::Fifo;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return FileKind::Device;
    if (S_ISSOCK(st.st_mode)) return FileKind::Socket;
    return FileKind::Unknown;
}

// Reads the entry `name` (one piece) of the open directory `dir`; `shown`
// is what the hook is told. Only regular files, and never through a link: a
// map must not be able to pull a file from elsewhere on the disk into what is
// read from it. A device is not even opened, since opening some has effects
// of its own; what is opened is opened without following a link and
// without waiting (a FIFO swapped in after the look opens at once), and is
// read only when the descriptor itself turns out to be a regular file of a
// length within the bound.
bool readEntry(int dir, const std::string& name, const std::string& shown, Bytes& out) {
    if (name.empty() || name == "." || name == "..") return false;
    struct stat seen {};
    if (::fstatat(dir, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) return false;
    callBeforeOpenHook(shown);
    const FileDescriptor fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxReadFileBytes) return false;
    Bytes bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // An error, or a file cut shorter than it was while being read.
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    out = std::move(bytes);
    return true;
}

// "a/b/c" -> "a/b" and "c"; "c" -> "" and "c".
std::pair<std::string, std::string> splitLastPiece(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {std::string(), path};
    return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

}  // namespace

bool readFileBytes(const std::string& path, Bytes& out) {
    const auto [parent, name] = splitLastPiece(path);
    if (parent.empty()) return readEntry(AT_FDCWD, name, path, out);
    const FileDescriptor dir = openDirectoryByPath(parent);
    return dir.valid() && readEntry(dir.get(), name, path, out);
}

bool readFileBytesAt(int base, const std::string& relative, Bytes& out) {
    if (relative.empty() || relative.front() == '/') return false;
    const auto [parent, name] = splitLastPiece(relative);
    if (parent.empty()) return readEntry(base, name, relative, out);
    const FileDescriptor dir = openBeneath(base, parent, O_PATH | O_DIRECTORY);
    return dir.valid() && readEntry(dir.get(), name, relative, out);
}

FileDescriptor openDirectoryByPath(const std::string& path) {
    if (path.empty()) return FileDescriptor();
    return FileDescriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool writeFileBeneath(int base, const std::string& name, const void* data, std::size_t count) {
    const int fd = ::openat(base, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    bool ok = true;
    for (std::size_t done = 0; done < count;) {
        const ssize_t wrote = ::write(fd, bytes + done, count - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // On the disk before anything is moved over it or named after it, so a
    // power loss leaves the whole file or none. A full disk or a failed
    // write-back may show only here.
    if (ok) {
        while (::fsync(fd) != 0) {
            if (errno == EINTR) continue;
            ok = errno == EINVAL || errno == EROFS;
            break;
        }
    }
    if (::close(fd) != 0) ok = false;
    if (!ok) ::unlinkat(base, name.c_str(), 0);
    return ok;
}

bool writeFileBeneath(int base, const std::string& name, const Bytes& bytes) {
    return writeFileBeneath(base, name, bytes.data(), bytes.size());
}

bool writeFile(const std::string& path, const void* data, std::size_t count) {
    const fs::path full(path);
    const std::string name = full.filename().string();
    if (name.empty() || name == "." || name == "..") return false;
    const std::string parentPath = full.parent_path().string();
    // The folder is opened once, and the file replaced below it: a folder
    // swapped for a link in between takes the write nowhere else.
    const FileDescriptor parent = parentPath.empty()
                                      ? FileDescriptor(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
                                      : openDirectoryPath(parentPath, true, nullptr, true);
    if (!parent.valid()) return false;
    // A file or a link at the path is replaced, never written through: a
    // link (a map directory may hold links to anywhere) or a file hard-linked
    // to one elsewhere would carry the write out of the map. Anything else (a
    // directory, a FIFO that would block, a device) is neither opened nor
    // removed.
    const FileKind kind = fileKindBeneath(parent.get(), name);
    if (kind == FileKind::Regular || kind == FileKind::Link) {
        ::unlinkat(parent.get(), name.c_str(), 0);
    } else if (kind != FileKind::None) {
        return false;
    }
    return writeFileBeneath(parent.get(), name, data, count);
}

bool writeFileBytes(const std::string& path, const Bytes& bytes) {
    return writeFile(path, bytes.data(), bytes.size());
}

bool writeFileText(const std::string& path, const std::string& text) {
    return writeFile(path, text.data(), text.size());
}

FileKind fileKindOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? FileKind::None : FileKind::Unknown;
    return kindOfStatus(st);
}

FileKind fileKindBeneath(int base, const std::string& relative, std::string& stoppedAt) {
    stoppedAt.clear();
    if (!relative.empty() && relative.front() == '/') return FileKind::Unknown;
    const std::vector<std::string> pieces = splitString(relative, '/');
    FileDescriptor held;
    int at = base;
    std::string last;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") return FileKind::Unknown;
        if (!last.empty()) {
            // The piece before this one must be a folder to go on.
            struct stat st {};
            if (::fstatat(at, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                return errno == ENOENT || errno == ENOTDIR ? FileKind::None : FileKind::Unknown;
            }
            if (S_ISLNK(st.st_mode)) return FileKind::Link;
            if (!S_ISDIR(st.st_mode)) return FileKind::None;
            FileDescriptor next(::openat(at, last.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next.valid()) return FileKind::Unknown;
            held = std::move(next);
            at = held.get();
            stoppedAt += '/';
        }
        stoppedAt += piece;
        last = piece;
    }
    if (last.empty()) return FileKind::Directory;  // the base itself
    struct stat st {};
    if (::fstatat(at, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileKind::None : FileKind::Unknown;
    }
    return kindOfStatus(st);
}

FileKind fileKindBeneath(int base, const std::string& name) {
    struct stat st {};
    if (::fstatat(base, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? FileKind::None : FileKind::Unknown;
    }
    return kindOfStatus(st);
}

const char* fileKindName(FileKind kind) {
    switch (kind) {
        case FileKind::None: return "nothing";
        case FileKind::Regular: return "a regular file";
        case FileKind::Directory: return "a directory";
        case FileKind::Link: return "a symbolic link";
        case FileKind::Fifo: return "a FIFO";
        case FileKind::Device: return "a device";
        case FileKind::Socket: return "a socket";
        case FileKind::Unknown: break;
    }
    return "unknown";
}

std::string unreadableReason(const std::string& path) { return unreadableReason(fileKindOf(path)); }

std::string unreadableReason(FileKind kind) {
    if (kind == FileKind::None) return "";
    if (kind == FileKind::Regular || kind == FileKind::Unknown) return "it could not be read";
    return std::string("it is ") + fileKindName(kind);
}

void setBeforeOpenHookForTesting(BeforeOpenHook hook) { beforeOpenHook.store(hook); }

void callBeforeOpenHook(const std::string& relative) {
    if (const BeforeOpenHook hook = beforeOpenHook.load()) hook(relative);
}

}  // namespace zelvarin
