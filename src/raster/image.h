#pragma once
// The in-memory picture every reader and writer passes through, and the PNG
// codec around it.
#include <cstdint>

#include "core/world.h"

namespace zelvarin {

// An RGBA picture: always four bytes per pixel (R, G, B, A), rows from the
// top, exactly width * height * 4 bytes. `channels` only tells where the
// picture came from: the channel count of the decoded file (1 grey, 2 grey
// and alpha, 3 RGB, 4 RGBA), 3 for a picture drawn from a province raster, 4
// after resizing, 0 for the empty result of a resize. Nothing reads it.
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 0;
    Bytes pixels;
};

// Decodes PNG file bytes into `out` (8-bit RGBA, alpha 255 where the file
// has none). Only PNG is understood. On false `out` is left exactly as it was.
bool decodePng(const Bytes& bytes, Image& out);

// PNG file bytes of the picture: RGB when every alpha byte is 255, RGBA
// otherwise. No bytes for a picture without rows or columns, for one whose
// pixel vector does not hold width * height * 4 bytes, or for one too large
// for the encoder.
Bytes encodePng(const Image& image);

// PNG file bytes of a one-byte-per-pixel grey picture (width * height bytes,
// row-major). No bytes when the sizes are not positive or do not match.
Bytes encodeGreyPng(const Bytes& bytes, std::int32_t width, std::int32_t height);

// Centre-aligned bilinear resampling of all four channels. The empty picture
// (channels 0) for a size below 1 or a source whose pixel vector does not
// match its size.
Image resizeImageBilinear(const Image& src, std::int32_t width, std::int32_t height);

// The encoder's output callback: appends `size` bytes at `data` to the byte
// vector `context` points to.
void pngWriteSink(void* context, void* data, int size);

}  // namespace zelvarin
