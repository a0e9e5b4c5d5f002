/*
 * Builds the last-error text for a caught exception, falling back to the out-of-memory text when
 * building it throws, and allocates World handles without letting a failed allocation escape.
 */
#include "api/api_boundary.h"

#include <new>
#include <string>

#include "core/report.h"

namespace zelvarin {

void setCaughtError(std::initializer_list<std::string_view> prefix, const char* message) noexcept {
    if (prefix.size() == 0) return;
    try {
        std::string text;
        for (const std::string_view piece : prefix) text += piece;
        text += message;
        setLastError(text);
    } catch (...) {
        setLastErrorOutOfMemory();
    }
}

std::unique_ptr<zv_world> newWorldHandle() noexcept {
    try {
        return std::unique_ptr<zv_world>(new zv_world);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace zelvarin
