#include "core/report.h"

#include <utility>

namespace zelvarin {

namespace {

thread_local std::string t_lastError;

void add(Report& report, std::int32_t severity, std::string&& code, std::string&& message) {
    report.diagnostics.push_back(Diagnostic{severity, std::move(code), std::move(message)});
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
        t_lastError = text;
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
