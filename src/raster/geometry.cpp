/*
 * Derives province contact, coastal land and centre pixels from a province raster.
 * provinceAdjacency collects unordered id pairs in a KeyHashSet during one scan, then expands them
 * to both directions and sorts them, so the ordered map is filled only by appending.
 * coastalProvinces reads that map against a set of sea ids. provinceCenters sums positions per run
 * of equal pixels, rounds each id's mean, and rescans the raster only when some mean lands outside
 * its own province.
 */
#include "raster/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/world.h"
#include "raster/id_hash.h"

namespace zelvarin {

namespace {

// Records contact between two pixels' ids; `last` skips the repeats along
// one border without touching the set.
inline void touch(std::uint32_t p, std::uint32_t q, std::uint64_t& last, KeyHashSet& pairs) {
    // Unpainted pixels and pixels of the same id record nothing.
    if (p == q || p == 0 || q == 0) return;
    // The smaller id goes in the high half, so (7, 3) and (3, 7) give the same key 3 << 32 | 7;
    // two non-zero ids never give key 0, which KeyHashSet needs.
    const std::uint64_t key = p < q ? static_cast<std::uint64_t>(p) << 32 | q : static_cast<std::uint64_t>(q) << 32 | p;
    // last starts at 0, which no key equals, so the first contact is always inserted; after that,
    // a border running along the scan repeats its key and skips the set.
    if (key == last) return;
    last = key;
    pairs.insert(key);
}

}  // namespace

AdjacencyMap provinceAdjacency(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                               bool wrap) {
    AdjacencyMap adjacency;
    if (!rasterHasPixels(pixels, width, height)) return adjacency;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);

    KeyHashSet pairs;
    // One last per direction, so that right, down and wrap contacts made in turn do not replace
    // one another's cached key.
    std::uint64_t lastRight = 0;
    std::uint64_t lastDown = 0;
    std::uint64_t lastWrap = 0;
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint32_t* row = pixels.data() + y * w;
        for (std::size_t x = 0; x + 1 < w; ++x) touch(row[x], row[x + 1], lastRight, pairs);
        if (y + 1 < h) {
            const std::uint32_t* below = row + w;
            for (std::size_t x = 0; x < w; ++x) touch(row[x], below[x], lastDown, pairs);
        }
        // Only the edge pixels of each row meet across the wrap, so one call per row suffices.
        if (wrap && w > 1) touch(row[w - 1], row[0], lastWrap, pairs);
    }

    // Both directions of every pair, sorted, fill the ordered map and sets
    // from their ends.
    std::vector<std::uint64_t> directed;
    directed.reserve(pairs.keys().size() * 2);
    for (std::uint64_t key : pairs.keys()) {
        directed.push_back(key);
        // The halves are swapped: 3 << 32 | 7 also yields 7 << 32 | 3.
        directed.push_back(key << 32 | key >> 32);
    }
    // Sorted by from, then to, so every map entry and every set element below is added at the end.
    std::sort(directed.begin(), directed.end());
    auto slot = adjacency.end();
    for (std::uint64_t key : directed) {
        const auto from = static_cast<std::uint32_t>(key >> 32);
        const auto to = static_cast<std::uint32_t>(key);
        if (slot == adjacency.end() || slot->first != from) {
            slot = adjacency.emplace_hint(adjacency.end(), from, std::set<std::uint32_t>{});
        }
        slot->second.emplace_hint(slot->second.end(), to);
    }
    return adjacency;
}

std::set<std::uint32_t> coastalProvinces(const AdjacencyMap& adjacency, const std::set<std::uint32_t>& sea) {
    std::set<std::uint32_t> coastal;
    // Without sea no land can touch it.
    if (sea.empty()) return coastal;
    for (const auto& [id, neighbours] : adjacency) {
        // Sea ids themselves are never coastal.
        if (sea.count(id) != 0) continue;
        for (std::uint32_t n : neighbours) {
            if (sea.count(n) != 0) {
                // The map is walked in ascending id order, so appending keeps the set ordered.
                coastal.emplace_hint(coastal.end(), id);
                break;
            }
        }
    }
    return coastal;
}

CenterMap provinceCenters(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height) {
    CenterMap centers;
    if (!rasterHasPixels(pixels, width, height)) return centers;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);

    // Ids get dense slots in the order they are met; each run of equal
    // pixels in a row is one lookup and one addition.
    struct Sums {
        std::uint32_t id = 0;
        std::uint64_t count = 0;
        // 128-bit sums, because pixel count times coordinate can exceed 64 bits for int32 sizes.
        unsigned __int128 sumX = 0;
        unsigned __int128 sumY = 0;
        // cx, cy are the rounded mean; best is the smallest squared distance found so far to it,
        // with bestX, bestY its pixel.
        std::int32_t cx = 0;
        std::int32_t cy = 0;
        bool misplaced = false;
        bool hasCandidate = false;
        double best = 0;
        std::int32_t bestX = 0;
        std::int32_t bestY = 0;
    };
    IdHashMap slots;
    std::vector<Sums> sums;
    std::uint32_t lastId = 0;
    std::size_t lastSlot = 0;
    const auto slotOf = [&](std::uint32_t id) {
        // sums.empty() forces the first lookup even though lastId starts at 0.
        if (sums.empty() || id != lastId) {
            lastId = id;
            const auto [value, inserted] = slots.insert(id, static_cast<std::uint32_t>(sums.size()));
            if (inserted) sums.push_back(Sums{id});
            lastSlot = *value;
        }
        return lastSlot;
    };

    for (std::size_t y = 0; y < h; ++y) {
        const std::uint32_t* row = pixels.data() + y * w;
        for (std::size_t x = 0; x < w;) {
            const std::uint32_t id = row[x];
            std::size_t end = x + 1;
            while (end < w && row[end] == id) ++end;
            if (id != 0) {
                Sums& s = sums[slotOf(id)];
                const std::uint64_t run = end - x;
                s.count += run;
                // The columns x to end - 1 sum to run * (x + end - 1) / 2, exact since that
                // product is always even: x 2, end 5 adds 3 * 6 / 2 = 9 = 2 + 3 + 4.
                s.sumX += static_cast<unsigned __int128>(run) * (x + end - 1) / 2;
                s.sumY += static_cast<unsigned __int128>(run) * y;
            }
            x = end;
        }
    }

    bool anyMisplaced = false;
    for (Sums& s : sums) {
        const double count = static_cast<double>(s.count);
        // count is never 0, as a slot is made only for a run. lround rounds half away from zero:
        // pixels at x 0 and 1 give mean 0.5, centre 1.
        const long cx = std::lround(static_cast<double>(s.sumX) / count);
        const long cy = std::lround(static_cast<double>(s.sumY) / count);
        s.cx = static_cast<std::int32_t>(cx);
        s.cy = static_cast<std::int32_t>(cy);
        // The bounds test comes first, so the pixel is read only inside the raster.
        s.misplaced = cx < 0 || cx >= width || cy < 0 || cy >= height ||
                      pixels[static_cast<std::size_t>(cy) * w + static_cast<std::size_t>(cx)] != s.id;
        anyMisplaced = anyMisplaced || s.misplaced;
    }

    // A second scan only when some mean fell outside its own province.
    if (anyMisplaced) {
        for (std::size_t y = 0; y < h; ++y) {
            const std::uint32_t* row = pixels.data() + y * w;
            for (std::size_t x = 0; x < w;) {
                const std::uint32_t id = row[x];
                std::size_t end = x + 1;
                while (end < w && row[end] == id) ++end;
                if (id != 0) {
                    // Every id was met in the first scan, so this only finds its slot.
                    Sums& s = sums[slotOf(id)];
                    if (s.misplaced) {
                        const double dy = static_cast<double>(static_cast<std::int64_t>(y) - s.cy);
                        for (std::size_t px = x; px < end; ++px) {
                            const double dx = static_cast<double>(static_cast<std::int64_t>(px) - s.cx);
                            const double d = dx * dx + dy * dy;
                            // The strict < keeps the first pixel in row-major order on equal
                            // distances; squared distances order pixels the same as distances.
                            if (!s.hasCandidate || d < s.best) {
                                s.hasCandidate = true;
                                s.best = d;
                                s.bestX = static_cast<std::int32_t>(px);
                                s.bestY = static_cast<std::int32_t>(y);
                            }
                        }
                    }
                }
                x = end;
            }
        }
    }

    // sums no longer grows, so pointers into it stay valid; sorting them by id lets centers be
    // filled by appending.
    std::vector<const Sums*> order;
    order.reserve(sums.size());
    for (const Sums& s : sums) order.push_back(&s);
    std::sort(order.begin(), order.end(), [](const Sums* a, const Sums* b) { return a->id < b->id; });
    for (const Sums* s : order) {
        const auto center = s->misplaced ? std::make_pair(s->bestX, s->bestY) : std::make_pair(s->cx, s->cy);
        centers.emplace_hint(centers.end(), s->id, center);
    }
    return centers;
}

}  // namespace zelvarin
