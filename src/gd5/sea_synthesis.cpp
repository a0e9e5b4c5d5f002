#include "gd5/sea_synthesis.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>

#include "gd5/gd5_codes.h"
#include "raster/id_hash.h"
#include "raster/gap_fill.h"
#include "sidecar/sidecar_document.h"
#include "translate/terrain.h"


namespace zelvarin {

namespace {

constexpr std::uint32_t kLow24 = kSeaMaxId;

// Hands out the ids of new seas. The ids run on from the largest province
// id; a map whose ids already reach the top of the 24 bits (or collide with
// the run) takes the smallest free ids instead, so a new sea never shares a
// colour with another province and never gets id 0.
class SeaIdAllocator {
public:
    explicit SeaIdAllocator(const std::vector<Province>& provinces) : used_(provinces.size() * 2) {
        std::int64_t next = 1;
        for (const Province& province : provinces) {
            mark(static_cast<std::uint32_t>(static_cast<std::uint64_t>(province.id) & kLow24));
            if (province.id >= next) {
                next = province.id == std::numeric_limits<std::int64_t>::max() ? province.id : province.id + 1;
            }
        }
        runNext_ = next;
    }

    // Every id in the raster must be marked before the first take().
    void markRasterId(std::uint32_t id) { mark(id & kLow24); }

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

    // A value no raster pixel holds and no new sea will get (its top byte is
    // set, new ids have 24 bits), or 0 when every 24-bit id is taken.
    std::uint32_t marker() const {
        for (std::uint32_t id = kLow24; id > 0; --id) {
            if (!isUsed(id)) return 0xFF000000u | id;
        }
        return 0;
    }

private:
    bool isUsed(std::uint32_t id) const { return used_.find(id) != nullptr; }
    void mark(std::uint32_t id) { used_.insert(id, 1); }

    IdHashMap used_;  // the 24-bit ids taken
    std::int64_t runNext_ = 1;
    bool inRun_ = true;
    std::uint32_t scan_ = 1;
};

// Index arithmetic of a raster that wraps east-west and not north-south.
struct Grid {
    std::uint64_t width;
    std::uint64_t count;

    // Calls visit(neighbour index, its column) right, left, down, up, for the
    // pixel at `index` in column `x`.
    template <typename Visit>
    void forEachNeighbour(std::uint64_t index, std::uint64_t x, Visit&& visit) const {
        if (x + 1 < width) {
            visit(index + 1, x + 1);
        } else {
            visit(index - x, std::uint64_t{0});
        }
        if (x > 0) {
            visit(index - 1, x - 1);
        } else {
            visit(index + (width - 1), width - 1);
        }
        if (index + width < count) visit(index + width, x);
        if (index >= width) visit(index - width, x);
    }
};

// The seed search of one block: the unpainted pixel nearest the target.
struct SeedCandidate {
    std::int64_t tx = 0;
    std::int64_t ty = 0;
    std::int64_t distance = -1;  // -1: no unpainted pixel yet
    std::uint64_t index = 0;
};

constexpr std::size_t kPrefetchAhead = 16;

struct FrontierEntry {
    std::uint64_t index;
    std::uint32_t x;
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
    if (!rasterHasPixels(pixels, width, height)) return seas;
    const std::uint64_t w = static_cast<std::uint64_t>(width);
    const std::uint64_t h = static_cast<std::uint64_t>(height);
    const Grid grid{w, w * h};

    SeaIdAllocator ids(provinces);

    // One sweep in row order marks the ids the raster holds, counts the
    // unpainted pixels and finds each block's seed: the unpainted pixel
    // nearest the block's target, the first in scan order on a tie (a block's
    // pixels are met in its own row order). No search looks outside its block.
    const std::uint64_t block = kSeaBlockSize;
    const std::uint64_t blockColumns = (w + block - 1) / block;
    const std::uint64_t blockRows = (h + block - 1) / block;
    std::vector<SeedCandidate> candidates(blockColumns * blockRows);
    std::uint64_t unpainted = 0;
    std::uint32_t previous = 0;
    for (std::uint64_t by = 0; by < blockRows; ++by) {
        SeedCandidate* row = candidates.data() + by * blockColumns;
        for (std::uint64_t bx = 0; bx < blockColumns; ++bx) {
            const auto target =
                seaBlockTarget(static_cast<std::int64_t>(bx * block), static_cast<std::int64_t>(by * block));
            SeedCandidate& c = row[bx];
            c.tx = std::min<std::int64_t>(target.first, width - 1);
            c.ty = std::min<std::int64_t>(target.second, height - 1);
            // An unpainted target is nearer than any other pixel of its block.
            const std::uint64_t at = static_cast<std::uint64_t>(c.ty) * w + static_cast<std::uint64_t>(c.tx);
            if (pixels[at] == 0) {
                c.distance = 0;
                c.index = at;
            }
        }
        const std::uint64_t y1 = std::min(by * block + block, h);
        for (std::uint64_t y = by * block; y < y1; ++y) {
            const std::uint32_t* line = pixels.data() + y * w;
            for (std::uint64_t bx = 0; bx < blockColumns; ++bx) {
                SeedCandidate& c = row[bx];
                const std::int64_t dy = static_cast<std::int64_t>(y) - c.ty;
                const std::uint64_t x1 = std::min(bx * block + block, w);
                for (std::uint64_t x = bx * block; x < x1; ++x) {
                    const std::uint32_t id = line[x];
                    if (id != previous) {  // runs of one id are common
                        previous = id;
                        ids.markRasterId(id);
                    }
                    if (id != 0) continue;
                    ++unpainted;
                    if (c.distance == 0) continue;
                    const std::int64_t dx = static_cast<std::int64_t>(x) - c.tx;
                    const std::int64_t distance = dx * dx + dy * dy;
                    if (c.distance < 0 || distance < c.distance) {
                        c.distance = distance;
                        c.index = y * w + x;
                    }
                }
            }
        }
    }
    if (unpainted == 0) return seas;

    // Seeds in block order.
    std::vector<FrontierEntry> frontier;
    for (const SeedCandidate& c : candidates) {
        if (c.distance < 0) continue;  // no water in this block
        const std::uint32_t id = ids.take();
        if (id == 0) break;
        pixels[c.index] = id;
        frontier.push_back({c.index, static_cast<std::uint32_t>(c.index % w), static_cast<std::uint32_t>(seas.size())});
        seas.push_back({id, 1});
    }
    std::vector<SeedCandidate>().swap(candidates);

    // Flood from all seeds at once, wave by wave; the first frontier entry
    // to reach a pixel claims it.
    std::vector<FrontierEntry> next;
    while (!frontier.empty()) {
        next.clear();
        const std::size_t size = frontier.size();
        for (std::size_t i = 0; i < size; ++i) {
            // The rows above and below an entry lie far apart in memory:
            // ask for them a few entries ahead.
            if (i + kPrefetchAhead < size) {
                const std::uint32_t* ahead = pixels.data() + frontier[i + kPrefetchAhead].index;
                if (frontier[i + kPrefetchAhead].index + w < grid.count) __builtin_prefetch(ahead + w, 1);
                if (frontier[i + kPrefetchAhead].index >= w) __builtin_prefetch(ahead - w, 1);
            }
            const FrontierEntry& entry = frontier[i];
            const auto id = static_cast<std::uint32_t>(seas[entry.sea].id);
            grid.forEachNeighbour(entry.index, entry.x, [&](std::uint64_t n, std::uint64_t nx) {
                if (pixels[n] != 0) return;
                pixels[n] = id;
                next.push_back({n, static_cast<std::uint32_t>(nx), entry.sea});
                ++seas[entry.sea].pixels;
            });
        }
        frontier.swap(next);
    }
    std::vector<FrontierEntry>().swap(frontier);
    std::vector<FrontierEntry>().swap(next);

    std::uint64_t painted = 0;
    for (const SeaArea& sea : seas) painted += sea.pixels;
    if (painted == unpainted) return seas;

    // Leftovers: unpainted areas no seed reached. Each is gathered once,
    // its pixels held by a marker meanwhile; a small one keeps the marker
    // (so the scan passes over it), uses up no id, and is unpainted again
    // at the end.
    const std::uint32_t marker = ids.marker();
    if (marker == 0) return seas;  // no id left for any further sea
    std::vector<std::uint64_t> area;
    std::vector<std::uint64_t> rejected;  // one pixel of each small area
    for (std::uint64_t start = 0; start < grid.count; ++start) {
        if (pixels[start] != 0) continue;
        area.clear();
        area.push_back(start);
        pixels[start] = marker;
        for (std::size_t head = 0; head < area.size(); ++head) {
            const std::uint64_t index = area[head];
            grid.forEachNeighbour(index, index % w, [&](std::uint64_t n, std::uint64_t) {
                if (pixels[n] != 0) return;
                pixels[n] = marker;
                area.push_back(n);
            });
        }
        const std::uint32_t id = area.size() >= kSeaMinLeftoverArea ? ids.take() : 0;
        if (id == 0) {
            rejected.push_back(start);
            continue;
        }
        for (std::uint64_t index : area) pixels[index] = id;
        seas.push_back({id, area.size()});
    }
    for (std::uint64_t start : rejected) {
        area.clear();
        area.push_back(start);
        pixels[start] = 0;
        for (std::size_t head = 0; head < area.size(); ++head) {
            const std::uint64_t index = area[head];
            grid.forEachNeighbour(index, index % w, [&](std::uint64_t n, std::uint64_t) {
                if (pixels[n] != marker) return;
                pixels[n] = 0;
                area.push_back(n);
            });
        }
    }
    return seas;
}

SeaSynthesis synthesizeSeaProvinces(const World& world, const ConvertSwitches& switches,
                                    std::vector<std::uint32_t>* worldPixels,
                                    std::vector<Province>* worldProvinces) {
    SeaSynthesis result;
    if (!switches.synthesize_ocean || world.provinces.empty() || !rasterHasPixels(world.raster)) return result;
    if (hasEnoughSea(world.raster.pixels, world.provinces)) return result;

    const std::int32_t width = world.raster.width;
    const std::int32_t height = world.raster.height;
    if (worldPixels != nullptr) {
        result.pixels = std::move(*worldPixels);
    } else {
        result.pixels = world.raster.pixels;
    }
    // No new sea leaves the pixels as they were.
    const std::vector<SeaArea> seas = divideUnpaintedWater(result.pixels, width, height, world.provinces);
    if (seas.empty()) {
        if (worldPixels != nullptr) *worldPixels = std::move(result.pixels);
        result.pixels.clear();
        result.pixels.shrink_to_fit();
        return result;
    }
    result.worldProvinceCount = world.provinces.size();
    if (worldProvinces != nullptr) {
        result.provinces = std::move(*worldProvinces);
        worldProvinces->clear();
        result.provinces.reserve(result.worldProvinceCount + seas.size());
    } else {
        result.provinces.reserve(result.worldProvinceCount + seas.size());
        result.provinces.insert(result.provinces.end(), world.provinces.begin(), world.provinces.end());
    }
    for (const SeaArea& sea : seas) {
        Province province;
        province.id = sea.id;
        province.is_sea = true;
        province.terrain = terrain::kOcean;
        result.provinces.push_back(std::move(province));
        result.synthesizedIds.push_back(sea.id);
        result.pixelTotal += sea.pixels;
    }
    return result;
}

void returnWorldPixels(SeaSynthesis& synthesis, std::vector<std::uint32_t>& worldPixels) {
    if (synthesis.synthesizedIds.empty()) return;
    IdHashMap seas(synthesis.synthesizedIds.size());
    for (std::int64_t id : synthesis.synthesizedIds) seas.insert(static_cast<std::uint32_t>(id), 1);
    std::uint32_t last = 0;
    bool lastIsSea = false;
    for (std::uint32_t& pixel : synthesis.pixels) {
        if (pixel != last) {
            last = pixel;
            lastIsSea = seas.find(pixel) != nullptr;
        }
        if (lastIsSea) pixel = 0;
    }
    worldPixels = std::move(synthesis.pixels);
    synthesis.pixels.clear();
}

void returnWorldProvinces(SeaSynthesis& synthesis, std::vector<Province>& worldProvinces) {
    if (synthesis.synthesizedIds.empty()) return;
    synthesis.provinces.resize(synthesis.worldProvinceCount);
    worldProvinces = std::move(synthesis.provinces);
    synthesis.provinces.clear();
}

const std::vector<Province>& inUseProvinces(const World& world, const SeaSynthesis& synthesis) {
    return synthesis.synthesizedIds.empty() ? world.provinces : synthesis.provinces;
}

const std::vector<std::uint32_t>& inUsePixels(const World& world, const SeaSynthesis& synthesis) {
    return synthesis.synthesizedIds.empty() ? world.raster.pixels : synthesis.pixels;
}

namespace {

// Whether the map has unpainted pixels, the water a new sea is made of.
bool hasUnpaintedWater(const World& world) {
    const std::vector<std::uint32_t>& pixels = world.raster.pixels;
    return rasterHasPixels(world.raster) && std::find(pixels.begin(), pixels.end(), 0u) != pixels.end();
}

// Whether the World carries ships of an Open Doctrines source.
bool carriesShips(const World& world) {
    if (!world.sidecar.is_object()) return false;
    const auto od = world.sidecar.find(kSidecarOd);
    if (od == world.sidecar.end() || !od->is_object()) return false;
    const auto ships = od->find(kOdShips);
    return ships != od->end() && ships->is_array() && !ships->empty();
}

// Why a map with provinces and no sea province got no new sea.
std::string noSeaReason(const World& world, bool water, const ConvertSwitches& switches) {
    if (!switches.synthesize_ocean) {
        return "because Open Doctrines does not divide water into any, and ocean synthesis is switched off";
    }
    if (!rasterHasPixels(world.raster)) return "and it has no province picture to find water in";
    if (!water) return "and every pixel of it belongs to a land province, so there is no water to divide into them";
    return "and no province id is left for a new one";
}

}  // namespace

void markCoastalSea(SeaSynthesis& synthesis, const World& world, const AdjacencyMap& coastAdjacency,
                    const std::set<std::uint32_t>& sea, Report& report, const ConvertSwitches& switches) {
    if (!synthesis.synthesizedIds.empty()) {
        std::unordered_set<std::uint32_t> land;
        for (const Province& province : synthesis.provinces) {
            if (!province.is_sea) land.insert(static_cast<std::uint32_t>(province.id));
        }
        // Only the invented seas: a sea province of the World keeps the
        // terrain it has, or a GD5 map would come back with its own seas
        // turned into "coastal_sea".
        for (std::size_t i = synthesis.worldProvinceCount; i < synthesis.provinces.size(); ++i) {
            Province& province = synthesis.provinces[i];
            if (!province.is_sea) continue;
            const auto it = coastAdjacency.find(static_cast<std::uint32_t>(province.id));
            if (it == coastAdjacency.end()) continue;
            const bool touchesLand = std::any_of(it->second.begin(), it->second.end(),
                                                 [&](std::uint32_t n) { return land.count(n) > 0; });
            if (touchesLand) province.terrain = terrain::kCoastalSea;
        }
        addInfo(report, gd5codes::kOcean,
                "divided the water into " + std::to_string(synthesis.synthesizedIds.size()) +
                    " sea provinces covering " + std::to_string(synthesis.pixelTotal) +
                    " pixels, because Open Doctrines leaves its oceans unpainted and GD5 cannot draw or sail across "
                    "what is not a province." +
                    (switches.sidecar ? " They are recorded in the sidecar and removed again on the way back."
                                      : " With the sidecar switch off they are recorded nowhere and stay when the "
                                        "map is read back."));
        return;
    }
    if (sea.empty() && !world.provinces.empty()) {
        const bool water = hasUnpaintedWater(world);
        std::string ships;
        if (switches.sidecar) {
            ships = " Ship positions are preserved in the sidecar and return intact.";
        } else if (carriesShips(world)) {
            ships = " With the sidecar switch off, ship positions are lost.";
        }
        addWarning(report, gd5codes::kNoSea,
                   "this map has no sea provinces, " + noSeaReason(world, water, switches) +
                       (water ? ". GD5 will load it, but no fleet can move and the sea will render black."
                              : ". GD5 will load it, but no fleet can move.") +
                       ships);
    }
}

}  // namespace zelvarin
