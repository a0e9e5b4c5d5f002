#include "gd5/sea_synthesis.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_set>

#include "gd5/gd5_codes.h"
#include "raster/gap_fill.h"


namespace zelvarin {

namespace {

constexpr std::uint32_t kLow24 = kSeaMaxId;

// Hands out the ids of new seas. The ids run on from the largest province
// id; a map whose ids already reach the top of the 24 bits (or collide with
// the run) takes the smallest free ids instead, so a new sea never shares a
// colour with another province and never gets id 0.
class SeaIdAllocator {
public:
    SeaIdAllocator(const std::vector<std::uint32_t>& pixels, const std::vector<Province>& provinces)
        : used_((std::size_t{kLow24} + 1) / 64, 0) {
        std::int64_t next = 1;
        for (const Province& province : provinces) {
            mark(static_cast<std::uint32_t>(static_cast<std::uint64_t>(province.id) & kLow24));
            if (province.id >= next) {
                next = province.id == std::numeric_limits<std::int64_t>::max() ? province.id : province.id + 1;
            }
        }
        runNext_ = next;
        std::uint32_t previous = 0;
        for (std::uint32_t id : pixels) {
            if (id == previous) continue;  // runs of one id are common
            previous = id;
            mark(id & kLow24);
        }
    }

    // A fresh id, or 0 when every 24-bit id is taken.
    std::uint32_t take() {
        if (inRun_) {
            if (runNext_ >= 1 && runNext_ <= static_cast<std::int64_t>(kLow24) &&
                !isUsed(static_cast<std::uint32_t>(runNext_))) {
                const auto id = static_cast<std::uint32_t>(runNext_++);
                mark(id);
                return id;
            }
            inRun_ = false;
        }
        while (scan_ <= kLow24 && isUsed(scan_)) ++scan_;
        if (scan_ > kLow24) return 0;
        mark(scan_);
        return scan_++;
    }

private:
    bool isUsed(std::uint32_t id) const { return (used_[id >> 6] >> (id & 63)) & 1u; }
    void mark(std::uint32_t id) { used_[id >> 6] |= std::uint64_t{1} << (id & 63); }

    std::vector<std::uint64_t> used_;  // one bit per 24-bit id
    std::int64_t runNext_ = 1;
    bool inRun_ = true;
    std::uint32_t scan_ = 1;
};

// Index arithmetic of a raster that wraps east-west and not north-south.
struct Grid {
    std::uint64_t width;
    std::uint64_t height;

    // Calls visit(neighbour index) right, left, down, up.
    template <typename Visit>
    void forEachNeighbour(std::uint64_t index, Visit&& visit) const {
        const std::uint64_t x = index % width;
        const std::uint64_t y = index / width;
        visit(x + 1 < width ? index + 1 : index - x);
        visit(x > 0 ? index - 1 : index + (width - 1));
        if (y + 1 < height) visit(index + width);
        if (y > 0) visit(index - width);
    }
};

struct FrontierEntry {
    std::uint64_t index;
    std::uint32_t sea;  // position of the sea in the list of new seas
};

}  // namespace

std::pair<std::int64_t, std::int64_t> seaBlockTarget(std::int64_t x0, std::int64_t y0) {
    const std::uint32_t h = (static_cast<std::uint32_t>(x0) * 6747229u) ^ (static_cast<std::uint32_t>(y0) * 19349663u);
    const auto block = static_cast<std::uint32_t>(kSeaBlockSize);
    return {x0 + static_cast<std::int64_t>(h % block), y0 + static_cast<std::int64_t>((h / 65521u) % block)};
}

std::vector<SeaArea> divideUnpaintedWater(std::vector<std::uint32_t>& pixels, std::int32_t width,
                                          std::int32_t height, const std::vector<Province>& provinces) {
    std::vector<SeaArea> seas;
    if (width < 1 || height < 1) return seas;
    const Grid grid{static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)};
    const std::uint64_t count = grid.width * grid.height;
    if (pixels.size() != count) return seas;

    SeaIdAllocator ids(pixels, provinces);

    // Seeds: in each block, the unpainted pixel nearest the block's target,
    // the first in scan order on a tie.
    std::vector<FrontierEntry> frontier;
    const std::int64_t w = width;
    const std::int64_t h = height;
    for (std::int64_t y0 = 0; y0 < h; y0 += kSeaBlockSize) {
        const std::int64_t y1 = std::min<std::int64_t>(y0 + kSeaBlockSize, h);
        for (std::int64_t x0 = 0; x0 < w; x0 += kSeaBlockSize) {
            const std::int64_t x1 = std::min<std::int64_t>(x0 + kSeaBlockSize, w);
            auto [tx, ty] = seaBlockTarget(x0, y0);
            tx = std::min(tx, w - 1);
            ty = std::min(ty, h - 1);
            std::uint64_t best = 0;
            std::int64_t bestDistance = -1;
            for (std::int64_t y = y0; y < y1; ++y) {
                const std::uint64_t row = static_cast<std::uint64_t>(y) * grid.width;
                const std::int64_t dy = y - ty;
                for (std::int64_t x = x0; x < x1; ++x) {
                    if (pixels[row + static_cast<std::uint64_t>(x)] != 0) continue;
                    const std::int64_t dx = x - tx;
                    const std::int64_t distance = dx * dx + dy * dy;
                    if (bestDistance < 0 || distance < bestDistance) {
                        bestDistance = distance;
                        best = row + static_cast<std::uint64_t>(x);
                    }
                }
            }
            if (bestDistance < 0) continue;
            const std::uint32_t id = ids.take();
            if (id == 0) continue;
            pixels[best] = id;
            frontier.push_back({best, static_cast<std::uint32_t>(seas.size())});
            seas.push_back({id, 1});
        }
    }

    // Flood from all seeds at once, wave by wave; the first frontier entry
    // to reach a pixel claims it.
    std::vector<FrontierEntry> next;
    while (!frontier.empty()) {
        next.clear();
        for (const FrontierEntry& entry : frontier) {
            const std::uint32_t id = static_cast<std::uint32_t>(seas[entry.sea].id);
            grid.forEachNeighbour(entry.index, [&](std::uint64_t n) {
                if (pixels[n] != 0) return;
                pixels[n] = id;
                next.push_back({n, entry.sea});
                ++seas[entry.sea].pixels;
            });
        }
        frontier.swap(next);
    }
    std::vector<FrontierEntry>().swap(frontier);
    std::vector<FrontierEntry>().swap(next);

    // Leftovers: unpainted areas no seed reached. Each is gathered once; a
    // small one is marked visited and stays unpainted, and does not use up
    // an id.
    std::vector<std::uint8_t> visited;
    std::vector<std::uint64_t> area;
    for (std::uint64_t start = 0; start < count; ++start) {
        if (pixels[start] != 0) continue;
        if (visited.empty()) visited.assign(count, 0);
        if (visited[start] != 0) continue;
        area.clear();
        area.push_back(start);
        visited[start] = 1;
        for (std::size_t head = 0; head < area.size(); ++head) {
            grid.forEachNeighbour(area[head], [&](std::uint64_t n) {
                if (pixels[n] != 0 || visited[n] != 0) return;
                visited[n] = 1;
                area.push_back(n);
            });
        }
        if (area.size() < kSeaMinLeftoverArea) continue;
        const std::uint32_t id = ids.take();
        if (id == 0) continue;
        for (std::uint64_t index : area) pixels[index] = id;
        seas.push_back({id, area.size()});
    }
    return seas;
}

SeaSynthesis synthesizeSeaProvinces(const World& world, const ConvertSwitches& switches) {
    SeaSynthesis result;
    if (!switches.synthesize_ocean || world.provinces.empty() || !rasterHasPixels(world.raster)) return result;
    if (hasEnoughSea(world.raster.pixels, world.provinces)) return result;

    result.pixels = world.raster.pixels;
    const std::vector<SeaArea> seas =
        divideUnpaintedWater(result.pixels, world.raster.width, world.raster.height, world.provinces);
    if (seas.empty()) {
        result.pixels.clear();
        result.pixels.shrink_to_fit();
        return result;
    }
    result.provinces.reserve(world.provinces.size() + seas.size());
    result.provinces.insert(result.provinces.end(), world.provinces.begin(), world.provinces.end());
    for (const SeaArea& sea : seas) {
        Province province;
        province.id = sea.id;
        province.is_sea = true;
        province.terrain = "ocean";
        result.provinces.push_back(std::move(province));
        result.synthesizedIds.push_back(sea.id);
        result.pixelTotal += sea.pixels;
    }
    return result;
}

const std::vector<Province>& inUseProvinces(const World& world, const SeaSynthesis& synthesis) {
    return synthesis.synthesizedIds.empty() ? world.provinces : synthesis.provinces;
}

const std::vector<std::uint32_t>& inUsePixels(const World& world, const SeaSynthesis& synthesis) {
    return synthesis.synthesizedIds.empty() ? world.raster.pixels : synthesis.pixels;
}

void markCoastalSea(SeaSynthesis& synthesis, const World& world, const AdjacencyMap& coastAdjacency,
                    const std::set<std::uint32_t>& sea, Report& report) {
    if (!synthesis.synthesizedIds.empty()) {
        std::unordered_set<std::uint32_t> land;
        for (const Province& province : synthesis.provinces) {
            if (!province.is_sea) land.insert(static_cast<std::uint32_t>(province.id));
        }
        for (Province& province : synthesis.provinces) {
            if (!province.is_sea) continue;
            const auto it = coastAdjacency.find(static_cast<std::uint32_t>(province.id));
            if (it == coastAdjacency.end()) continue;
            const bool touchesLand = std::any_of(it->second.begin(), it->second.end(),
                                                 [&](std::uint32_t n) { return land.count(n) > 0; });
            if (touchesLand) province.terrain = "coastal_sea";
        }
        addInfo(report, gd5codes::kOcean,
                "divided the water into " + std::to_string(synthesis.synthesizedIds.size()) +
                    " sea provinces covering " + std::to_string(synthesis.pixelTotal) +
                    " pixels, because Open Doctrines leaves its oceans unpainted and GD5 cannot draw or sail across "
                    "what is not a province. They are recorded in the sidecar and removed again on the way back.");
        return;
    }
    if (sea.empty() && !world.provinces.empty()) {
        addWarning(report, gd5codes::kNoSea,
                   "this map has no sea provinces, because Open Doctrines does not divide water into any, and ocean "
                   "synthesis is switched off. GD5 will load it, but no fleet can move and the sea will render "
                   "black. Ship positions are preserved in the sidecar and return intact.");
    }
}

}  // namespace zelvarin
