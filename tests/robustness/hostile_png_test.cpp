// Pictures whose headers declare more than any map needs are refused before
// the decoder allocates for them, and chunks that claim more bytes than the
// file holds are refused as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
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

// Deflate bits are packed from the least significant bit of each byte;
// Huffman codes go in from their most significant bit.
class DeflateBits {
public:
    void bits(std::uint32_t value, int count) {  // least significant first
        for (int i = 0; i < count; ++i) put((value >> i) & 1);
    }
    void code(std::uint32_t value, int length) {  // most significant first
        for (int i = length - 1; i >= 0; --i) put((value >> i) & 1);
    }
    void literal(std::uint8_t byte) { code(0x30u + byte, 8); }  // fixed codes for 0-143
    Bytes done() const { return bytes_; }

private:
    void put(std::uint32_t bit) {
        if (used_ == 0) bytes_.push_back(0);
        bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (bit << used_));
        used_ = (used_ + 1) % 8;
    }
    Bytes bytes_;
    int used_ = 0;
};

// A 2 x 1 RGB picture whose one row is: filter 0, three bytes copied from
// distance code 30 (which no valid stream holds and which the inflater takes
// as a distance of 0: bytes it has not written yet), then 1, 2, 3.
Bytes distanceCode30Png() {
    DeflateBits deflate;
    deflate.bits(1, 1);  // last block
    deflate.bits(1, 2);  // fixed Huffman codes
    deflate.literal(0);
    deflate.code(1, 7);   // length code 257: three bytes
    deflate.code(30, 5);  // distance code 30
    for (std::uint8_t byte : {1, 2, 3}) deflate.literal(byte);
    deflate.code(0, 7);  // end of block
    Bytes zlib = {0x78, 0x01};
    const Bytes body = deflate.done();
    zlib.insert(zlib.end(), body.begin(), body.end());
    zlib.insert(zlib.end(), {0, 0, 0, 0});  // the inflater reads no checksum
    return pngFile({pngChunk("IHDR", pngHeaderData(2, 1, 8, 2)), pngChunk("IDAT", zlib), pngChunk("IEND", {})});
}

// Leaves freed blocks of every small size filled with `byte`, for the next
// allocations of those sizes to be handed back.
void dirtyFreedMemory(std::uint8_t byte) {
    for (std::size_t size = 1; size <= 512; ++size) {
        void* volatile block = std::malloc(size);
        std::memset(block, byte, size);
        std::free(block);
    }
}

// The bytes such a stream copies are zero every time, whatever memory the
// decoder was given: the same file decodes to the same picture on every call.
TEST(HostilePng, BytesCopiedFromBeyondTheDecodedDataAreZeroEveryTime) {
    const Bytes png = distanceCode30Png();
    const std::vector<std::uint8_t> expected = {0, 0, 0, 255, 1, 2, 3, 255};
    for (const std::uint8_t garbage : {0xAA, 0x55}) {
        SCOPED_TRACE(static_cast<int>(garbage));
        dirtyFreedMemory(garbage);
        Image image;
        ASSERT_TRUE(decodePng(png, image));
        EXPECT_EQ(image.pixels, expected);
        dirtyFreedMemory(garbage);
        std::vector<std::uint32_t> pixels;
        std::int32_t width = 0;
        std::int32_t height = 0;
        ASSERT_TRUE(decodePngPixels(png, pixels, width, height));
        ASSERT_EQ(pixels.size(), 2u);
        EXPECT_EQ(std::memcmp(pixels.data(), expected.data(), expected.size()), 0);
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
