#include "odmap/member_order.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/json_read.h"
#include "odmap/odmap_layout.h"
#include "sidecar/sidecar_storage.h"

namespace zelvarin {

namespace {

constexpr std::size_t kNewDirectory = std::numeric_limits<std::size_t>::max();

// One entry of the new order: an entry of the archive (by index) or a
// directory entry the source had and the archive lacks.
struct Slot {
    std::size_t source = kNewDirectory;
    std::int64_t mtime = 0;
    std::string name;  // only for a new directory
};

// The entries of one name in archive order; those before `next` are placed.
// An element always takes the first unplaced entry of its name, so the
// placed ones of a name are always a prefix.
struct SameName {
    std::vector<std::size_t> indices;
    std::size_t next = 0;
};

// A directory's name as written: with one trailing "/".
std::string directoryName(const std::string& name) {
    if (!name.empty() && name.back() == '/') return name;
    return name + "/";
}

template <class Visit>
void forEachElement(const Json& order, Visit&& visit) {
    if (order.is_null()) return;
    if (order.is_array() || order.is_object()) {
        for (const Json& element : order) visit(element);
        return;
    }
    visit(order);
}

}  // namespace

std::vector<RefusedName> restoreMemberOrder(Archive& archive, const Json& order) {
    std::unordered_map<std::string, SameName> byName;
    std::unordered_set<std::string> files;
    for (std::size_t i = 0; i < archive.size(); ++i) {
        byName[archive[i].name].indices.push_back(i);
        if (!archive[i].is_dir) files.insert(archive[i].name);
    }

    // The new order is planned on indices first, so that an element that
    // fails to read leaves the archive as it was.
    std::vector<Slot> slots;
    std::vector<bool> placed(archive.size(), false);
    // Directories by their name with one trailing "/".
    std::unordered_set<std::string> directoriesPlaced;
    std::vector<RefusedName> refused;
    std::unordered_set<std::string> refusedNames;
    forEachElement(order, [&](const Json& element) {
        const std::string name = readString(element, odmap::kZipOrderNameKey, "");
        const auto found = byName.find(name);
        if (found != byName.end() && found->second.next < found->second.indices.size()) {
            const std::size_t index = found->second.indices[found->second.next];
            const std::int64_t mtime = readInt64(element, odmap::kZipOrderMtimeKey, 0);
            ++found->second.next;
            placed[index] = true;
            slots.push_back(Slot{index, mtime, {}});
            if (archive[index].is_dir) directoriesPlaced.insert(directoryName(name));
        }
        if (!readBool(element, odmap::kZipOrderDirKey, false)) return;
        std::string directory = directoryName(name);
        if (directoriesPlaced.count(directory) != 0) return;
        // Added back only under a name that stays inside the archive, and
        // never over a file.
        std::string_view reason = unsafeDirectoryNameReason(directory);
        if (reason.empty() && files.count(directory.substr(0, directory.size() - 1)) != 0) {
            reason = "a file of the archive has that name";
        }
        if (!reason.empty()) {
            if (refusedNames.insert(directory).second) refused.push_back(RefusedName{directory, std::string(reason)});
            return;
        }
        const std::int64_t mtime = readInt64(element, odmap::kZipOrderMtimeKey, 0);
        directoriesPlaced.insert(directory);
        slots.push_back(Slot{kNewDirectory, mtime, std::move(directory)});
    });

    Archive result;
    result.reserve(archive.size() + slots.size());
    for (Slot& slot : slots) {
        if (slot.source == kNewDirectory) {
            ZipEntry directory;
            directory.name = std::move(slot.name);
            directory.is_dir = true;
            directory.mtime = slot.mtime;
            result.push_back(std::move(directory));
        } else {
            result.push_back(std::move(archive[slot.source]));
            result.back().mtime = slot.mtime;
        }
    }
    for (std::size_t i = 0; i < archive.size(); ++i) {
        if (!placed[i]) result.push_back(std::move(archive[i]));
    }
    archive = std::move(result);
    return refused;
}

}  // namespace zelvarin
