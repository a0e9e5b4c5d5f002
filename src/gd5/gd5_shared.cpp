#include "gd5/gd5_shared.h"

#include <exception>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

#include "core/files.h"
#include "core/json_parse.h"
#include "core/text.h"
#include "gd5/gd5_codes.h"
#include "gd5/gd5_layout.h"

namespace zelvarin {

namespace fs = std::filesystem;

bool readGd5File(const std::string& path, Bytes& out, Report& report) {
    if (readFileBytes(path, out)) return true;
    const std::string reason = unreadableReason(path);
    if (!reason.empty()) addWarning(report, gd5codes::kUnreadable, path + " was not read: " + reason);
    return false;
}

namespace {

Json parseJsonBytes(const std::string& path, const Bytes& bytes, Report& report, std::size_t wrapperDepth) {
    if (bytes.empty()) return nullptr;
    try {
        return parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), wrapperDepth);
    } catch (const Json::exception& e) {
        // Only the JSON library's own errors say the file is no valid JSON:
        // memory running out is the call's failure, not a file skipped.
        addWarning(report, gd5codes::kBadJson, path + " is not valid JSON and was skipped: " + e.what());
        return nullptr;
    }
}

}  // namespace

Json readJsonFile(const std::string& path, Report& report, std::size_t wrapperDepth) {
    Bytes bytes;
    if (!readGd5File(path, bytes, report)) return nullptr;
    return parseJsonBytes(path, bytes, report, wrapperDepth);
}

std::string findResearchTemplate(const std::string& directory) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(directory, ec);
    if (ec) return "";
    // Each step up must leave one directory: "map/" or "map/." would
    // otherwise be a level of their own and the search end one short.
    fs::path d = normalPath(absolute.string());
    for (int i = 0; i < 5 && !d.empty(); ++i) {
        const fs::path candidate = d / gd5::files::kResearchTemplate;
        std::error_code statError;
        const fs::file_status st = fs::status(candidate, statError);
        if (!statError && fs::exists(st)) return candidate.string();
        if (!d.has_parent_path() || d.parent_path() == d) break;
        d = d.parent_path();
    }
    return "";
}

Json readResearchTemplate(const std::string& directory, Report& report) {
    const std::string path = findResearchTemplate(directory);
    if (path.empty()) return Json::object();
    Bytes bytes;
    if (!readGd5File(path, bytes, report)) return Json::object();
    Report scratch;
    Json tree = parseJsonBytes(path, bytes, scratch, 0);
    return tree.is_object() ? tree : Json::object();
}

std::int32_t parseFortLevel(const std::string& building) {
    static const std::string prefix = gd5::values::kFortPrefix;
    if (!startsWith(building, prefix)) return 0;
    const std::string_view rest = std::string_view(building).substr(prefix.size());
    if (rest.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return 0;
        // Saturate: a digit string too long for 64 bits is far above 20 anyway.
        if (value > 1000) continue;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value >= 1 && value <= 20 ? static_cast<std::int32_t>(value) : 0;
}

}  // namespace zelvarin
