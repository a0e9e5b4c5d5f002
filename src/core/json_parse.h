#pragma once
// The one way the library turns JSON text into a Json value. Every reader
// (interchange documents, map members, sidecars, scripted events) parses
// through parseJson so that all of them share the same strictness and the
// same nesting limit.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace zelvarin {

// Deepest nesting of arrays and objects parseJson accepts: a top-level
// array or object is level 1. Deeper values are refused because copying,
// comparing or printing a Json value recurses once per level.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Most values (scalars, arrays and objects, at every level) one document
// may hold. A parsed value weighs far more than its text ("[]" two bytes,
// an empty array in memory some 50), so without a bound a small document
// could fill the memory. The largest document of a map holds about 46
// values per province (GD5's map_data.json: 1,600,000 at 35,000 provinces,
// 4,650,000 at 100,000), so this admits maps of some 170,000 provinces.
inline constexpr std::size_t kMaxJsonValues = 8'000'000;

// Parses `text` as exactly one JSON value into the insertion-ordered Json
// type (members keep the order of the text; a repeated key keeps its first
// position and its last value).
//
// - Comments are rejected, and nothing but white space may follow the value.
// - At most kMaxJsonValues values ("... parse error: more than 8000000
//   values" beyond).
// - Every failure is an exception derived from std::exception and carrying
//   the JSON library's own message:
//     Json::parse_error  (syntax errors, invalid UTF-8 in strings, an empty
//                         text, and nesting deeper than kMaxJsonDepth, whose
//                         message reads "... parse error at line L, column C:
//                         nesting deeper than 512 levels")
//     Json::out_of_range (a number too large for a double, error 406)
// - The text may hold any bytes; a file read into a byte vector is passed as
//   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()).
//
// `wrapperDepth` levels more are accepted in a document that wraps values
// read elsewhere (themselves within the limit) in that many levels of its
// own, and `maxValues` may be raised for a document that wraps several
// documents read elsewhere, so that what the library writes it can read
// back. The message of a document over `maxValues` names that number.
//
// Cost is linear in the text, also for objects of very many members.
Json parseJson(std::string_view text, std::size_t wrapperDepth = 0, std::size_t maxValues = kMaxJsonValues);

// Members a parse met a second time in the same object: how many, and the
// JSON pointers ("/nation_data/France", "~0" for "~" and "~1" for "/") of the
// first kShown of them, in the order met.
struct JsonDuplicateMembers {
    static constexpr std::size_t kShown = 5;
    std::size_t count = 0;
    std::vector<std::string> first;
};

// parseJson that also tells the members named twice in one object (the
// value read is still the last one). The cost stays linear in the text:
// a repeated name costs one step more than a new one, and only the first
// few are spelled out.
Json parseJson(std::string_view text, JsonDuplicateMembers& duplicates, std::size_t wrapperDepth = 0,
               std::size_t maxValues = kMaxJsonValues);

}  // namespace zelvarin
