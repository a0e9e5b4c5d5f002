#pragma once
// PNG files built chunk by chunk, for pictures the library's encoder never
// writes (palettes, 16-bit samples, interlacing) and for headers that lie.
#include <cstdint>
#include <string>
#include <vector>

#include "core/world.h"

namespace zelvarin::test {

// One chunk: length, type, data, CRC (computed unless given).
Bytes pngChunk(const std::string& type, const Bytes& data);
// The 13 data bytes of an IHDR chunk.
Bytes pngHeaderData(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t color_type,
                    std::uint8_t interlace = 0);
// The PNG signature followed by the chunks.
Bytes pngFile(const std::vector<Bytes>& chunks);
// A zlib stream (as IDAT holds) of `raw`.
Bytes zlibCompress(const Bytes& raw);

struct PngShape {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint8_t depth = 8;
    std::uint8_t color_type = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    bool interlace = false;
    // For colour type 3: PLTE with this many entries and, when not 0, a tRNS
    // chunk with this many alpha values.
    int palette_entries = 0;
    int transparent_entries = 0;
};

// A complete, valid picture of that shape whose samples follow a simple
// pattern, with filter type 0 on every row.
Bytes patternedPng(const PngShape& shape);

}  // namespace zelvarin::test
