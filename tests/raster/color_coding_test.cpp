/*
 * Tests for the conversions between id rasters and pictures. The RGB coding reads an id's bytes
 * high to low, and the id-map coding reads them low to high. Both codings round-trip and keep only
 * 24 bits of each id. A raster whose size is inconsistent draws a 0×0, 3-channel picture, and the
 * row functions leave an empty buffer for it. The land/sea and colour-table pictures are checked
 * too, and the packed rows must equal each picture with its alpha removed. The lon/lat and pixel
 * lookups are checked last. `picture`, `rgbOf` and `expectOpaque` build the inputs and check the
 * outputs.
 */
#include "raster/color_coding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace zelvarin {
namespace {

using Ids = std::vector<std::uint32_t>;

// Builds a 4-channel picture from raw bytes without checking them against width × height, so tests
// can hand over too few bytes.
Image picture(std::int32_t width, std::int32_t height, const Bytes& rgba) {
    Image image;
    image.width = width;
    image.height = height;
    image.channels = 4;
    image.pixels = rgba;
    return image;
}

// Keeps the first three bytes of every four-byte pixel, giving the layout the packed-row functions
// produce.
Bytes rgbOf(const Image& image) {
    Bytes rgb;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        rgb.insert(rgb.end(), {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]});
    }
    return rgb;
}

// The produced pictures report 3 channels yet store four bytes per pixel, each with alpha 255.
// ASSERT stops the test before the alpha loop reads a wrongly sized buffer.
void expectOpaque(const Image& image, std::int32_t width, std::int32_t height) {
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.channels, 3);
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) EXPECT_EQ(image.pixels[i], 255);
}

TEST(ColorCoding, EachGameReadsTheColourInItsOwnByteOrder) {
    // (1, 2, 3) opaque; transparent black; transparent red.
    const Image image = picture(3, 1, {1, 2, 3, 255, 0, 0, 0, 0, 255, 0, 0, 0});
    // Alpha is ignored. Pixel (1, 2, 3) reads as 0x010203 = 66051 in RGB order and 0x030201 in
    // id-map order. Transparent red (255, 0, 0) becomes 0xFF0000 in RGB order but 0x0000FF as an
    // id map.
    EXPECT_EQ(rasterFromRgbImage(image), (Ids{1 * 65536 + 2 * 256 + 3, 0, 0xFF0000}));
    EXPECT_EQ(rasterFromIdMapImage(image), (Ids{3 * 65536 + 2 * 256 + 1, 0, 0x0000FF}));
}

TEST(ColorCoding, RastersRoundTripThroughBothCodings) {
    // These values sit on byte boundaries (255/256, 65535/65536), and 0xFFFFFF is the largest
    // 24-bit id.
    const Ids raster = {0, 1, 255, 256, 65535, 65536, 0xABCDEF, 0xFFFFFF};
    const Image rgb = rgbImageFromRaster(raster, 4, 2);
    const Image idMap = idMapImageFromRaster(raster, 4, 2);
    expectOpaque(rgb, 4, 2);
    expectOpaque(idMap, 4, 2);
    EXPECT_EQ(rasterFromRgbImage(rgb), raster);
    EXPECT_EQ(rasterFromIdMapImage(idMap), raster);
    // The colour of 0xABCDEF in each coding.
    EXPECT_EQ((Bytes{rgb.pixels[24], rgb.pixels[25], rgb.pixels[26]}), (Bytes{0xAB, 0xCD, 0xEF}));
    EXPECT_EQ((Bytes{idMap.pixels[24], idMap.pixels[25], idMap.pixels[26]}), (Bytes{0xEF, 0xCD, 0xAB}));
}

TEST(ColorCoding, IdsKeepTwentyFourBits) {
    // (1 << 24) + 5 loses bit 24 and comes back as 5. 0xFFFFFFFF keeps its low 24 bits as
    // 0xFFFFFF.
    const Ids raster = {(1u << 24) + 5, 0xFFFFFFFFu};
    EXPECT_EQ(rasterFromRgbImage(rgbImageFromRaster(raster, 2, 1)), (Ids{5, 0xFFFFFF}));
    EXPECT_EQ(rasterFromIdMapImage(idMapImageFromRaster(raster, 2, 1)), (Ids{5, 0xFFFFFF}));
}

TEST(ColorCoding, PicturesWithMissingOrNegativeSizes) {
    // Pixels a hand-built picture lacks read as unpainted.
    EXPECT_EQ(rasterFromRgbImage(picture(2, 1, {0, 0, 7, 255})), (Ids{7, 0}));
    EXPECT_TRUE(rasterFromRgbImage(picture(0, 5, {})).empty());
    // A negative width or height throws std::length_error, while a zero size only gives an empty
    // raster.
    EXPECT_THROW(rasterFromRgbImage(picture(-1, 2, {})), std::length_error);
    EXPECT_THROW(rasterFromIdMapImage(picture(2, -1, {})), std::length_error);
}

TEST(ColorCoding, InconsistentRastersDrawTheEmptyPicture) {
    const std::set<std::uint32_t> sea = {1};
    const std::map<std::uint32_t, std::uint32_t> colors = {{1, 0x123456}};
    // Each case has a name, pixel ids and (width, height). Each one breaks the rule that both
    // sizes are positive and width × height equals the pixel count.
    const std::vector<std::pair<std::string, std::pair<Ids, std::pair<int, int>>>> cases = {
        {"sizes without pixels", {{}, {3, 2}}},
        {"too few pixels", {{1, 1, 1}, {3, 2}}},
        {"too many pixels", {{1, 1, 1, 1, 1, 1, 1}, {3, 2}}},
        {"zero width", {{}, {0, 2}}},
        {"negative height", {{1, 1}, {2, -1}}},
    };
    for (const auto& [name, c] : cases) {
        const auto& [pixels, size] = c;
        // All four picture makers must reject every case the same way.
        const std::vector<Image> drawn = {
            rgbImageFromRaster(pixels, size.first, size.second),
            idMapImageFromRaster(pixels, size.first, size.second),
            landSeaImageFromRaster(pixels, size.first, size.second, sea),
            colorImageFromRaster(pixels, size.first, size.second, colors, 0xFF00FF),
        };
        for (const Image& image : drawn) {
            EXPECT_EQ(image.width, 0) << name;
            EXPECT_EQ(image.height, 0) << name;
            EXPECT_EQ(image.channels, 3) << name;
            EXPECT_TRUE(image.pixels.empty()) << name;
        }
        // The buffer starts non-empty to show that the row functions clear stale bytes instead of
        // keeping them.
        Bytes rows = {1, 2, 3};  // a buffer left from an earlier picture
        rgbRowsFromRaster(pixels, size.first, size.second, rows);
        EXPECT_TRUE(rows.empty()) << name;
        rows = {1, 2, 3};
        idMapRowsFromRaster(pixels, size.first, size.second, rows);
        EXPECT_TRUE(rows.empty()) << name;
        rows = {1, 2, 3};
        landSeaRowsFromRaster(pixels, size.first, size.second, sea, rows);
        EXPECT_TRUE(rows.empty()) << name;
        rows = {1, 2, 3};
        colorRowsFromRaster(pixels, size.first, size.second, colors, 0xFF00FF, rows);
        EXPECT_TRUE(rows.empty()) << name;
    }
}

TEST(ColorCoding, LandSeaPaintsWaterDark) {
    const Ids raster = {0, 1, 2, 2, 3, 0};
    // Unpainted pixels (id 0) and sea ids come out grey 40, and land comes out 200. Sea id 99 is
    // absent from the raster and changes nothing.
    const std::vector<std::pair<std::set<std::uint32_t>, Bytes>> cases = {
        {{}, {40, 200, 200, 200, 200, 40}},
        {{2}, {40, 200, 40, 40, 200, 40}},
        {{2, 3, 99}, {40, 200, 40, 40, 40, 40}},
    };
    for (const auto& [sea, grey] : cases) {
        const Image image = landSeaImageFromRaster(raster, 3, 2, sea);
        expectOpaque(image, 3, 2);
        Bytes expected;
        // Each grey level fills all three colour bytes.
        for (std::uint8_t g : grey) expected.insert(expected.end(), {g, g, g});
        EXPECT_EQ(rgbOf(image), expected);
    }
}

TEST(ColorCoding, ColorImageUsesTheTableOrTheFallback) {
    const Ids raster = {0, 1, 2, 1, 0, 3};
    // Any id missing from the table, 0 included, gets the fallback 0xFF00FF. The third case shows
    // that 0 can be given its own colour.
    const std::vector<std::pair<std::map<std::uint32_t, std::uint32_t>, std::vector<std::uint32_t>>> cases = {
        {{}, {0xFF00FF, 0xFF00FF, 0xFF00FF, 0xFF00FF, 0xFF00FF, 0xFF00FF}},
        {{{1, 0x102030}, {3, 0xA0B0C0}}, {0xFF00FF, 0x102030, 0xFF00FF, 0x102030, 0xFF00FF, 0xA0B0C0}},
        {{{0, 0x0000FF}, {2, 0xFFFFFF}}, {0x0000FF, 0xFF00FF, 0xFFFFFF, 0xFF00FF, 0x0000FF, 0xFF00FF}},
    };
    for (const auto& [colors, expectedColors] : cases) {
        const Image image = colorImageFromRaster(raster, 2, 3, colors, 0xFF00FF);
        expectOpaque(image, 2, 3);
        Bytes expected;
        for (std::uint32_t c : expectedColors) {
            // Colours are written high byte first: 0x102030 becomes 0x10, 0x20, 0x30.
            expected.insert(expected.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                             static_cast<std::uint8_t>(c)});
        }
        EXPECT_EQ(rgbOf(image), expected);
    }
}

// The packed rows are the pictures' RGB bytes, also when one buffer is
// passed from a larger picture to a smaller one and back.
TEST(ColorCoding, RowsAreThePicturesWithoutAlpha) {
    // 0x01020304 is wider than 24 bits. 7 and 9 are sea, and 9 also has a table colour, so every
    // coding meets a special case.
    const Ids big = {0, 1, 0x123456, 0xFFFFFF, 7, 7, 0, 0x01020304, 9};
    const Ids small = {5, 0};
    const std::set<std::uint32_t> sea = {7, 9};
    const std::map<std::uint32_t, std::uint32_t> colors = {{0, 0x0000FF}, {1, 0x102030}, {9, 0xABCDEF}};
    Bytes rows;
    // One buffer is reused for 3×3, then 2×1, then the same nine ids as 9×1, so it shrinks and
    // grows again.
    for (const auto& [raster, width, height] : {std::tuple{big, 3, 3}, std::tuple{small, 2, 1}, std::tuple{big, 9, 1}}) {
        rgbRowsFromRaster(raster, width, height, rows);
        EXPECT_EQ(rows, rgbOf(rgbImageFromRaster(raster, width, height)));
        idMapRowsFromRaster(raster, width, height, rows);
        EXPECT_EQ(rows, rgbOf(idMapImageFromRaster(raster, width, height)));
        landSeaRowsFromRaster(raster, width, height, sea, rows);
        EXPECT_EQ(rows, rgbOf(landSeaImageFromRaster(raster, width, height, sea)));
        colorRowsFromRaster(raster, width, height, colors, 0xFF00FF, rows);
        EXPECT_EQ(rows, rgbOf(colorImageFromRaster(raster, width, height, colors, 0xFF00FF)));
        // Exactly three bytes per pixel, so nothing from the larger picture is left behind.
        EXPECT_EQ(rows.size(), raster.size() * 3);
    }
}

TEST(PixelLookup, LonLatToPixelRoundsAndClamps) {
    struct Case {
        double lon, lat;
        std::int32_t x, y;
    };
    // On a 360×180 grid the cases fit x = round(lon + 180) clamped to 0..359 and y = round(90 −
    // lat) clamped to 0..179. For example, lon −0.5 gives 179.5 → 180 and −0.51 gives 179.49 →
    // 179. NaN and infinity land on (0, 0).
    const std::vector<Case> cases = {
        {0, 0, 180, 90},      {180, -90, 359, 179}, {-180, 90, 0, 0},     {-200, 0, 0, 90},
        {500, 100, 359, 0},   {-0.5, 0.5, 180, 90}, {-0.51, 0, 179, 90},  {179.4, -89.4, 359, 179},
        {std::nan(""), std::numeric_limits<double>::infinity(), 0, 0},
    };
    for (const Case& c : cases) {
        // The outputs start at −7 so the test sees that both are written, even when clamped.
        std::int32_t x = -7, y = -7;
        lonLatToPixel(360, 180, x, y, c.lon, c.lat);
        EXPECT_EQ(x, c.x) << c.lon << "," << c.lat;
        EXPECT_EQ(y, c.y) << c.lon << "," << c.lat;
    }
}

TEST(PixelLookup, PixelToLonLatGivesTheTopLeftCorner) {
    double lon = 1, lat = 1;
    // The cases fit lon = −180 + x·360/width and lat = 90 − y·180/height. For example, (1, 3) on
    // 4×4 gives −180 + 90 = −90 and 90 − 135 = −45.
    pixelToLonLat(180, 90, 360, 180, lon, lat);
    EXPECT_DOUBLE_EQ(lon, 0);
    EXPECT_DOUBLE_EQ(lat, 0);
    pixelToLonLat(0, 0, 360, 180, lon, lat);
    EXPECT_DOUBLE_EQ(lon, -180);
    EXPECT_DOUBLE_EQ(lat, 90);
    pixelToLonLat(1, 3, 4, 4, lon, lat);
    EXPECT_DOUBLE_EQ(lon, -90);
    EXPECT_DOUBLE_EQ(lat, -45);
}

TEST(PixelLookup, RasterIdAtIsZeroOutsideAndBeyondShortVectors) {
    const Ids raster = {1, 2, 3, 4, 5, 6};
    struct Case {
        std::int32_t x, y;
        std::uint32_t id;
    };
    // On 3×2, x = 3 is outside the row and gives 0, not the first pixel of the next row.
    const std::vector<Case> cases = {{0, 0, 1}, {2, 0, 3}, {0, 1, 4}, {2, 1, 6}, {3, 0, 0},
                                     {-1, 0, 0}, {0, -1, 0}, {0, 2, 0}};
    for (const Case& c : cases) EXPECT_EQ(rasterIdAt(raster, 3, 2, c.x, c.y), c.id) << c.x << "," << c.y;
    // Only four ids where six are expected. (0, 1) is index 3 and exists; (1, 1) is index 4, past
    // the end, and gives 0.
    const Ids shortRaster = {1, 2, 3, 4};
    EXPECT_EQ(rasterIdAt(shortRaster, 3, 2, 0, 1), 4u);
    EXPECT_EQ(rasterIdAt(shortRaster, 3, 2, 1, 1), 0u);
}

}  // namespace
}  // namespace zelvarin
