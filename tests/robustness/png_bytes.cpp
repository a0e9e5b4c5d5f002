/*
 * Builds PNG byte streams for tests from chunks that each carry a length and a CRC, an IHDR
 * payload, the signature and zlib-compressed image data. patternedPng fills the raw scanlines with
 * a deterministic pseudo-random pattern, either as one picture or as seven Adam7 sub-pictures. It
 * then assembles IHDR, PLTE and tRNS when the picture is paletted, IDAT and IEND, in that order.
 * The same shape always gives the same bytes, because the seed comes only from the width, height
 * and depth.
 */
#include "png_bytes.h"

#include <zlib.h>

#include <stdexcept>

namespace zelvarin::test {

namespace {

void putBigEndian(Bytes& out, std::uint32_t value) {
    // Writes the most significant byte first, as PNG stores its integers, so 13 becomes 00 00 00
    // 0D.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

int channelsOf(std::uint8_t color_type) {
    // Gives the samples per pixel for each PNG colour type, and an unknown type counts as one
    // channel so that unusual shapes still produce rows.
    switch (color_type) {
        case 0: return 1;
        case 2: return 3;
        case 3: return 1;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

// Rows of one (sub)picture: a filter byte 0, then the packed samples.
void appendRows(Bytes& raw, std::uint32_t width, std::uint32_t height, const PngShape& shape, std::uint32_t& seed) {
    if (width == 0 || height == 0) return;
    const std::uint64_t bits = std::uint64_t{width} * channelsOf(shape.color_type) * shape.depth;
    // Rounds partial bytes up, so width 3 at depth 1 with one channel is 3 bits and one byte per
    // row.
    const std::size_t row_bytes = static_cast<std::size_t>((bits + 7) / 8);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (std::size_t i = 0; i < row_bytes; ++i) {
            // The generator state carries across rows and passes, so every byte depends on all the
            // bytes before it.
            seed = seed * 1103515245u + 12345u;
            std::uint8_t byte = static_cast<std::uint8_t>(seed >> 16);
            // Palette indices stay within the palette.
            if (shape.color_type == 3 && shape.palette_entries > 0 && shape.depth == 8)
                byte = static_cast<std::uint8_t>(byte % shape.palette_entries);
            raw.push_back(byte);
        }
    }
}

}  // namespace

Bytes pngChunk(const std::string& type, const Bytes& data) {
    Bytes out;
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    // The CRC covers the type and the data but not the length, which is why those two are joined
    // in typed first.
    putBigEndian(out, static_cast<std::uint32_t>(crc32_z(0, typed.data(), typed.size())));
    return out;
}

Bytes pngHeaderData(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t color_type,
                    std::uint8_t interlace) {
    Bytes out;
    putBigEndian(out, width);
    putBigEndian(out, height);
    out.push_back(depth);
    out.push_back(color_type);
    // Writes the compression and filter methods as 0, the only values PNG defines.
    out.push_back(0);
    out.push_back(0);
    out.push_back(interlace);
    return out;
}

Bytes pngFile(const std::vector<Bytes>& chunks) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Bytes& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

Bytes zlibCompress(const Bytes& raw) {
    // Sizes the buffer for the worst case, then shrinks it to the length that compress2 reports,
    // at level 9.
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(length);
    if (compress2(out.data(), &length, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(length);
    return out;
}

Bytes patternedPng(const PngShape& shape) {
    Bytes raw;
    std::uint32_t seed = shape.width * 31u + shape.height * 17u + shape.depth;
    if (!shape.interlace) {
        appendRows(raw, shape.width, shape.height, shape, seed);
    } else {
        // Adam7: seven passes, each a smaller picture of every n-th pixel.
        static constexpr int kStartX[7] = {0, 4, 0, 2, 0, 1, 0};
        static constexpr int kStartY[7] = {0, 0, 4, 0, 2, 0, 1};
        static constexpr int kStepX[7] = {8, 8, 4, 4, 2, 2, 1};
        static constexpr int kStepY[7] = {8, 8, 8, 4, 4, 2, 2};
        for (int pass = 0; pass < 7; ++pass) {
            // Counts the columns from the pass's start at its step, so width 5 in pass 1 (start 4,
            // step 8) gives (5-4+7)/8 = 1. A picture no wider than the start gives 0, and
            // appendRows then adds nothing.
            const std::uint32_t w =
                shape.width > static_cast<std::uint32_t>(kStartX[pass])
                    ? (shape.width - kStartX[pass] + kStepX[pass] - 1) / kStepX[pass]
                    : 0;
            const std::uint32_t h =
                shape.height > static_cast<std::uint32_t>(kStartY[pass])
                    ? (shape.height - kStartY[pass] + kStepY[pass] - 1) / kStepY[pass]
                    : 0;
            appendRows(raw, w, h, shape, seed);
        }
    }
    std::vector<Bytes> chunks;
    chunks.push_back(
        pngChunk("IHDR", pngHeaderData(shape.width, shape.height, shape.depth, shape.color_type, shape.interlace)));
    if (shape.color_type == 3) {
        Bytes palette;
        for (int i = 0; i < shape.palette_entries; ++i) {
            palette.push_back(static_cast<std::uint8_t>(i * 37));
            palette.push_back(static_cast<std::uint8_t>(i * 91));
            palette.push_back(static_cast<std::uint8_t>(255 - i));
        }
        chunks.push_back(pngChunk("PLTE", palette));
        if (shape.transparent_entries > 0) {
            Bytes alpha;
            for (int i = 0; i < shape.transparent_entries; ++i) alpha.push_back(static_cast<std::uint8_t>(i * 50));
            chunks.push_back(pngChunk("tRNS", alpha));
        }
    }
    // Every pass goes into a single IDAT chunk.
    chunks.push_back(pngChunk("IDAT", zlibCompress(raw)));
    chunks.push_back(pngChunk("IEND", {}));
    return pngFile(chunks);
}

}  // namespace zelvarin::test
