#include "gd5/gd5_other_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "core/files.h"
#include "core/name_tally.h"
#include "core/staged_write.h"
#include "core/text.h"
#include "gd5/gd5_codes.h"
#include "gd5/gd5_layout.h"
#include "gd5/gd5_staging.h"
#include "sidecar/sidecar_storage.h"

namespace zelvarin {

namespace {

// What the reader reads, and what the writer writes and regenerates.
constexpr std::array<std::string_view, 8> kOwnNames = {
    gd5::files::kIdMap, gd5::files::kPolitical, gd5::files::kCores,   gd5::files::kTerrain,
    gd5::files::kMapData, gd5::files::kMeta,    gd5::files::kHistory, kSidecarDirectory,
};

// The folder a tech tree at the map directory itself lies in: its first
// component.
std::string_view techTreeFolder() {
    const std::string_view path = gd5::files::kResearchTemplate;
    return path.substr(0, path.find('/'));
}

bool isOwnEntry(const std::string& directory, const std::string& name) {
    if (std::find(kOwnNames.begin(), kOwnNames.end(), name) != kOwnNames.end()) return true;
    // A write under way, or one that was killed, leaves these; the next
    // write removes them.
    if (endsWith(name, kTemporarySuffix) || endsWith(name, kSetAsideSuffix)) return true;
    if (name == kPendingWriteRecord) return true;
    return name == techTreeFolder() &&
           fileKindOf(joinPath(directory, gd5::files::kResearchTemplate)) == FileKind::Regular;
}

}  // namespace

std::vector<std::string> otherMapDirectoryEntries(const std::string& directory) {
    std::vector<std::string> names;
    // The plain listing: readdir names each entry with its own type, a
    // link's target never looked at.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
    if (!listing) return names;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string listed(name);
        if (isOwnEntry(directory, listed)) continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::fstatat(::dirfd(listing.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(st.st_mode);
        }
        if (folder) listed += '/';
        names.push_back(std::move(listed));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void warnOfOtherMapFiles(const std::string& directory, Report& report) {
    const std::vector<std::string> names = otherMapDirectoryEntries(directory);
    if (names.empty()) return;
    NameTally tally;
    for (const std::string& name : names) tally.add(quotedName(name));
    addWarning(report, gd5codes::kNotKept,
               directory + ": not kept: " + tally.describe() +
                   " (not part of the map: a map written from this one leaves " + (names.size() == 1 ? "it" : "them") +
                   " out)");
}

}  // namespace zelvarin
