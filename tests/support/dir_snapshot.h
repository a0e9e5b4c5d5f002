#pragma once
// What a directory holds, to compare before and after a call: every entry
// below it (links listed, never followed) with its content.
#include <map>
#include <string>

namespace zelvarin::test {

// Relative path -> "file:" + a regular file's bytes, "link:" + a link's
// target, or the entry's kind as a number. Entries whose relative path
// begins with `skip` (a destination and its temporaries) are left out.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& dir, const std::string& skip = "");

}  // namespace zelvarin::test
