#pragma once
// The Report of one call and the per-thread last-error text.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"

namespace zelvarin {

enum Severity : std::int32_t { kInfo = 0, kWarning = 1, kError = 2 };

struct Diagnostic {
    std::int32_t severity = kInfo;
    std::string code;
    std::string message;
};

struct Report {
    std::vector<Diagnostic> diagnostics;
    std::int32_t worst = 0;  // highest severity added; never goes down
};

// Append one diagnostic and raise `worst`. Code and message are moved in.
void addError(Report& report, std::string code, std::string message);
void addWarning(Report& report, std::string code, std::string message);
void addInfo(Report& report, std::string code, std::string message);

// "info", "warning", or "error" (for 2 and every other value).
const char* severityName(std::int32_t severity);

// [{"severity","code","message"}, ...] in Report order.
Json reportToJson(const Report& report);

// Never throws: when the text cannot be stored for lack of memory, the last
// error says "out of memory".
void setLastError(const std::string& text) noexcept;
void setLastErrorOutOfMemory() noexcept;
const std::string& lastError();

}  // namespace zelvarin
