/*
 * Appends encoder output to a byte vector and resamples RGBA pictures bilinearly. Source positions
 * for each axis are computed once by axisTaps; each destination channel then blends the four
 * source samples those positions name.
 */
#include "raster/image.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace zelvarin {

void pngWriteSink(void* context, void* data, int size) {
    // Non-positive sizes append nothing.
    if (size <= 0) return;
    auto* out = static_cast<Bytes*>(context);
    const auto* first = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), first, first + size);
}

namespace {

// Source positions of one axis: the two samples and the weight of the second.
struct Taps {
    std::size_t lo = 0;
    std::size_t hi = 0;
    double frac = 0;
};

std::vector<Taps> axisTaps(std::int32_t srcSize, std::int32_t dstSize) {
    const double src = static_cast<double>(srcSize);
    const double scale = src / static_cast<double>(dstSize);
    std::vector<Taps> taps(static_cast<std::size_t>(dstSize));
    for (std::int32_t i = 0; i < dstSize; ++i) {
        // Centre-aligned mapping: 4 samples to 2 gives 0.5 and 2.5 (taps 0-1 and 2-3, weight 0.5
        // each); 2 to 4 gives -0.25 and 1.25, clamped to 0 and 1.
        double s = (static_cast<double>(i) + 0.5) * scale - 0.5;
        if (s < 0) s = 0;
        if (s > src - 1) s = src - 1;
        const auto lo = static_cast<std::int32_t>(s);
        // At the last sample hi stays lo, weight 0, so no read goes past the edge.
        const std::int32_t hi = lo + 1 < srcSize ? lo + 1 : srcSize - 1;
        taps[static_cast<std::size_t>(i)] = {static_cast<std::size_t>(lo), static_cast<std::size_t>(hi),
                                             s - static_cast<double>(lo)};
    }
    return taps;
}

}  // namespace

Image resizeImageBilinear(const Image& src, std::int32_t width, std::int32_t height) {
    Image out;
    // The default Image is the empty result: size 0, channels 0.
    if (src.width <= 0 || src.height <= 0 || width <= 0 || height <= 0) return out;
    const std::size_t srcW = static_cast<std::size_t>(src.width);
    if (src.pixels.size() != srcW * static_cast<std::size_t>(src.height) * 4) return out;

    const std::vector<Taps> xs = axisTaps(src.width, width);
    const std::vector<Taps> ys = axisTaps(src.height, height);
    out.width = width;
    out.height = height;
    out.channels = 4;
    out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);

    const std::uint8_t* p = src.pixels.data();
    std::uint8_t* dst = out.pixels.data();
    for (const Taps& ty : ys) {
        const std::uint8_t* row0 = p + ty.lo * srcW * 4;
        const std::uint8_t* row1 = p + ty.hi * srcW * 4;
        for (const Taps& tx : xs) {
            for (std::size_t c = 0; c < 4; ++c) {
                const double p00 = row0[tx.lo * 4 + c];
                const double p01 = row0[tx.hi * 4 + c];
                const double p10 = row1[tx.lo * 4 + c];
                const double p11 = row1[tx.hi * 4 + c];
                // Blends along x in both rows, then along y; the result stays within 0..255 and is
                // rounded half away from zero.
                const double top = p00 + (p01 - p00) * tx.frac;
                const double bottom = p10 + (p11 - p10) * tx.frac;
                *dst++ = static_cast<std::uint8_t>(std::lround((bottom - top) * ty.frac + top));
            }
        }
    }
    return out;
}

}  // namespace zelvarin
