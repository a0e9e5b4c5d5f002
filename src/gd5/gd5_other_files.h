#pragma once
// The entries of a GD5 map directory that are not the map: a preview, a
// read-me, a folder of translations. The reader leaves them where they are,
// and says so.
#include <string>
#include <vector>

#include "core/report.h"

namespace zelvarin {

// The names of the entries of `directory` other than the map's own files,
// its sidecar folder, the tech tree's "data" folder (when the tech tree is
// there) and the temporaries of a write under way, sorted, a directory's
// name with "/" after it. Entries are listed, never followed: a link is
// named as the file it is. Empty when the directory cannot be listed.
std::vector<std::string> otherMapDirectoryEntries(const std::string& directory);

// The warning "gd5.notkept" naming a few of those entries and counting the
// rest; nothing when there are none.
void warnOfOtherMapFiles(const std::string& directory, Report& report);

}  // namespace zelvarin
