/*
 * Walks a directory tree once and maps each entry's path relative to it onto a string standing for
 * its content, so two snapshots taken before and after a call compare with ==.
 */
#include "support/dir_snapshot.h"

#include <filesystem>
#include <system_error>

#include "core/files.h"

namespace zelvarin::test {

namespace fs = std::filesystem;

Snapshot snapshot(const std::string& dir, const std::string& skip) {
    Snapshot found;
    std::error_code ec;
    // An error opening or stepping the iterator ends the walk quietly and returns what was
    // gathered so far.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string rel = it->path().lexically_relative(dir).string();
        if (!skip.empty() && rel.rfind(skip, 0) == 0) continue;
        // symlink_status describes the link itself, so a link is recorded by its target and never
        // by the bytes it points at; a file that cannot be read keeps its kind number.
        const fs::file_type type = it->symlink_status().type();
        std::string what = std::to_string(static_cast<int>(type));
        if (type == fs::file_type::regular) {
            Bytes bytes;
            if (readFileBytes(it->path().string(), bytes)) what = "file:" + std::string(bytes.begin(), bytes.end());
        } else if (type == fs::file_type::symlink) {
            what = "link:" + fs::read_symlink(it->path()).string();
        }
        found[rel] = what;
    }
    return found;
}

}  // namespace zelvarin::test
