#pragma once
// Unpainted pixels (id 0): closing them from the nearest province, telling
// whether a map's water is already divided into sea provinces, and reading
// sea provinces back from a land and sea picture.
#include <cstdint>
#include <set>
#include <vector>

#include "core/world.h"
#include "raster/image.h"

namespace zelvarin {

// A copy of the raster with every unpainted pixel within `maxRings`
// 4-neighbour steps of a painted one taking the id of the nearest (ties: the
// lower pixel index in the first ring, then the earlier painted). Filling
// runs ring by ring from all painted pixels at once; `maxRings` <= 0 means no
// limit; with `wrap` the last column continues at the first. When `mask` is
// given it becomes one byte per pixel, 255 where the input was unpainted and
// 0 elsewhere. A raster whose pixel count is not width * height comes back
// unfilled and leaves the mask as it was.
std::vector<std::uint32_t> fillRasterGaps(const std::vector<std::uint32_t>& pixels, std::int32_t width,
                                          std::int32_t height, bool wrap, Bytes* mask, std::int32_t maxRings);

// Whether the water is already divided into sea provinces: no unpainted
// pixel, or sea-province pixels at least a tenth of the unpainted ones.
bool hasEnoughSea(const std::vector<std::uint32_t>& pixels, const std::vector<Province>& provinces);

// The ids that are dark (red byte at most 128) in at least half of their
// pixels of a land and sea picture drawn over the same raster.
std::set<std::uint32_t> seaProvincesFromMask(const Image& mask, const std::vector<std::uint32_t>& pixels);

}  // namespace zelvarin
