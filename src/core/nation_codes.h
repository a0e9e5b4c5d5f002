#pragma once
// Nation keys for maps that name nations only by their display names.
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace zelvarin {

struct NationCodeRow {
    const char* name;  // display name, UTF-8
    const char* code;  // three capital letters
};

// The fixed table of display names and their three-letter codes, sorted by
// the bytes of the names. Codes repeat (one code for several names of the
// same country); names do not.
const NationCodeRow* nationCodeTable();
std::size_t nationCodeTableSize();

// The code of a display name: first an exact match, then a match of the
// names with everything but ASCII letters and digits dropped and the letters
// lower-cased ("UNITED KINGDOM" and "united-kingdom" find "United Kingdom").
// "" when no row matches.
std::string nationCodeForName(const std::string& name);

// A three-letter tag made from a name: its first three initials, else its
// first three letters, padded with "X" ("XXX" without letters). When that
// tag is in `used`, the first free of its first two letters followed by
// 2, 3, ... 999; when all of those are taken too, the tag itself. Only ASCII
// letters count as letters; every other byte separates words. The caller
// adds the result to `used`.
std::string deriveNationTag(const std::string& name, const std::vector<std::string>& used);
// The same with the tags in use held as a set, for a loop that derives the
// tags of many nations.
std::string deriveNationTagFromSet(const std::string& name, const std::unordered_set<std::string>& used);

}  // namespace zelvarin
