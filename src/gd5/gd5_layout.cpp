/*
 * Splits a province id into its three low colour bytes, R first, and builds from them both the
 * "(R, G, B)" key text and the [R, G, B] map colour.
 */
#include "gd5/gd5_layout.h"

#include <cstdio>

namespace zelvarin {

std::array<int, 3> gd5ColorBytes(std::int64_t id) {
    // Casting to unsigned keeps a negative id's two's-complement low bytes, so -1 gives (255, 255,
    // 255).
    const auto bits = static_cast<std::uint64_t>(id);
    return {static_cast<int>(bits & 255u), static_cast<int>((bits >> 8) & 255u),
            static_cast<int>((bits >> 16) & 255u)};
}

std::string gd5ProvinceKey(std::int64_t id) {
    const std::array<int, 3> c = gd5ColorBytes(id);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "(%d, %d, %d)", c[0], c[1], c[2]);
    return buffer;
}

Json gd5MapColor(std::int64_t id) {
    const std::array<int, 3> c = gd5ColorBytes(id);
    return Json::array({c[0], c[1], c[2]});
}

}  // namespace zelvarin
