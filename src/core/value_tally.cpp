/*
 * Checks JSON values against the kind a field wants, and collects the ones that cannot be read as
 * written into one warning per file. valueOddity returns a reason string, or an empty one when the
 * value is fine. ValueTally::check and checkMember pass any non-empty reason to add, which files
 * it under its file's NameTally. files_ keeps the files in the order they were first met, and
 * positions_ maps each name to its index there, so report can emit the warnings in that order.
 */
#include "core/value_tally.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace zelvarin {

namespace {

constexpr std::string_view kFraction = "a fraction, cut toward zero";

// Integer kinds are tested first and floating values last, because a whole number that came in as
// an integer is never a fraction.
template <class Int>
std::string_view integerOddity(const Json& value, std::string_view beyond) {
    // Unsigned values are compared as uint64_t, since one above the int64_t maximum would not fit
    // the signed read below.
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())
                   ? beyond
                   : std::string_view();
    }
    if (value.is_number_integer()) {
        const std::int64_t v = value.get<std::int64_t>();
        // For Int32, -2147483649 is below the minimum and is reported as beyond.
        return v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max() ? beyond
                                                                                           : std::string_view();
    }
    const double v = value.get<double>();
    // -2^(n-1) and 2^(n-1) are exact in a double; the second is one past
    // the largest value.
    constexpr double low = static_cast<double>(std::numeric_limits<Int>::min());
    // For Int32, low is -2147483648.0 and -low is 2147483648.0. Both 2147483648.0 and NaN are
    // beyond, and the two comparisons also catch both infinities.
    if (std::isnan(v) || v >= -low || v < low) return beyond;
    // 2.5 differs from its truncation, so it is a fraction; 3.0 is read as it stands.
    return v != std::trunc(v) ? kFraction : std::string_view();
}

}  // namespace

std::string_view valueOddity(const Json& value, WantedValue wanted, bool flagIsNumber) {
    switch (wanted) {
        case WantedValue::Number:
            return value.is_number() ? std::string_view() : "not a number";
        case WantedValue::Int32:
        case WantedValue::Int64:
            // This test comes before is_number, because JSON flags are not numbers; without
            // flagIsNumber a flag gets "not a number".
            if (value.is_boolean() && flagIsNumber) return "a flag, read as a number";
            if (!value.is_number()) return "not a number";
            if (wanted == WantedValue::Int32) {
                return integerOddity<std::int32_t>(value, "beyond 32 bits, held at the limit");
            }
            return integerOddity<std::int64_t>(value, "beyond 64 bits, held at the limit");
        case WantedValue::Text:
            return value.is_string() ? std::string_view() : "not a text";
        case WantedValue::Flag:
            return value.is_boolean() ? std::string_view() : "not a flag";
        case WantedValue::Object:
            return value.is_object() ? std::string_view() : "not an object";
        case WantedValue::Array:
            return value.is_array() ? std::string_view() : "not an array";
    }
    // Reached only for a value outside the listed enumerators; it counts as read as it stands.
    return {};
}

// emplace keeps the existing index for a file already seen. For a new file the index is
// files_.size() before the push, which matches its slot.
NameTally& ValueTally::tallyOf(const std::string& file) {
    const auto [at, added] = positions_.emplace(file, files_.size());
    if (added) files_.emplace_back(file, NameTally());
    return files_[at->second].second;
}

void ValueTally::add(const std::string& file, std::string_view what, std::string_view why, const CountNoun* noun,
                     std::string_view where) {
    std::string label(what);
    label += ' ';
    label += why;
    // For example, the label is the quoted key followed by "not a number".
    tallyOf(file).add(label, noun, where.empty() ? std::string() : "e.g. " + quotedName(where));
}

bool ValueTally::check(const std::string& file, const Json& value, WantedValue wanted, std::string_view what,
                       const CountNoun* noun, std::string_view where, bool flagIsNumber) {
    const std::string_view why = valueOddity(value, wanted, flagIsNumber);
    if (why.empty()) return true;
    add(file, what, why, noun, where);
    return false;
}

bool ValueTally::checkMember(const std::string& file, const Json& object, const char* key, WantedValue wanted,
                             const CountNoun* noun, std::string_view where, bool flagIsNumber) {
    // A missing member, or a parent that is not an object, counts as read as it stands, so this
    // returns true.
    if (!object.is_object()) return true;
    const auto it = object.find(key);
    if (it == object.end()) return true;
    return check(file, *it, wanted, quotedName(key), noun, where, flagIsNumber);
}

void ValueTally::report(Report& report, const char* code) const {
    for (const auto& [file, tally] : files_) {
        addWarning(report, code,
                   file + ": values not read as written: " + tally.describe() +
                       "; a map written from this one holds them as read");
    }
}

void reportDuplicateMembers(const std::string& file, const JsonDuplicateMembers& duplicates, Report& report,
                            const char* code) {
    if (duplicates.count == 0) return;
    std::string list;
    for (std::size_t i = 0; i < duplicates.first.size(); ++i) {
        if (i > 0) list += ", ";
        list += quotedName(duplicates.first[i]);
    }
    // first holds only the first few; with count 7 and three listed, " and 4 more" is appended.
    if (duplicates.count > duplicates.first.size()) {
        list += " and " + std::to_string(duplicates.count - duplicates.first.size()) + " more";
    }
    addWarning(report, code,
               file + ": members named twice in one object: " + list + "; only the last of each is read");
}

}  // namespace zelvarin
