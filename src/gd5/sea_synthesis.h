#pragma once
// Sea provinces for GD5. Open Doctrines leaves its water unpainted; GD5 can
// only draw and sail across pixels that belong to a province. Before the GD5
// writer builds its files, the unpainted water is divided into new sea
// provinces on working copies of the World's provinces and raster. The
// division is deterministic, so the same map always gives the same seas.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "core/report.h"
#include "core/switches.h"
#include "core/world.h"
#include "raster/geometry.h"

namespace zelvarin {

// The fixed shape of the division.
inline constexpr std::int32_t kSeaBlockSize = 192;       // one seed per block
inline constexpr std::uint64_t kSeaMinLeftoverArea = 64;  // smaller unseeded water stays unpainted
// Ids of new seas stay within the 24 bits both pictures keep.
inline constexpr std::uint32_t kSeaMaxId = 0xFFFFFF;

// One new sea: its id and how many pixels it covers.
struct SeaArea {
    std::int64_t id = 0;
    std::uint64_t pixels = 0;
};

// The seed target of the block whose top left pixel is (x0, y0), before it
// is cut to the raster: a fixed hash of the block's position.
std::pair<std::int64_t, std::int64_t> seaBlockTarget(std::int64_t x0, std::int64_t y0);

// Paints the unpainted pixels (id 0) of a consistent raster with new sea ids,
// in place, and returns the new seas in the order they were made: first one
// per 192 x 192 block that holds water (seeded at the unpainted pixel nearest
// the block's target and flooded breadth-first, all seeds at once), then one
// per remaining connected unpainted area of at least 64 pixels, in scan
// order. Neighbours are 4-connected and wrap east-west. Smaller unseeded
// areas stay 0.
//
// Ids count up from the largest province id + 1 (at least 1) while they stay
// within 24 bits and collide with no province id or raster id (compared by
// their low 24 bits, as the pictures compare them); after that the smallest
// unused non-zero ids are taken. When none is left, no more seas are made.
//
// Linear in the pixels; the raster must have width * height pixels.
std::vector<SeaArea> divideUnpaintedWater(std::vector<std::uint32_t>& pixels, std::int32_t width,
                                          std::int32_t height, const std::vector<Province>& provinces);

// What the writer works with after synthesis. When no sea was made, the
// vectors are empty and the World's own provinces and pixels are in use.
struct SeaSynthesis {
    std::vector<Province> provinces;        // the World's provinces, then the new seas
    std::size_t worldProvinceCount = 0;     // how many of them are the World's
    std::vector<std::uint32_t> pixels;      // the World's pixels, new ids painted in
    std::vector<std::int64_t> synthesizedIds;  // in the order made
    std::uint64_t pixelTotal = 0;           // pixels the new seas cover
};

// Divides the World's unpainted water into sea provinces when the
// synthesize_ocean switch is on, the World has provinces and a consistent
// raster, and its water is not already divided (hasEnoughSea). New sea
// provinces have is_sea set, terrain "ocean" and every other field default.
//
// With `worldPixels` (the World's own raster.pixels, given up by a caller
// that no longer needs the World) the seas are painted into that vector,
// moved into the result, instead of into a copy of it; a World left without
// new seas keeps its pixels. returnWorldPixels gives them back. With
// `worldProvinces` (the World's own provinces, given up alike) the result
// takes those provinces instead of a copy of each, and
// returnWorldProvinces gives them back.
SeaSynthesis synthesizeSeaProvinces(const World& world, const ConvertSwitches& switches,
                                    std::vector<std::uint32_t>* worldPixels = nullptr,
                                    std::vector<Province>* worldProvinces = nullptr);

// Unpaints the new seas (their ids back to 0, which is what every one of
// their pixels held) and moves the pixels into `worldPixels`, which then
// holds the World's raster as it was. Nothing happens without new seas.
void returnWorldPixels(SeaSynthesis& synthesis, std::vector<std::uint32_t>& worldPixels);

// Moves the World's provinces (without the new seas) back into
// `worldProvinces`. Nothing happens without new seas.
void returnWorldProvinces(SeaSynthesis& synthesis, std::vector<Province>& worldProvinces);

// The provinces and pixels every later phase of the writer reads.
const std::vector<Province>& inUseProvinces(const World& world, const SeaSynthesis& synthesis);
const std::vector<std::uint32_t>& inUsePixels(const World& world, const SeaSynthesis& synthesis);

// Once the coasts are known: after synthesis, every new sea province that
// touches land takes the terrain "coastal_sea" (the World's own seas keep
// theirs), and the info "gd5.ocean" tells what was made. Without new
// seas and without any sea province (`sea`, the ids of the in-use sea
// provinces), a map with provinces gets the warning "gd5.nosea", naming why
// no sea was made. `switches` are the write's: synthesize_ocean and
// sidecar decide what the two texts say.
void markCoastalSea(SeaSynthesis& synthesis, const World& world, const AdjacencyMap& coastAdjacency,
                    const std::set<std::uint32_t>& sea, Report& report,
                    const ConvertSwitches& switches = ConvertSwitches{});

}  // namespace zelvarin
