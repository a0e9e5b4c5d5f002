#pragma once
// The in-memory picture every reader and writer passes through, and the PNG
// codec around it.
#include <cstdint>
#include <vector>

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

// The most pixels a decoded picture may have (2^28: a 16384 x 16384 map, at
// four bytes a pixel 1 GiB). A file that declares more is refused before
// anything is allocated for it. Builds for fuzzing lower it, so that the
// fuzzer does not spend its memory limit on pictures it could never fill.
#ifndef ZELVARIN_MAX_DECODED_PIXELS
#define ZELVARIN_MAX_DECODED_PIXELS (std::int64_t{1} << 28)
#endif
inline constexpr std::int64_t kMaxDecodedPixels = ZELVARIN_MAX_DECODED_PIXELS;

// Decodes PNG file bytes into `out` (8-bit RGBA, alpha 255 where the file
// has none). Only PNG is understood. On false `out` is left exactly as it was.
// Refused as well: a picture of more than kMaxDecodedPixels pixels, and a
// file whose chunks claim more bytes than it holds.
bool decodePng(const Bytes& bytes, Image& out);

// Decodes PNG file bytes into one 32-bit word per pixel (row-major) whose
// four bytes in memory are the R, G, B, A bytes decodePng gives. The decoder
// writes straight into the new vector, so a reader that turns the pixels into
// something else in place needs no second picture and no copy. On false
// `pixels`, `width` and `height` are left as they were.
bool decodePngPixels(const Bytes& bytes, std::vector<std::uint32_t>& pixels, std::int32_t& width,
                     std::int32_t& height);

// PNG file bytes of the picture: RGB when every alpha byte is 255, RGBA
// otherwise. No bytes for a picture without rows or columns, for one whose
// pixel vector does not hold width * height * 4 bytes, or for one too large
// for the encoder.
Bytes encodePng(const Image& image);

// PNG file bytes of an opaque picture given as packed RGB rows (width *
// height * 3 bytes, row-major): the file encodePng makes of the same picture
// with every alpha at 255. No bytes when the sizes are not positive or do not
// match, or for a picture too large for the encoder.
Bytes encodeRgbPng(const Bytes& rgb, std::int32_t width, std::int32_t height);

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
