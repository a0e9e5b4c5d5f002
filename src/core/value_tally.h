#pragma once
// Values a reader met inside the members it knows and could not take as they
// stand: of another JSON kind than the field wants (read as absent), a
// fraction where a whole number is wanted (cut toward zero), a number beyond
// the field's range (held at its limit), a member named twice. Each is
// counted under the file it came from, and each file gets one warning that
// names a few of them, with how often and where first, and counts the rest.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/json_parse.h"
#include "core/name_tally.h"
#include "core/report.h"

namespace zelvarin {

// What a field wants of its JSON value.
enum class WantedValue {
    Number,  // any JSON number, read as a double
    Int32,   // a whole number within 32 bits (a strict read also takes a flag)
    Int64,   // a whole number within 64 bits
    Text,
    Flag,
    Object,
    Array,
};

// Why `value` is not read as it stands for a field that wants `wanted`, or
// "" when it is: "not a number", "not a text", "not a flag", "not an object",
// "not an array", "a fraction, cut toward zero", "beyond 32 bits, held at the
// limit", "beyond 64 bits, held at the limit". `flagIsNumber`: a flag counts
// as the number 1 or 0 (the strict 32-bit reads take it so).
std::string_view valueOddity(const Json& value, WantedValue wanted, bool flagIsNumber = false);

class ValueTally {
public:
    // One more value in `file` not read as it stands: `what` names it (a
    // quoted key, or a few words), `why` says what became of it, `noun`
    // what the count counts, and `where` the entry it was first met in
    // (shown as `e.g. "where"`; nothing when empty).
    void add(const std::string& file, std::string_view what, std::string_view why, const CountNoun* noun,
             std::string_view where);
    // Checks `value` with valueOddity and adds it when it is odd. True when
    // it was read as it stands.
    bool check(const std::string& file, const Json& value, WantedValue wanted, std::string_view what,
               const CountNoun* noun, std::string_view where, bool flagIsNumber = false);
    // Checks the member `key` of `object` when `object` is an object that
    // has it.
    bool checkMember(const std::string& file, const Json& object, const char* key, WantedValue wanted,
                     const CountNoun* noun, std::string_view where, bool flagIsNumber = false);

    bool empty() const { return files_.empty(); }
    // One warning with this code per file, in the order the files were
    // first met: file + ": values not read as written: " + the tally + "; a
    // map written from this one holds them as read".
    void report(Report& report, const char* code) const;

private:
    NameTally& tallyOf(const std::string& file);
    std::vector<std::pair<std::string, NameTally>> files_;
    std::unordered_map<std::string, std::size_t> positions_;
};

// Members named twice in one JSON object of one file, as the parser found
// them (JSON pointers of the first few and how many in all), for the warning
// file + ": members named twice in one object: " + the pointers + "; only
// the last of each is read"; nothing when there are none.
void reportDuplicateMembers(const std::string& file, const JsonDuplicateMembers& duplicates, Report& report,
                            const char* code);

}  // namespace zelvarin
