#include "core/files.h"

#include <fcntl.h>
#include <unistd.h>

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
    // Only regular files: a stream opens a directory on Linux and reports an
    // absurd length, and a FIFO would block or have no length at all.
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(path, ec))) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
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
    // A symbolic link at the path (a map directory may hold links to
    // anywhere) is replaced by the file, never written through.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) fs::remove(path, ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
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

}  // namespace zelvarin
