/*
 * Looks up provinces by id and nations by key with a linear scan that stops at the first match,
 * and checks that a raster's pixel count matches its size.
 */
#include "core/world.h"

namespace zelvarin {

namespace {

// One template serves the const and non-const overloads, and the return pointer takes the
// constness of W.
template <typename W>
auto findProvinceIn(W& world, std::int64_t id) -> decltype(&world.provinces[0]) {
    for (auto& province : world.provinces) {
        if (province.id == id) return &province;
    }
    return nullptr;
}

template <typename W>
auto findNationIn(W& world, const std::string& key) -> decltype(&world.nations[0]) {
    // An empty key returns before the scan, so no nation is ever matched by "".
    if (key.empty()) return nullptr;
    for (auto& nation : world.nations) {
        if (nation.key == key) return &nation;
    }
    return nullptr;
}

}  // namespace

const Province* findProvince(const World& world, std::int64_t id) { return findProvinceIn(world, id); }
Province* findProvince(World& world, std::int64_t id) { return findProvinceIn(world, id); }
const Nation* findNation(const World& world, const std::string& key) { return findNationIn(world, key); }
Nation* findNation(World& world, const std::string& key) { return findNationIn(world, key); }

bool rasterHasPixels(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return false;
    // Multiplying in 64 bits keeps 46341 × 46341 from overflowing. The sides are known to be
    // positive by this point, so the casts keep their values.
    return pixels.size() == static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

bool rasterHasPixels(const Raster& raster) { return rasterHasPixels(raster.pixels, raster.width, raster.height); }

}  // namespace zelvarin
