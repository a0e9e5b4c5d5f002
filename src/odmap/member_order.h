#pragma once
// Giving a freshly built archive the member layout of the archive it was
// read from: the members the source had go back to their source places with
// their source times, its directory entries come back, and the members the
// source did not have follow in the order they were built.
#include <vector>

#include "core/json.h"
#include "core/zip_archive.h"
#include "sidecar/sidecar_storage.h"

namespace zelvarin {

// `order` is the record the reader keeps of every source entry in archive
// order: normally an array of {"name": text, "dir": flag, "mtime": seconds}
// (the member values of an object are walked the same way, null is an empty
// record, any other single value is one element).
//
// Each element places the first entry of its name not placed yet (files and
// directories alike), giving it the element's time; an element with "dir"
// true adds an empty directory entry of its name unless one is already in
// the new order. Entries no element placed follow in their current order and
// keep their time (0: stamped with the time of writing).
//
// An added directory's name always ends in "/" (a source may mark a
// directory by its attribute alone, which unpacking tools ignore: "flags"
// comes back as "flags/"). A directory is left out when its name is unsafe
// (unsafeDirectoryNameReason) or when a file of the archive has its name, since
// no folder can be unpacked where that file lies; the directories left out
// are returned, in the order met, each once.
//
// Elements are read strictly: one that is not an object raises the JSON
// library's type error 306, a "name" that is no text, a "dir" that is no
// flag or an "mtime" (read only when used) that is no number raises type
// error 302. The archive is changed only when the whole record was read.
// A floating "mtime" is cut toward zero and one beyond 64 bits clamps; the
// zip layer holds times outside what a zip can store at its nearest end.
std::vector<RefusedName> restoreMemberOrder(Archive& archive, const Json& order);

}  // namespace zelvarin
