#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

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
    std::error_code ec;
    fs::create_directories(path, ec);
    if (!ec) return true;
    return isDirectory(path);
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

bool readFileBytes(const std::string& path, Bytes& out) {
    // Only regular files, and never through a link: a map must not be able to
    // pull a file from elsewhere on the disk into what is read from it. A
    // stream opens a directory on Linux and reports an absurd length, and a
    // FIFO would block (O_NONBLOCK opens it at once) or have no length at all;
    // a device is not even opened, since opening some has effects of its own.
    if (fileKindOf(path) != FileKind::Regular) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::FILE* f = fdopen(fd, "rb");
    if (f == nullptr) {
        ::close(fd);
        return false;
    }
    if (std::fseek(f, 0, SEEK_END) != 0) {
        std::fclose(f);
        return false;
    }
    const long length = std::ftell(f);
    if (length < 0 || static_cast<std::uint64_t>(length) > kMaxReadFileBytes || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    std::size_t got = 0;
    if (length > 0) got = std::fread(out.data(), 1, out.size(), f);
    const bool ok = got == out.size() && std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

bool writeFile(const std::string& path, const void* data, std::size_t count) {
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) makeDirectories(parent.string());
    // A file or a link at the path is replaced, never written through: a
    // link (a map directory may hold links to anywhere) or a file hard-linked
    // to one elsewhere would carry the write out of the map. Anything else (a
    // directory, a FIFO that would block, a device) is neither opened nor
    // removed.
    const FileKind kind = fileKindOf(path);
    if (kind == FileKind::Regular || kind == FileKind::Link) {
        ::unlink(path.c_str());
    } else if (kind != FileKind::None) {
        return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    if (count != 0) ok = std::fwrite(data, 1, count, f) == count;
    // A full disk shows only when the buffered bytes are flushed or closed.
    if (std::fflush(f) != 0) ok = false;
    if (std::fclose(f) != 0) ok = false;
    return ok;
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
    if (S_ISREG(st.st_mode)) return FileKind::Regular;
    if (S_ISDIR(st.st_mode)) return FileKind::Directory;
    if (S_ISLNK(st.st_mode)) return FileKind::Link;
    if (S_ISFIFO(st.st_mode)) return FileKind::Fifo;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return FileKind::Device;
    if (S_ISSOCK(st.st_mode)) return FileKind::Socket;
    return FileKind::Unknown;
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

std::string unreadableReason(const std::string& path) {
    const FileKind kind = fileKindOf(path);
    if (kind == FileKind::None) return "";
    if (kind == FileKind::Regular || kind == FileKind::Unknown) return "it could not be read";
    return std::string("it is ") + fileKindName(kind);
}

}  // namespace zelvarin
