#include "raster/color_coding.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "core/large_buffer.h"
#include "core/world.h"
#include "raster/id_hash.h"

namespace zelvarin {

namespace {

Image emptyPicture() {
    Image image;
    image.channels = 3;
    return image;
}

// Reads `count` ids from R, G, B of RGBA pixels; `shiftR`, `shiftG`,
// `shiftB` place each byte in the id. `ids` may be the pixels themselves:
// each pixel is read before its id is written over it.
void readIds(const std::uint8_t* p, std::uint64_t count, unsigned shiftR, unsigned shiftG, unsigned shiftB,
             std::uint32_t* ids) {
    for (std::uint64_t i = 0; i < count; ++i, p += 4) {
        ids[i] = static_cast<std::uint32_t>(p[0]) << shiftR | static_cast<std::uint32_t>(p[1]) << shiftG |
                 static_cast<std::uint32_t>(p[2]) << shiftB;
    }
}

std::vector<std::uint32_t> rasterFromImage(const Image& image, unsigned shiftR, unsigned shiftG, unsigned shiftB) {
    if (image.width < 0 || image.height < 0) throw std::length_error("picture with a negative size");
    const std::uint64_t n = static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height);
    std::vector<std::uint32_t> ids(n, 0);
    // Only whole pixels that are there: a decoded picture always has them all.
    const std::uint64_t present = std::min<std::uint64_t>(n, image.pixels.size() / 4);
    readIds(image.pixels.data(), present, shiftR, shiftG, shiftB, ids.data());
    return ids;
}

bool decodeRaster(const Bytes& png, unsigned shiftR, unsigned shiftG, unsigned shiftB, Raster& raster) {
    Raster decoded;
    if (!decodePngPixels(png, decoded.pixels, decoded.width, decoded.height)) return false;
    // Each word's bytes are R, G, B, A; the id replaces them where they lie.
    readIds(reinterpret_cast<const std::uint8_t*>(decoded.pixels.data()), decoded.pixels.size(), shiftR, shiftG,
            shiftB, decoded.pixels.data());
    raster = std::move(decoded);
    return true;
}

// Paints one colour 0xRRGGBB per pixel into `out` (Channels bytes a pixel,
// alpha 255 when there are four), asking `colorOf` once per run of equal
// ids. `out` holds pixels.size() * Channels bytes.
template <int Channels, typename ColorOf>
void paintRaster(const std::vector<std::uint32_t>& pixels, ColorOf colorOf, std::uint8_t* out) {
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
        if constexpr (Channels == 4) out[3] = 255;
        out += Channels;
    }
}

// Both draw with the colour function `makeColor()` gives; it is made only
// for a consistent raster, so no lookup table is built for nothing.
template <typename MakeColor>
Image drawRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                 MakeColor makeColor) {
    if (!rasterHasPixels(pixels, width, height)) return emptyPicture();
    Image image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.pixels.resize(pixels.size() * 4);
    paintRaster<4>(pixels, makeColor(), image.pixels.data());
    return image;
}

template <typename MakeColor>
void drawRows(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
              MakeColor makeColor, Bytes& rgb) {
    if (!rasterHasPixels(pixels, width, height)) {
        rgb.clear();
        return;
    }
    resizeLargeBuffer(rgb, pixels.size() * 3);
    paintRaster<3>(pixels, makeColor(), rgb.data());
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

std::uint32_t rgbCodingColor(std::uint32_t id) { return id & 0xFFFFFFu; }

// Sea and unpainted pixels dark, land light.
class LandSeaColor {
public:
    explicit LandSeaColor(const std::set<std::uint32_t>& sea) : seaIds_(sea.size()) {
        for (std::uint32_t id : sea) seaIds_.insert(id, 1);
    }
    std::uint32_t operator()(std::uint32_t id) const {
        return id == 0 || seaIds_.find(id) != nullptr ? 0x282828u : 0xC8C8C8u;
    }

private:
    IdHashMap seaIds_;
};

class MappedColor {
public:
    MappedColor(const std::map<std::uint32_t, std::uint32_t>& colors, std::uint32_t fallback)
        : table_(colors.size()), fallback_(fallback) {
        for (const auto& [id, color] : colors) table_.insert(id, color);
    }
    std::uint32_t operator()(std::uint32_t id) const {
        const std::uint32_t* color = table_.find(id);
        return color != nullptr ? *color : fallback_;
    }

private:
    IdHashMap table_;
    std::uint32_t fallback_;
};

}  // namespace

std::vector<std::uint32_t> rasterFromRgbImage(const Image& image) { return rasterFromImage(image, 16, 8, 0); }

std::vector<std::uint32_t> rasterFromIdMapImage(const Image& image) { return rasterFromImage(image, 0, 8, 16); }

bool decodeRgbRaster(const Bytes& png, Raster& raster) { return decodeRaster(png, 16, 8, 0, raster); }

bool decodeIdMapRaster(const Bytes& png, Raster& raster) { return decodeRaster(png, 0, 8, 16, raster); }

Image rgbImageFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height) {
    return drawRaster(pixels, width, height, [] { return rgbCodingColor; });
}

Image idMapImageFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height) {
    return drawRaster(pixels, width, height, [] { return idMapColor; });
}

Image landSeaImageFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                             const std::set<std::uint32_t>& sea) {
    return drawRaster(pixels, width, height, [&] { return LandSeaColor(sea); });
}

Image colorImageFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                           const std::map<std::uint32_t, std::uint32_t>& colors, std::uint32_t fallback) {
    return drawRaster(pixels, width, height, [&] { return MappedColor(colors, fallback); });
}

void rgbRowsFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                       Bytes& rgb) {
    drawRows(pixels, width, height, [] { return rgbCodingColor; }, rgb);
}

void idMapRowsFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                         Bytes& rgb) {
    drawRows(pixels, width, height, [] { return idMapColor; }, rgb);
}

void landSeaRowsFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                           const std::set<std::uint32_t>& sea, Bytes& rgb) {
    drawRows(pixels, width, height, [&] { return LandSeaColor(sea); }, rgb);
}

void colorRowsFromRaster(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                         const std::map<std::uint32_t, std::uint32_t>& colors, std::uint32_t fallback, Bytes& rgb) {
    drawRows(pixels, width, height, [&] { return MappedColor(colors, fallback); }, rgb);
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
