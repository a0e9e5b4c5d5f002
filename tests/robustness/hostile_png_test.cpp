// Pictures whose headers declare more than any map needs are refused before
// the decoder allocates for them, and chunks that claim more bytes than the
// file holds are refused as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "memory_probe.h"
#include "png_bytes.h"
#include "raster/image.h"

namespace zelvarin {
namespace {

using test::pngChunk;
using test::pngFile;
using test::pngHeaderData;

Image sentinel() {
    Image image;
    image.width = 2;
    image.height = 1;
    image.channels = 3;
    image.pixels = {1, 2, 3, 255, 4, 5, 6, 255};
    return image;
}

void expectRefused(const Bytes& png) {
    Image image = sentinel();
    bool decoded = true;
    const std::optional<long> growth = test::peakGrowthKib([&] { decoded = decodePng(png, image); });
    EXPECT_FALSE(decoded);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.channels, 3);
    EXPECT_EQ(image.pixels, sentinel().pixels);
    if (growth) {
        EXPECT_LT(*growth, test::kBoundedGrowthKib);
    }
}

// Rows of zero samples for a picture of that size (filter byte included),
// compressed as IDAT data: a few kilobytes that inflate to the whole picture.
Bytes zeroRowsIdat(std::uint32_t width, std::uint32_t height, std::uint32_t bits_per_pixel) {
    const std::size_t row = 1 + (std::size_t{width} * bits_per_pixel + 7) / 8;
    return pngChunk("IDAT", test::zlibCompress(Bytes(row * height, 0)));
}

TEST(HostilePng, HeaderDeclaringTenBillionPixelsIsRefused) {
    expectRefused(pngFile({pngChunk("IHDR", pngHeaderData(100000, 100000, 8, 6)), zeroRowsIdat(1, 1, 32),
                           pngChunk("IEND", {})}));
}

TEST(HostilePng, PictureJustAboveThePixelLimitIsRefusedWithAllItsData) {
    // 16400 x 16400 one-bit grey: 33 MB of rows, 1 GiB once expanded to RGBA.
    const std::uint32_t side = 16400;
    ASSERT_GT(std::int64_t{side} * side, kMaxDecodedPixels);
    expectRefused(pngFile(
        {pngChunk("IHDR", pngHeaderData(side, side, 1, 0)), zeroRowsIdat(side, side, 1), pngChunk("IEND", {})}));
}

TEST(HostilePng, ChunksThatClaimMoreThanTheFileHoldsAreRefused) {
    const Bytes valid = test::patternedPng({3, 2, 8, 2});
    Image image;
    ASSERT_TRUE(decodePng(valid, image));
    ASSERT_EQ(image.width, 3);

    struct Case {
        const char* what;
        std::size_t at;  // byte of a length field set to 0x7F
    };
    // Signature 8, IHDR 25 (length at 8), IDAT length at 33.
    for (const Case& c : {Case{"IHDR length", 8}, Case{"IDAT length", 33}}) {
        SCOPED_TRACE(c.what);
        Bytes lying = valid;
        lying[c.at] = 0x7F;
        expectRefused(lying);
    }
    // Cut inside the IDAT data, and cut before IEND.
    expectRefused(Bytes(valid.begin(), valid.begin() + 40));
    expectRefused(Bytes(valid.begin(), valid.end() - 12));
}

// A picture declared far larger than its data can fill is given up by the
// decoder before it writes a row, and the word-per-pixel decode leaves its
// outputs as they were.
TEST(HostilePng, TinyDataDeclaringTheLargestPictureFails) {
    const Bytes png = pngFile({pngChunk("IHDR", pngHeaderData(16384, 16384, 8, 6)), zeroRowsIdat(16, 16, 32),
                               pngChunk("IEND", {})});
    ASSERT_LT(png.size(), 1024u);
    std::vector<std::uint32_t> pixels = {7, 8};
    std::int32_t width = 2;
    std::int32_t height = 1;
    EXPECT_FALSE(decodePngPixels(png, pixels, width, height));
    EXPECT_EQ(pixels, (std::vector<std::uint32_t>{7, 8}));
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    expectRefused(png);
}

// Pictures that compress very well are decoded outside the caller's vector
// and taken over; others straight into it. Both give what decodePng gives.
TEST(HostilePng, WordPerPixelDecodeMatchesWhateverTheCompression) {
    struct Case {
        const char* what;
        Bytes png;
    };
    // 1024 x 512 rows of zeros: a few kilobytes for two megabytes of pixels.
    const std::vector<Case> cases = {
        {"one colour", pngFile({pngChunk("IHDR", pngHeaderData(1024, 512, 8, 2)), zeroRowsIdat(1024, 512, 24),
                                pngChunk("IEND", {})})},
        {"patterned", test::patternedPng({37, 23, 8, 2})},
        {"grey with alpha", test::patternedPng({5, 9, 8, 4})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        ASSERT_TRUE(decodePng(c.png, image));
        std::vector<std::uint32_t> pixels;
        std::int32_t width = 0;
        std::int32_t height = 0;
        ASSERT_TRUE(decodePngPixels(c.png, pixels, width, height));
        EXPECT_EQ(width, image.width);
        EXPECT_EQ(height, image.height);
        ASSERT_EQ(pixels.size() * 4, image.pixels.size());
        EXPECT_EQ(std::memcmp(pixels.data(), image.pixels.data(), image.pixels.size()), 0);
    }
}

TEST(HostilePng, PicturesWithinTheLimitStillDecode) {
    struct Case {
        test::PngShape shape;
        int channels;
    };
    const std::vector<Case> cases = {
        {{4, 4, 8, 3, false, 6, 3}, 4},    // palette with transparency
        {{9, 7, 8, 2, true}, 3},           // interlaced
        {{2, 2, 16, 6}, 4},                // 16-bit RGBA
        {{9, 3, 1, 0}, 1},                 // one-bit grey
        {{3, 2, 8, 4}, 2},                 // grey and alpha
    };
    for (const Case& c : cases) {
        Image image;
        ASSERT_TRUE(decodePng(test::patternedPng(c.shape), image));
        EXPECT_EQ(image.width, static_cast<std::int32_t>(c.shape.width));
        EXPECT_EQ(image.height, static_cast<std::int32_t>(c.shape.height));
        EXPECT_EQ(image.channels, c.channels);
        EXPECT_EQ(image.pixels.size(), std::size_t{c.shape.width} * c.shape.height * 4);
    }
}

}  // namespace
}  // namespace zelvarin
