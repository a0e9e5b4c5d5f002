/*
 * Exercises the PNG decoders, the PNG encoders and the bilinear resize of Image. Some files are
 * built by hand, with one stored deflate block and checksums computed here, so the decoder is
 * tested on bytes the encoder did not make. everyFileLayout gives one hand-made file per layout
 * with its expected RGBA, and decodePng, decodePngPixels and the raster decoders are all checked
 * against it. Refusal tests fill the outputs first and require them unchanged after a false
 * return.
 */
#include "raster/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "raster/color_coding.h"
#include "support/world_fixture.h"

namespace zelvarin {
namespace {

// --- Picture files built by hand ------------------------------------------

std::uint32_t crc32(const Bytes& data, std::size_t from) {
    // Bitwise CRC-32 as PNG chunks carry it: start at all ones, shift each byte in low bit first
    // with the reflected polynomial, invert at the end; 0u - (crc & 1u) is all ones only when the
    // low bit is set, so the polynomial is applied without a branch.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < data.size(); ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put32(Bytes& out, std::uint32_t v) {
    // Big-endian, as PNG stores lengths, sizes and CRCs: 0x01020304 is written as 1, 2, 3, 4.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(Bytes& png, const std::string& type, const Bytes& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    // The chunk CRC covers the type and the data but not the length, so both go into one buffer
    // whose CRC is taken from its start.
    Bytes body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, crc32(body, 0));
}

// A PNG whose image data is one stored (uncompressed) deflate block; `rows`
// holds each row with its leading filter byte.
Bytes handMadePng(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colorType,
                  const Bytes& rows, const std::vector<std::pair<std::string, Bytes>>& extra = {}) {
    Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes header;
    put32(header, width);
    put32(header, height);
    // Compression, filter and interlace methods are all zero, giving the 13-byte header.
    header.insert(header.end(), {depth, colorType, 0, 0, 0});
    chunk(png, "IHDR", header);
    for (const auto& [type, data] : extra) chunk(png, type, data);
    // zlib header, then a deflate stored block flagged as last; its length and the ones'
    // complement of that length follow, low byte first.
    Bytes zlib = {0x78, 0x01, 0x01};
    const auto len = static_cast<std::uint16_t>(rows.size());
    zlib.insert(zlib.end(), {static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8),
                             static_cast<std::uint8_t>(~len), static_cast<std::uint8_t>(~len >> 8)});
    zlib.insert(zlib.end(), rows.begin(), rows.end());
    // Adler-32 of the uncompressed rows, with 65521 as its modulus, stored big-endian after the
    // data as zlib requires.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : rows) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(zlib, b << 16 | a);
    chunk(png, "IDAT", zlib);
    chunk(png, "IEND", {});
    return png;
}

// A 2 x 1 uncompressed 24-bit BMP.
Bytes bmpBytes() {
    Bytes b = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
               40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0,
               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
               0, 0, 255, 0, 255, 0, 0, 0};  // red, green, row padding
    return b;
}

// A 2 x 1 uncompressed true-colour TGA.
Bytes tgaBytes() {
    return {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x20, 0, 0, 255, 0, 255, 0};
}

// channels is set as given and does not change how many bytes pixels holds.
Image picture(std::int32_t width, std::int32_t height, const Bytes& rgba, std::int32_t channels = 4) {
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels = rgba;
    return image;
}

// Colour type byte of the IHDR chunk.
int colorTypeOf(const Bytes& png) { return png.size() > 25 ? png[25] : -1; }

// --- decodePng ------------------------------------------------------------

TEST(DecodePng, RefusesWhatIsNotAPngAndLeavesTheOutputAlone) {
    // Cut after 33 bytes, this file keeps the 8-byte signature and the whole 25-byte IHDR chunk
    // (length, type, 13 data bytes, CRC) but no image data.
    const Bytes valid = encodePng(picture(1, 1, {1, 2, 3, 255}));
    ASSERT_FALSE(valid.empty());
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", {}},
        {"text", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}},
        {"bmp", bmpBytes()},
        {"tga", tgaBytes()},
        {"truncated png", Bytes(valid.begin(), valid.begin() + 33)},
    };
    for (const auto& [name, bytes] : cases) {
        // Filled with marker values, so any write before a refusal shows up in the comparisons
        // below.
        Image out = picture(2, 1, {9, 8, 7, 6, 5, 4, 3, 2}, 3);
        const Image before = out;
        EXPECT_FALSE(decodePng(bytes, out)) << name;
        EXPECT_EQ(out.width, before.width) << name;
        EXPECT_EQ(out.height, before.height) << name;
        EXPECT_EQ(out.channels, before.channels) << name;
        EXPECT_EQ(out.pixels, before.pixels) << name;
    }
}

struct LayoutCase {
    std::string name;
    Bytes png;
    int channels;
    Bytes rgba;
};

// One file of each layout the decoder expands, with the RGBA it gives.
std::vector<LayoutCase> everyFileLayout() {
    // Each row starts with filter byte 0. Grey repeats into R, G and B with alpha 255; the palette
    // rows hold indices 1 and 0 into PLTE, with alpha from tRNS; 16-bit samples keep their high
    // byte, so 0x1234 gives 0x12.
    return {
        {"grey", handMadePng(2, 1, 8, 0, {0, 10, 200}), 1, {10, 10, 10, 255, 200, 200, 200, 255}},
        {"grey alpha", handMadePng(1, 1, 8, 4, {0, 77, 128}), 2, {77, 77, 77, 128}},
        {"rgb", handMadePng(1, 2, 8, 2, {0, 1, 2, 3, 0, 4, 5, 6}), 3, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"palette with transparency",
         handMadePng(2, 1, 8, 3, {0, 1, 0}, {{"PLTE", {10, 20, 30, 40, 50, 60}}, {"tRNS", {255, 0}}}), 4,
         {40, 50, 60, 0, 10, 20, 30, 255}},
        {"16-bit rgb", handMadePng(1, 1, 16, 2, {0, 0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}), 3, {0x12, 0xAB, 0xFF, 255}},
        // Empty IDAT chunks are valid; the decoder would copy the first one
        // into a buffer it has not made yet.
        {"empty IDAT before the data", handMadePng(1, 2, 8, 2, {0, 1, 2, 3, 0, 4, 5, 6}, {{"IDAT", {}}}), 3,
         {1, 2, 3, 255, 4, 5, 6, 255}},
    };
}

TEST(DecodePng, ExpandsEveryFileLayoutToRgba) {
    using Case = LayoutCase;
    const std::vector<Case> cases = everyFileLayout();
    for (const Case& c : cases) {
        Image out;
        ASSERT_TRUE(decodePng(c.png, out)) << c.name;
        EXPECT_EQ(out.channels, c.channels) << c.name;
        EXPECT_EQ(out.pixels, c.rgba) << c.name;
        // Whatever the file's layout, pixels hold four bytes per pixel; channels reports the
        // file's layout, not the buffer's stride.
        EXPECT_EQ(out.pixels.size(), static_cast<std::size_t>(out.width) * out.height * 4) << c.name;
    }
}

// One word per pixel holding the very RGBA bytes decodePng gives, for every
// layout and for a picture large enough to be decoded in place.
TEST(DecodePngPixels, HoldsTheBytesOfTheDecodedPicture) {
    std::vector<LayoutCase> cases = everyFileLayout();
    cases.push_back({"pattern", test::patternPng(67, 45), 3, test::patternPixels(67, 45)});
    cases.push_back({"translucent pattern", test::patternPng(40, 33, 77), 4, test::patternPixels(40, 33, 77)});
    for (const LayoutCase& c : cases) {
        // Outputs start with junk (one word, size -1 x -1), so the checks show decodePngPixels
        // replaces them rather than appending.
        std::vector<std::uint32_t> pixels = {9};
        std::int32_t width = -1;
        std::int32_t height = -1;
        ASSERT_TRUE(decodePngPixels(c.png, pixels, width, height)) << c.name;
        Image picture;
        ASSERT_TRUE(decodePng(c.png, picture)) << c.name;
        EXPECT_EQ(width, picture.width) << c.name;
        EXPECT_EQ(height, picture.height) << c.name;
        ASSERT_EQ(pixels.size() * 4, picture.pixels.size()) << c.name;
        // A bytewise comparison of the words with the RGBA bytes requires each word to hold R, G,
        // B, A in memory order, whatever the machine's byte order.
        EXPECT_EQ(std::memcmp(pixels.data(), picture.pixels.data(), picture.pixels.size()), 0) << c.name;
        EXPECT_EQ(picture.pixels, c.rgba) << c.name;
    }
}

// Straight into a raster: the ids of the decoded picture in each coding,
// alpha ignored, with nothing made for a file decodePng refuses.
TEST(DecodeRaster, GivesTheIdsOfTheDecodedPictureInEachCoding) {
    std::vector<LayoutCase> cases = everyFileLayout();
    // Its expected RGBA stays empty because this test compares only against decodePng's own
    // result.
    cases.push_back({"wide rgb", encodePng(picture(3, 1, {1, 2, 3, 255, 250, 0, 7, 255, 0, 0, 0, 255})), 3, {}});
    for (const LayoutCase& c : cases) {
        Image picture;
        ASSERT_TRUE(decodePng(c.png, picture)) << c.name;
        Raster rgb;
        ASSERT_TRUE(decodeRgbRaster(c.png, rgb)) << c.name;
        EXPECT_EQ(rgb.width, picture.width) << c.name;
        EXPECT_EQ(rgb.height, picture.height) << c.name;
        // Decoding straight into a raster must equal decoding then converting with
        // rasterFromRgbImage or rasterFromIdMapImage.
        EXPECT_EQ(rgb.pixels, rasterFromRgbImage(picture)) << c.name;
        Raster idMap;
        ASSERT_TRUE(decodeIdMapRaster(c.png, idMap)) << c.name;
        EXPECT_EQ(idMap.width, picture.width) << c.name;
        EXPECT_EQ(idMap.height, picture.height) << c.name;
        EXPECT_EQ(idMap.pixels, rasterFromIdMapImage(picture)) << c.name;
    }
    const Bytes valid = encodePng(picture(1, 1, {1, 2, 3, 255}));
    // For each refused file, all three functions must leave their pre-filled outputs exactly as
    // they were.
    for (const Bytes& refused : {Bytes{}, bmpBytes(), tgaBytes(), Bytes(valid.begin(), valid.begin() + 33)}) {
        Raster raster{2, 1, {5, 6}};
        EXPECT_FALSE(decodeRgbRaster(refused, raster));
        EXPECT_FALSE(decodeIdMapRaster(refused, raster));
        EXPECT_EQ(raster.width, 2);
        EXPECT_EQ(raster.height, 1);
        EXPECT_EQ(raster.pixels, (std::vector<std::uint32_t>{5, 6}));
        std::vector<std::uint32_t> pixels = {1, 2, 3};
        std::int32_t width = 3;
        std::int32_t height = 1;
        EXPECT_FALSE(decodePngPixels(refused, pixels, width, height));
        EXPECT_EQ(pixels, (std::vector<std::uint32_t>{1, 2, 3}));
        EXPECT_EQ(width, 3);
        EXPECT_EQ(height, 1);
    }
}

// --- encodePng and encodeGreyPng -----------------------------------------

TEST(EncodePng, RoundTripsRgbAndRgba) {
    struct Case {
        std::string name;
        Image image;
        int colorType;
        int channels;
    };
    // Pictures with alpha 255 everywhere become RGB (colour type 2) and read back as three
    // channels; one alpha below 255, even 254, makes the file RGBA (type 6).
    const std::vector<Case> cases = {
        {"opaque 2 x 1", picture(2, 1, {1, 2, 3, 255, 250, 251, 252, 255}), 2, 3},
        {"one alpha 254", picture(2, 1, {1, 2, 3, 255, 250, 251, 252, 254}), 6, 4},
        {"opaque 3 x 2 top row first",
         picture(3, 2, {1, 0, 0, 255, 2, 0, 0, 255, 3, 0, 0, 255, 4, 0, 0, 255, 5, 0, 0, 255, 6, 0, 0, 255}), 2, 3},
        {"transparent 2 x 2", picture(2, 2, {0, 0, 0, 0, 9, 9, 9, 1, 255, 0, 0, 255, 0, 255, 0, 128}), 6, 4},
    };
    for (const Case& c : cases) {
        const Bytes png = encodePng(c.image);
        EXPECT_EQ(colorTypeOf(png), c.colorType) << c.name;
        Image back;
        ASSERT_TRUE(decodePng(png, back)) << c.name;
        EXPECT_EQ(back.width, c.image.width) << c.name;
        EXPECT_EQ(back.height, c.image.height) << c.name;
        EXPECT_EQ(back.channels, c.channels) << c.name;
        EXPECT_EQ(back.pixels, c.image.pixels) << c.name;
    }
}

// The encoder keeps its deflate table from one picture to the next on each
// thread: a picture gets the same bytes whatever was encoded before it, and
// on whichever thread.
TEST(EncodePng, EachPictureGetsTheSameBytesOnAnyThreadAfterAnyOther) {
    std::vector<Image> pictures;
    // A fixed seed for the linear congruential step makes every run build the same four pictures.
    std::uint32_t state = 7;
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{300, 200}, std::pair{17, 5}, std::pair{64, 64}}) {
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < width * height; ++i) {
            state = state * 1103515245u + 12345u;
            // Runs of a few colours, as a map's pictures have, with noise in between.
            const std::uint8_t value = (i / 7) % 3 == 0 ? static_cast<std::uint8_t>(state >> 24) : 40;
            pixels.insert(pixels.end(), {value, static_cast<std::uint8_t>(i), 9, 255});
        }
        pictures.push_back(picture(width, height, pixels));
    }
    std::vector<Bytes> alone;
    // Reference bytes come from one encode of each picture on this thread, before any other thread
    // starts.
    for (const Image& image : pictures) alone.push_back(encodePng(image));

    constexpr int kThreads = 4;
    // Each counter is written only by its own thread and read after join, so no lock is needed.
    std::vector<int> differing(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread in its own order, three times over.
            for (int round = 0; round < 3; ++round)
                for (std::size_t i = 0; i < pictures.size(); ++i) {
                    // Thread t starts at picture t, so the threads encode different pictures at
                    // the same moment.
                    const std::size_t which = (i + static_cast<std::size_t>(t)) % pictures.size();
                    if (encodePng(pictures[which]) != alone[which]) ++differing[t];
                }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(differing[t], 0) << "thread " << t;
    // The reference bytes must also decode to the exact pixels, so matching them means correct
    // output, not just repeatable output.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        Image back;
        ASSERT_TRUE(decodePng(alone[i], back)) << i;
        EXPECT_EQ(back.pixels, pictures[i].pixels) << i;
    }
}

TEST(EncodePng, DecidesRgbFromThePixelsNotTheChannelsField) {
    // channels says 4 but every alpha is 255, so the file is RGB; in the next check channels says
    // 3 but alpha is 0, so the file is RGBA.
    const Bytes png = encodePng(picture(1, 1, {5, 6, 7, 255}, 4));
    EXPECT_EQ(colorTypeOf(png), 2);
    EXPECT_EQ(colorTypeOf(encodePng(picture(1, 1, {5, 6, 7, 0}, 3))), 6);
}

TEST(EncodePng, WritesNothingForPicturesWithoutPixels) {
    // Non-positive sizes and a buffer shorter than width x height x 4 (4 bytes where 2 x 1 needs
    // 8) give an empty vector instead of a file.
    const std::vector<Image> cases = {
        picture(0, 3, {}),
        picture(3, 0, {}),
        picture(-1, 2, {}),
        picture(2, -1, {}),
        picture(2, 1, {1, 2, 3, 255}),  // fewer bytes than its size asks for
    };
    for (const Image& image : cases) {
        EXPECT_TRUE(encodePng(image).empty()) << image.width << " x " << image.height;
    }
}

// Packed RGB rows give the very file of the same opaque picture.
TEST(EncodeRgbPng, MakesTheFileEncodePngMakesOfTheOpaquePicture) {
    const Bytes rgba = {1, 2, 3, 255, 200, 100, 0, 255, 9, 9, 9, 255, 0, 0, 0, 255, 255, 255, 255, 255, 4, 5, 6, 255};
    Bytes rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    // The same 18 bytes read as three shapes; each file must equal encodePng's file of the
    // four-byte version, byte for byte.
    for (const auto& [width, height] : {std::pair{3, 2}, std::pair{2, 3}, std::pair{6, 1}}) {
        const Bytes png = encodeRgbPng(rgb, width, height);
        EXPECT_EQ(colorTypeOf(png), 2);
        EXPECT_EQ(png, encodePng(picture(width, height, rgba))) << width << " x " << height;
        Image back;
        ASSERT_TRUE(decodePng(png, back));
        EXPECT_EQ(back.pixels, rgba);
    }
}

TEST(EncodeRgbPng, WritesNothingForSizesThatDoNotFit) {
    // A byte count that is not exactly width x height x 3 is refused: 4 bytes is too many for 1 x
    // 1 and 3 too few for 2 x 1.
    EXPECT_TRUE(encodeRgbPng({1, 2, 3}, 0, 1).empty());
    EXPECT_TRUE(encodeRgbPng({1, 2, 3}, 1, -1).empty());
    EXPECT_TRUE(encodeRgbPng({1, 2, 3, 4}, 1, 1).empty());
    EXPECT_TRUE(encodeRgbPng({1, 2, 3}, 2, 1).empty());
}

TEST(EncodeGreyPng, RoundTripsAGreyMask) {
    const Bytes mask = {0, 255, 255, 0, 128, 7};
    const Bytes png = encodeGreyPng(mask, 3, 2);
    EXPECT_EQ(colorTypeOf(png), 0);
    Image back;
    ASSERT_TRUE(decodePng(png, back));
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.channels, 1);
    // Each mask byte comes back in R, G and B at a stride of four, with alpha 255.
    for (std::size_t i = 0; i < mask.size(); ++i) {
        EXPECT_EQ(back.pixels[i * 4], mask[i]);
        EXPECT_EQ(back.pixels[i * 4 + 1], mask[i]);
        EXPECT_EQ(back.pixels[i * 4 + 2], mask[i]);
        EXPECT_EQ(back.pixels[i * 4 + 3], 255);
    }
}

TEST(EncodeGreyPng, WritesNothingForSizesThatDoNotFit) {
    // Grey needs exactly width x height bytes, so 3 bytes for 2 x 2 is refused, as are a zero
    // width and a negative height.
    EXPECT_TRUE(encodeGreyPng({1, 2}, 0, 2).empty());
    EXPECT_TRUE(encodeGreyPng({1, 2}, 2, -1).empty());
    EXPECT_TRUE(encodeGreyPng({1, 2, 3}, 2, 2).empty());
}

TEST(PngWriteSink, AppendsEachChunkInOrder) {
    // The sink appends, so the leading 1 stays, and a zero-length write adds nothing.
    Bytes out = {1};
    std::uint8_t first[] = {2, 3};
    std::uint8_t second[] = {4};
    pngWriteSink(&out, first, 2);
    pngWriteSink(&out, second, 0);
    pngWriteSink(&out, second, 1);
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4}));
}

// --- resizeImageBilinear ----------------------------------------------------

TEST(ResizeImageBilinear, OnePixelFillsTheWholeFlag) {
    // One source pixel is the only sample at every position, so all 2400 output pixels copy it,
    // alpha included, and channels becomes 4 although the source said 3.
    const Image out = resizeImageBilinear(picture(1, 1, {10, 20, 30, 40}, 3), 60, 40);
    ASSERT_EQ(out.width, 60);
    ASSERT_EQ(out.height, 40);
    EXPECT_EQ(out.channels, 4);
    ASSERT_EQ(out.pixels.size(), 60u * 40u * 4u);
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
        ASSERT_EQ((Bytes{out.pixels[i], out.pixels[i + 1], out.pixels[i + 2], out.pixels[i + 3]}),
                  (Bytes{10, 20, 30, 40}));
    }
}

TEST(ResizeImageBilinear, InterpolatesAllFourChannelsCentreAligned) {
    // 2 x 1 -> 4 x 1: sx = -0.25 (clamped), 0.25, 0.75, 1.25 (clamped).
    const Image wide = resizeImageBilinear(picture(2, 1, {0, 255, 0, 0, 255, 0, 0, 255}), 4, 1);
    EXPECT_EQ(wide.pixels, (Bytes{0, 255, 0, 0, 64, 191, 0, 64, 191, 64, 0, 191, 255, 0, 0, 255}));

    // 2 x 2 -> 3 x 3: the middle samples sit halfway between source pixels.
    const Image source = picture(2, 2, {0, 0, 0, 0, 100, 0, 0, 10, 200, 0, 0, 20, 255, 0, 0, 255});
    const Image square = resizeImageBilinear(source, 3, 3);
    // Output positions 0 and 2 clamp to source 0 and 1, and position 1 lands at 0.5. Top middle
    // red is (0+100)/2 = 50; the centre is (0+100+200+255)/4 = 138.75, rounded to 139; the centre
    // alpha (0+10+20+255)/4 = 71.25 gives 71.
    const std::vector<int> red = {0, 50, 100, 100, 139, 178, 200, 228, 255};
    const std::vector<int> alpha = {0, 5, 10, 10, 71, 133, 20, 138, 255};
    ASSERT_EQ(square.pixels.size(), 36u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(square.pixels[i * 4], red[i]) << i;
        EXPECT_EQ(square.pixels[i * 4 + 3], alpha[i]) << i;
    }
}

// At the same size every sample falls on a source pixel centre, so no byte changes; only channels
// is rewritten to 4.
TEST(ResizeImageBilinear, SameSizeReproducesTheSource) {
    const Image src =
        picture(3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}, 3);
    const Image out = resizeImageBilinear(src, 3, 2);
    EXPECT_EQ(out.pixels, src.pixels);
    EXPECT_EQ(out.channels, 4);
}

TEST(ResizeImageBilinear, UnusableSizesGiveTheEmptyPicture) {
    const Image src = picture(2, 1, {1, 2, 3, 4, 5, 6, 7, 8}, 4);
    // A non-positive target, an empty source, or 4 bytes where 2 x 2 needs 16 all yield the
    // default Image: zero sizes and channels, no pixels.
    const std::vector<std::pair<Image, std::pair<int, int>>> cases = {
        {src, {0, 40}},
        {src, {60, -1}},
        {picture(0, 1, {}), {60, 40}},
        {picture(2, 2, {1, 2, 3, 4}), {60, 40}},  // pixel vector shorter than its size
    };
    for (const auto& [image, size] : cases) {
        const Image out = resizeImageBilinear(image, size.first, size.second);
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(out.height, 0);
        EXPECT_EQ(out.channels, 0);
        EXPECT_TRUE(out.pixels.empty());
    }
}

}  // namespace
}  // namespace zelvarin
