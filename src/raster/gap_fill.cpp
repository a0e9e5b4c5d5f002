/*
 * Fills the unpainted pixels (id 0) of a province raster, judges whether unpainted area is
 * outweighed by sea provinces, and reads sea ids back from a land and sea picture. fillRasterGaps
 * works on a copy: one scan builds the mask and a first frontier of painted pixels beside a gap,
 * then rings grow outward breadth-first, each ring's new pixels becoming the next frontier.
 * hasEnoughSea and seaProvincesFromMask each scan the pixel vector once and repeat a hash lookup
 * only when the id changes. The functions share no state and need no call order.
 */
#include "raster/gap_fill.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "raster/id_hash.h"

namespace zelvarin {

std::vector<std::uint32_t> fillRasterGaps(const std::vector<std::uint32_t>& pixels, std::int32_t width,
                                          std::int32_t height, bool wrap, Bytes* mask, std::int32_t maxRings) {
    std::vector<std::uint32_t> result = pixels;
    // An inconsistent raster returns the unfilled copy here, before the mask is touched.
    if (!rasterHasPixels(pixels, width, height)) return result;
    const std::uint64_t w = static_cast<std::uint64_t>(width);
    const std::uint64_t h = static_cast<std::uint64_t>(height);
    const std::uint64_t n = w * h;

    std::uint32_t* px = result.data();
    // Frontier entries are pixel positions packed as row << 32 | column, so
    // that no entry needs a division to find its neighbours.
    const auto pack = [](std::uint64_t x, std::uint64_t y) { return y << 32 | x; };
    // Calls f(x, y) for the neighbours of (x, y) in the fill's fixed order:
    // right, left, down, up. Columns wrap when asked; rows never do.
    const auto forEachNeighbour = [&](std::uint64_t x, std::uint64_t y, auto&& f) {
        if (x + 1 < w) {
            f(x + 1, y);
        } else if (wrap) {
            f(0, y);
        }
        if (x > 0) {
            f(x - 1, y);
        } else if (wrap) {
            f(w - 1, y);
        }
        if (y + 1 < h) f(x, y + 1);
        if (y > 0) f(x, y - 1);
    };

    // One pass builds the mask and the first ring: the painted pixels in
    // ascending order. Only those with an unpainted neighbour can paint
    // anything, so the others are left out: the outcome is the same and the
    // frontier stays small.
    Bytes gaps;
    // gaps is sized only when a mask is wanted, so a call without one allocates nothing extra.
    if (mask != nullptr) gaps.resize(n);
    std::vector<std::uint64_t> frontier;
    std::uint64_t painted = 0;
    for (std::uint64_t y = 0; y < h; ++y) {
        const std::uint32_t* row = px + y * w;
        for (std::uint64_t x = 0; x < w; ++x) {
            if (row[x] == 0) {
                if (mask != nullptr) gaps[y * w + x] = 255;
                continue;
            }
            ++painted;
            bool border = false;
            forEachNeighbour(x, y, [&](std::uint64_t nx, std::uint64_t ny) {
                border = border || px[ny * w + nx] == 0;
            });
            // Painted pixels whose neighbours are all painted cannot paint anything and stay out
            // of the frontier.
            if (border) frontier.push_back(pack(x, y));
        }
    }
    // The mask is handed over before the early return, so an all-unpainted or all-painted raster
    // still gets its mask; neither has anything to fill.
    if (mask != nullptr) *mask = std::move(gaps);
    if (painted == 0 || painted == n) return result;

    std::vector<std::uint64_t> next;
    std::int32_t rings = 0;
    while (true) {
        next.clear();
        // Each neighbour is taken by the first frontier entry that reaches it, and later entries
        // see it as painted. The row [5, 0, 7] without wrap becomes [5, 5, 7]: (0,0) comes first
        // and paints (1,0) before (2,0) looks left.
        for (std::uint64_t entry : frontier) {
            const std::uint64_t x = entry & 0xFFFFFFFFu;
            const std::uint64_t y = entry >> 32;
            const std::uint32_t id = px[y * w + x];
            forEachNeighbour(x, y, [&](std::uint64_t nx, std::uint64_t ny) {
                std::uint32_t& target = px[ny * w + nx];
                if (target == 0) {
                    target = id;
                    next.push_back(pack(nx, ny));
                }
            });
        }
        ++rings;
        // rings counts finished rings, so maxRings 1 fills only pixels directly beside painted
        // ones. The grid is 4-connected, so with no limit every gap is filled once any pixel is
        // painted.
        if (next.empty() || (maxRings > 0 && rings >= maxRings)) break;
        // Swapping reuses both buffers from ring to ring.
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
    // lastId starts at 0, so lastIsSea must already hold the answer for id 0: if a sea province
    // has id 0, unpainted pixels also count as sea pixels.
    bool lastIsSea = sea.find(0) != nullptr;
    for (std::uint32_t id : pixels) {
        if (id != lastId) {
            lastId = id;
            lastIsSea = sea.find(id) != nullptr;
        }
        if (id == 0) ++unpainted;
        if (lastIsSea) ++seaPixels;
    }
    // Multiplying avoids a division: 1000 unpainted and 100 sea pixels pass (1000 >= 1000), 99 sea
    // pixels fail.
    return unpainted == 0 || seaPixels * 10 >= unpainted;
}

std::set<std::uint32_t> seaProvincesFromMask(const Image& mask, const std::vector<std::uint32_t>& pixels) {
    std::uint64_t maskPixels = 0;
    if (mask.width > 0 && mask.height > 0) {
        maskPixels = static_cast<std::uint64_t>(mask.width) * static_cast<std::uint64_t>(mask.height);
    }
    // Clamped to what the mask's vector holds, so mask.pixels[i * 4] stays in bounds even when
    // width and height claim more.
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
        // last == nullptr forces the first lookup. push_back can move tallies, but last is taken
        // again right after it, and tallies grows only here.
        if (last == nullptr || id != lastId) {
            lastId = id;
            const auto [slot, inserted] = slots.insert(id, static_cast<std::uint32_t>(tallies.size()));
            if (inserted) tallies.push_back(Tally{id});
            last = &tallies[*slot];
        }
        ++last->pixels;
        // Only the red byte is read; above 128 counts as bright.
        if (mask.pixels[i * 4] > 128) ++last->bright;
    }

    std::vector<std::uint32_t> dark;
    for (const Tally& t : tallies) {
        // At most half bright is sea: 10 pixels with 5 bright is sea, with 6 bright it is not.
        if (t.bright * 2 <= t.pixels) dark.push_back(t.id);
    }
    // Tallies are in first-met order; sorting lets the set be built from a sorted range.
    std::sort(dark.begin(), dark.end());
    return std::set<std::uint32_t>(dark.begin(), dark.end());
}

}  // namespace zelvarin
