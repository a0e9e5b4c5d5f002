#include "raster/gap_fill.h"

#include <algorithm>
#include <cstddef>

#include "raster/id_hash.h"

namespace zelvarin {

std::vector<std::uint32_t> fillRasterGaps(const std::vector<std::uint32_t>& pixels, std::int32_t width,
                                          std::int32_t height, bool wrap, Bytes* mask, std::int32_t maxRings) {
    std::vector<std::uint32_t> result = pixels;
    if (width <= 0 || height <= 0) return result;
    const std::uint64_t w = static_cast<std::uint64_t>(width);
    const std::uint64_t h = static_cast<std::uint64_t>(height);
    const std::uint64_t n = w * h;
    if (pixels.size() != n) return result;

    if (mask != nullptr) {
        mask->assign(n, 0);
        for (std::uint64_t i = 0; i < n; ++i) {
            if (pixels[i] == 0) (*mask)[i] = 255;
        }
    }

    std::uint32_t* px = result.data();
    // Calls f(index) for the neighbours of pixel i in the fill's fixed order:
    // right, left, down, up. Columns wrap when asked; rows never do.
    const auto forEachNeighbour = [&](std::uint64_t i, auto&& f) {
        const std::uint64_t x = i % w;
        const std::uint64_t rowStart = i - x;
        if (x + 1 < w) {
            f(i + 1);
        } else if (wrap) {
            f(rowStart);
        }
        if (x > 0) {
            f(i - 1);
        } else if (wrap) {
            f(rowStart + w - 1);
        }
        if (rowStart + w < n) f(i + w);
        if (rowStart >= w) f(i - w);
    };

    // The first ring starts from the painted pixels in ascending order. Only
    // those with an unpainted neighbour can paint anything, so the others are
    // left out: the outcome is the same and the frontier stays small.
    std::vector<std::uint64_t> frontier;
    std::uint64_t painted = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        if (px[i] == 0) continue;
        ++painted;
        bool border = false;
        forEachNeighbour(i, [&](std::uint64_t j) { border = border || px[j] == 0; });
        if (border) frontier.push_back(i);
    }
    if (painted == 0 || painted == n) return result;

    std::vector<std::uint64_t> next;
    std::int32_t rings = 0;
    while (true) {
        next.clear();
        for (std::uint64_t i : frontier) {
            const std::uint32_t id = px[i];
            forEachNeighbour(i, [&](std::uint64_t j) {
                if (px[j] == 0) {
                    px[j] = id;
                    next.push_back(j);
                }
            });
        }
        ++rings;
        if (next.empty() || (maxRings > 0 && rings >= maxRings)) break;
        frontier.swap(next);
    }
    return result;
}

bool hasEnoughSea(const std::vector<std::uint32_t>& pixels, const std::vector<Province>& provinces) {
    IdHashMap sea;
    for (const Province& p : provinces) {
        if (p.is_sea) sea.insert(static_cast<std::uint32_t>(p.id), 1);
    }
    std::int64_t unpainted = 0;
    std::int64_t seaPixels = 0;
    std::uint32_t lastId = 0;
    bool lastIsSea = sea.find(0) != nullptr;
    for (std::uint32_t id : pixels) {
        if (id != lastId) {
            lastId = id;
            lastIsSea = sea.find(id) != nullptr;
        }
        if (id == 0) ++unpainted;
        if (lastIsSea) ++seaPixels;
    }
    return unpainted == 0 || seaPixels * 10 >= unpainted;
}

std::set<std::uint32_t> seaProvincesFromMask(const Image& mask, const std::vector<std::uint32_t>& pixels) {
    std::uint64_t maskPixels = 0;
    if (mask.width > 0 && mask.height > 0) {
        maskPixels = static_cast<std::uint64_t>(mask.width) * static_cast<std::uint64_t>(mask.height);
    }
    maskPixels = std::min<std::uint64_t>(maskPixels, mask.pixels.size() / 4);
    const std::uint64_t count = std::min<std::uint64_t>(pixels.size(), maskPixels);

    struct Tally {
        std::uint32_t id = 0;
        std::uint64_t pixels = 0;
        std::uint64_t bright = 0;
    };
    IdHashMap slots;
    std::vector<Tally> tallies;
    std::uint32_t lastId = 0;
    Tally* last = nullptr;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t id = pixels[i];
        if (id == 0) continue;
        if (last == nullptr || id != lastId) {
            lastId = id;
            const auto [slot, inserted] = slots.insert(id, static_cast<std::uint32_t>(tallies.size()));
            if (inserted) tallies.push_back(Tally{id});
            last = &tallies[*slot];
        }
        ++last->pixels;
        if (mask.pixels[i * 4] > 128) ++last->bright;
    }

    std::vector<std::uint32_t> dark;
    for (const Tally& t : tallies) {
        if (t.bright * 2 <= t.pixels) dark.push_back(t.id);
    }
    std::sort(dark.begin(), dark.end());
    return std::set<std::uint32_t>(dark.begin(), dark.end());
}

}  // namespace zelvarin
