#pragma once
// The boundary every exported function's work runs inside: no exception
// leaves it. A caught exception becomes the call's documented failure result
// and a last-error text made of the call's fixed prefix and the exception's
// message; where memory is too short even for that text, the last error says
// "out of memory".
#include <exception>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>

#include "api/handles.h"

namespace zelvarin {

// Sets the last error to the pieces of `prefix` followed by `message`, or to
// "out of memory" when that text cannot be built. An empty prefix leaves the
// last error alone: the call's failure result says all it documents.
void setCaughtError(std::initializer_list<std::string_view> prefix, const char* message) noexcept;

// Runs `body` and returns what it returns; an exception leaving it gives
// `failure`, with the last error set by setCaughtError. The pieces of the
// prefix are joined only when an exception was caught.
template <typename Result, typename Body>
Result guardedCall(Result failure, std::initializer_list<std::string_view> prefix, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& e) {
        setCaughtError(prefix, e.what());
    } catch (...) {
        setCaughtError(prefix, "unknown exception");
    }
    return failure;
}

// A new World handle with a default World; nullptr when it cannot be
// allocated or constructed (the caller reports "out of memory").
std::unique_ptr<zv_world> newWorldHandle() noexcept;

}  // namespace zelvarin
