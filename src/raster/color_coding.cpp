#include "raster/color_coding.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "raster/id_hash.h"

namespace zelvarin {

namespace {

bool consistent(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return false;
    return pixels.size() == static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

Image emptyPicture() {
    Image image;
    image.channels = 3;
    return image;
}

// Reads every pixel's id from R, G, B; `shiftR`, `shiftG`, `shiftB` place
// each byte in the id.
std::vector<std::uint32_t> rasterFromImage(const Image& image, unsigned shiftR, unsigned shiftG, unsigned shiftB) {
    if (image.width < 0 || image.height < 0) throw std::length_error("picture with a negative size");
    const std::uint64_t n = static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height);
    std::vector<std::uint32_t> ids(n, 0);
    // Only whole pixels that are there: a decoded picture always has them all.
    const std::uint64_t present = std::min<std::uint64_t>(n, image.pixels.size() / 4);
    const std::uint8_t* p = image.pixels.data();
    for (std::uint64_t i = 0; i < present; ++i, p += 4) {
        ids[i] = static_cast<std::uint32_t>(p[0]) << shiftR | static_cast<std::uint32_t>(p[1]) << shiftG |
                 static_cast<std::uint32_t>(p[2]) << shiftB;
    }
    return ids;
}

// Draws an opaque picture of the raster, one colour 0xRRGGBB per pixel,
// asking `colorOf` once per run of equal ids.
template <typename ColorOf>
Image drawRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                 ColorOf colorOf) {
    if (!consistent(pixels, width, height)) return emptyPicture();
    Image image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.pixels.resize(pixels.size() * 4);
    std::uint8_t* out = image.pixels.data();
    std::uint32_t lastId = 0;
    std::uint32_t color = colorOf(lastId);
    for (std::uint32_t id : pixels) {
        if (id != lastId) {
            lastId = id;
            color = colorOf(id);
        }
        out[0] = static_cast<std::uint8_t>(color >> 16);
        out[1] = static_cast<std::uint8_t>(color >> 8);
        out[2] = static_cast<std::uint8_t>(color);
        out[3] = 255;
        out += 4;
    }
    return image;
}

std::uint32_t idMapColor(std::uint32_t id) {
    // R = low byte, G = middle byte, B = third byte.
    return (id & 0xFFu) << 16 | (id & 0xFF00u) | (id >> 16 & 0xFFu);
}

std::int32_t nearestIndex(double position, std::int32_t size) {
    // Clamped in double first so the rounding never leaves the int range;
    // a NaN lands on the first pixel.
    std::int64_t v = 0;
    if (position >= static_cast<double>(size)) {
        v = size;
    } else if (position > 0) {
        v = std::lround(position);
    }
    if (v < 0) v = 0;
    if (v >= size) v = static_cast<std::int64_t>(size) - 1;
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::vector<std::uint32_t> rasterFromRgbImage(const Image& image) { return rasterFromImage(image, 16, 8, 0); }

std::vector<std::uint32_t> rasterFromIdMapImage(const Image& image) { return rasterFromImage(image, 0, 8, 16); }

Image rgbImageFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height) {
    return drawRaster(pixels, width, height, [](std::uint32_t id) { return id & 0xFFFFFFu; });
}

Image idMapImageFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height) {
    return drawRaster(pixels, width, height, idMapColor);
}

Image landSeaImageFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                             const std::set<std::uint32_t>& sea) {
    if (!consistent(pixels, width, height)) return emptyPicture();
    IdHashMap seaIds(sea.size());
    for (std::uint32_t id : sea) seaIds.insert(id, 1);
    return drawRaster(pixels, width, height, [&](std::uint32_t id) {
        return id == 0 || seaIds.find(id) != nullptr ? 0x282828u : 0xC8C8C8u;
    });
}

Image colorImageFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                           const std::map<std::uint32_t, std::uint32_t>& colors, std::uint32_t fallback) {
    if (!consistent(pixels, width, height)) return emptyPicture();
    IdHashMap table(colors.size());
    for (const auto& [id, color] : colors) table.insert(id, color);
    return drawRaster(pixels, width, height, [&](std::uint32_t id) {
        const std::uint32_t* color = table.find(id);
        return color != nullptr ? *color : fallback;
    });
}

void lonLatToPixel(std::int32_t width, std::int32_t height, std::int32_t& x, std::int32_t& y, double lon,
                   double lat) {
    x = nearestIndex((lon + 180.0) / 360.0 * width, width);
    y = nearestIndex((90.0 - lat) / 180.0 * height, height);
}

void pixelToLonLat(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, double& lon,
                   double& lat) {
    lon = static_cast<double>(x) / width * 360.0 - 180.0;
    lat = 90.0 - static_cast<double>(y) / height * 180.0;
}

std::uint32_t rasterIdAt(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                         std::int32_t x, std::int32_t y) {
    if (x < 0 || x >= width || y < 0 || y >= height) return 0;
    const std::uint64_t index = static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(width) +
                                static_cast<std::uint64_t>(x);
    return index < pixels.size() ? pixels[index] : 0;
}

}  // namespace zelvarin
