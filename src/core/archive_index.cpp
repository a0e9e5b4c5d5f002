/*
 * Maps each name to the index of its first non-directory entry, so find and put use a hash lookup;
 * put keeps the map in step with each entry it appends.
 */
#include "core/archive_index.h"

#include <utility>

namespace zelvarin {

ArchiveIndex::ArchiveIndex(const Archive& archive) : archive_(&archive) {
    first_.reserve(archive.size());
    for (std::size_t i = 0; i < archive.size(); ++i) {
        // emplace leaves an existing key alone, so among duplicate names the earliest entry is
        // kept.
        if (!archive[i].is_dir) first_.emplace(archive[i].name, i);
    }
}

const ZipEntry* ArchiveIndex::find(const std::string& name) const {
    const auto it = first_.find(name);
    return it == first_.end() ? nullptr : &(*archive_)[it->second];
}

void ArchiveIndex::put(Archive& archive, const std::string& name, Bytes bytes) {
    // With 3 entries, a new name maps to 3, the index push_back then gives it.
    const auto [it, added] = first_.try_emplace(name, archive.size());
    if (!added) {
        archive[it->second].bytes = std::move(bytes);
        return;
    }
    ZipEntry entry;
    entry.name = name;
    entry.bytes = std::move(bytes);
    archive.push_back(std::move(entry));
}

}  // namespace zelvarin
