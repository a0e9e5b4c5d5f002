/*
 * Parses one archive member as JSON, reporting any duplicate object members and turning a parse
 * failure into a warning and a null result. It also reads a single string or number member, giving
 * a fallback instead of failing.
 */
#include "odmap/odmap_member_json.h"

#include <string_view>

#include "core/json_parse.h"
#include "core/json_read.h"
#include "core/value_tally.h"
#include "odmap/odmap_codes.h"

namespace zelvarin {

Json readArchiveJson(const Archive& archive, const std::string& name, Report& report) {
    const ZipEntry* entry = findArchiveEntry(archive, name);
    // A missing entry and an empty one both give null with no report, so callers see them the same
    // way as an absent member.
    if (entry == nullptr || entry->bytes.empty()) return nullptr;
    try {
        JsonDuplicateMembers duplicates;
        Json value = parseJson(
            std::string_view(reinterpret_cast<const char*>(entry->bytes.data()), entry->bytes.size()), duplicates);
        reportDuplicateMembers(name, duplicates, report, odcodes::kDuplicate);
        return value;
    } catch (const Json::exception& e) {
        addWarning(report, odcodes::kBadJson, name + " is not valid JSON and was skipped: " + e.what());
        return nullptr;
    }
}

std::string jsonStringOr(const Json& value, const std::string& key, const std::string& fallback) {
    const Json* member = findMember(value, key);
    if (member == nullptr || !member->is_string()) return fallback;
    return member->get<std::string>();
}

double jsonNumberOr(const Json& value, const std::string& key, double fallback) {
    const Json* member = findMember(value, key);
    if (member == nullptr || !member->is_number()) return fallback;
    // Integer members are converted to double as well, so integers beyond 2^53 in magnitude lose
    // precision.
    return member->get<double>();
}

}  // namespace zelvarin
