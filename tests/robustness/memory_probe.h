#pragma once
// How much the resident memory of this process grew at its peak while a
// piece of work ran, for tests that hostile input stays within a bound.
#include <functional>
#include <optional>

namespace zelvarin::test {

// The peak resident set during `work` minus the resident set before it, in
// KiB. Runs `work` in any case; nullopt when the system cannot reset the
// peak (no writable /proc/self/clear_refs), and the caller then checks only
// the outcome.
std::optional<long> peakGrowthKib(const std::function<void()>& work);

// A generous bound for work that must not hold a large picture or member in
// memory: far below any of the sizes the hostile inputs declare.
inline constexpr long kBoundedGrowthKib = 256 * 1024;

}  // namespace zelvarin::test
