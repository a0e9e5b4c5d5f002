#include "core/report.h"

#include <utility>

namespace zelvarin {

namespace {

thread_local std::string t_lastError;

// The C interface hands texts out NUL-terminated, so a zero byte in one (a
// member or script name that holds one) would cut it short there: each is
// written as the two characters "\0", the whole text travelling.
std::string escapedNul(std::string&& text) {
    if (text.find('\0') == std::string::npos) return std::move(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\0') {
            out += "\\0";
        } else {
            out += c;
        }
    }
    return out;
}

void add(Report& report, std::int32_t severity, std::string&& code, std::string&& message) {
    report.diagnostics.push_back(Diagnostic{severity, escapedNul(std::move(code)), escapedNul(std::move(message))});
    if (report.worst < severity) report.worst = severity;
}

}  // namespace

void addError(Report& report, std::string code, std::string message) {
    add(report, kError, std::move(code), std::move(message));
}
void addWarning(Report& report, std::string code, std::string message) {
    add(report, kWarning, std::move(code), std::move(message));
}
void addInfo(Report& report, std::string code, std::string message) {
    add(report, kInfo, std::move(code), std::move(message));
}

const char* severityName(std::int32_t severity) {
    switch (severity) {
        case kInfo: return "info";
        case kWarning: return "warning";
        default: return "error";
    }
}

Json reportToJson(const Report& report) {
    Json out = Json::array();
    for (const auto& d : report.diagnostics) {
        Json entry = Json::object();
        entry["severity"] = severityName(d.severity);
        entry["code"] = d.code;
        entry["message"] = d.message;
        out.push_back(std::move(entry));
    }
    return out;
}

void setLastError(const std::string& text) noexcept {
    try {
        if (text.find('\0') == std::string::npos) {
            t_lastError = text;
        } else {
            t_lastError = escapedNul(std::string(text));
        }
    } catch (...) {
        setLastErrorOutOfMemory();
    }
}

void setLastErrorOutOfMemory() noexcept {
    // Shorter than the smallest capacity a string has, so no allocation is
    // needed; the fallback only guards against a library that would make one.
    try {
        t_lastError.assign("out of memory");
    } catch (...) {
        t_lastError.clear();
    }
}

const std::string& lastError() { return t_lastError; }

}  // namespace zelvarin
