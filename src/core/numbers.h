#pragma once
// Doubles to integers, defined for every double: a NaN gives 0 and a value
// beyond the target's range clamps to its lowest or highest value.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace zelvarin {

namespace detail {

// True when `value` is a NaN or lies beyond the range of Int, with `bound`
// the value it takes then. The bounds -2^(n-1) and 2^(n-1) are exact powers
// of two, so the comparisons are exact in double; 2^(n-1) itself, one past
// the largest value, already clamps.
template <class Int>
bool clampsToBound(double value, Int& bound) {
    static_assert(std::is_signed_v<Int>);
    if (std::isnan(value)) {
        bound = 0;
        return true;
    }
    constexpr double low = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double high = -low;
    if (value >= high) {
        bound = std::numeric_limits<Int>::max();
        return true;
    }
    if (value <= low) {
        bound = std::numeric_limits<Int>::min();
        return true;
    }
    return false;
}

}  // namespace detail

// Cut toward zero.
template <class Int>
Int truncateToInt(double value) {
    Int bound = 0;
    if (detail::clampsToBound(value, bound)) return bound;
    return static_cast<Int>(value);
}

// Rounded half away from zero. Within the range every double this large is
// already whole, so the rounding cannot step past the largest value.
inline std::int64_t roundToInt64(double value) {
    std::int64_t bound = 0;
    if (detail::clampsToBound(value, bound)) return bound;
    return std::llround(value);
}

}  // namespace zelvarin
