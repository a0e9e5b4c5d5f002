#pragma once
// The members of an in-memory Archive by name, for loops that look up or
// store many members: findArchiveEntry and putArchiveBytes scan the whole
// archive for each name, which over every member of a large archive would
// cost members x members.
#include <cstddef>
#include <string>
#include <unordered_map>

#include "core/zip_archive.h"

namespace zelvarin {

// Holds, for each name, the first entry that is not a directory, as
// findArchiveEntry finds it. The archive may change only through put()
// while the index is in use.
class ArchiveIndex {
public:
    explicit ArchiveIndex(const Archive& archive);

    // findArchiveEntry(archive, name), in constant time.
    const ZipEntry* find(const std::string& name) const;
    // putArchiveBytes(archive, name, bytes), in constant time: `archive` is
    // the one the index was made from.
    void put(Archive& archive, const std::string& name, Bytes bytes);

private:
    const Archive* archive_;
    std::unordered_map<std::string, std::size_t> first_;
};

}  // namespace zelvarin
