// Times the whole-raster steps (with the GD5 writer's sea synthesis and
// geometry, whole-raster work too) on a synthetic world map the size users
// convert (5616 x 2160, about 3,000 land provinces, large unpainted
// oceans) and on one with a quarter of its pixels. Each step is shown as a
// ratio to one PNG encode of the same picture, and by how much it grew with
// four times the pixels (4.0 is linear).
//
// Every buffer of a megabyte or more is taken fresh from the system, at both
// sizes, as in a conversion that runs once: the cost of first touching the
// pages of an output is part of each step. (Left to itself the allocator
// would reuse the smaller map's buffers and not the larger one's, which hides
// that cost at one size only.)
//
//   raster_bench [repeats]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gd5/gd5_provinces.h"
#include "gd5/sea_synthesis.h"
#include "raster/color_coding.h"
#include "raster/gap_fill.h"
#include "raster/geometry.h"
#include "raster/image.h"
#include "synthetic_map.h"

using namespace zelvarin;

namespace {

struct Map {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> open;     // oceans unpainted, as Open Doctrines keeps them
    std::vector<std::uint32_t> divided;  // oceans divided into sea provinces, as GD5 needs
    std::set<std::uint32_t> sea;
    std::map<std::uint32_t, std::uint32_t> colors;
    std::vector<Province> provinces;
    std::size_t landProvinces = 0;
};

Map buildMap(double scale) {
    bench::SyntheticRaster synthetic = bench::makeSyntheticRaster(scale);
    Map m;
    m.width = synthetic.width;
    m.height = synthetic.height;
    m.open = std::move(synthetic.open);
    m.divided = std::move(synthetic.divided);
    m.sea.insert(synthetic.sea.begin(), synthetic.sea.end());
    m.landProvinces = synthetic.land.size();
    for (std::uint32_t id : synthetic.land) {
        m.colors[id] = (id * 2246822519u) & 0xFFFFFFu;
        Province p;
        p.id = id;
        m.provinces.push_back(p);
    }
    for (std::uint32_t id : synthetic.sea) {
        Province p;
        p.id = id;
        p.is_sea = true;
        m.provinces.push_back(p);
    }
    return m;
}

volatile std::uint64_t g_sink = 0;

// The fastest of `repeats` runs, in milliseconds.
double timeIt(int repeats, const std::function<std::uint64_t()>& step) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        g_sink = g_sink + step();
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
    }
    return best;
}

struct Step {
    std::string name;
    std::vector<double> ms;  // per scale
};

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    const std::vector<double> scales = {0.5, 1.0};
    std::vector<Step> steps;
    std::vector<std::string> sizes;
    auto record = [&](std::size_t scaleIndex, const std::string& name, double ms) {
        auto it = std::find_if(steps.begin(), steps.end(), [&](const Step& s) { return s.name == name; });
        if (it == steps.end()) it = steps.insert(steps.end(), Step{name, {}});
        it->ms.resize(scales.size());
        it->ms[scaleIndex] = ms;
    };

    for (std::size_t si = 0; si < scales.size(); ++si) {
        const Map m = buildMap(scales[si]);
        std::size_t unpainted = static_cast<std::size_t>(std::count(m.open.begin(), m.open.end(), 0u));
        char line[200];
        std::snprintf(line, sizeof line, "%d x %d (%.1f Mpx): %zu land and %zu sea provinces, %.0f %% unpainted",
                      m.width, m.height, m.open.size() / 1e6, m.landProvinces, m.sea.size(),
                      100.0 * unpainted / m.open.size());
        sizes.push_back(line);

        const Image picture = rgbImageFromRaster(m.open, m.width, m.height);
        const Bytes png = encodePng(picture);
        Bytes mask;
        const std::vector<std::uint32_t> filled = fillRasterGaps(m.open, m.width, m.height, true, &mask, 8);
        const Image landSea = landSeaImageFromRaster(m.divided, m.width, m.height, m.sea);
        const AdjacencyMap dividedAdjacency = provinceAdjacency(m.divided, m.width, m.height, true);
        const int r = repeats;

        record(si, "PNG encode (provinces.png)", timeIt(r, [&] { return encodePng(picture).size(); }));
        record(si, "copy of the raster (fresh buffer)", timeIt(r, [&] {
                   const std::vector<std::uint32_t> copy = m.open;
                   return copy.size();
               }));
        record(si, "PNG decode", timeIt(r, [&] {
                   Image out;
                   return decodePng(png, out) ? out.pixels.size() : 0;
               }));
        record(si, "grey PNG encode (gap mask)", timeIt(r, [&] { return encodeGreyPng(mask, m.width, m.height).size(); }));
        record(si, "rasterFromRgbImage", timeIt(r, [&] { return rasterFromRgbImage(picture).size(); }));
        record(si, "rasterFromIdMapImage", timeIt(r, [&] { return rasterFromIdMapImage(picture).size(); }));
        record(si, "rgbImageFromRaster", timeIt(r, [&] { return rgbImageFromRaster(m.open, m.width, m.height).pixels.size(); }));
        record(si, "idMapImageFromRaster",
               timeIt(r, [&] { return idMapImageFromRaster(m.divided, m.width, m.height).pixels.size(); }));
        record(si, "landSeaImageFromRaster",
               timeIt(r, [&] { return landSeaImageFromRaster(m.divided, m.width, m.height, m.sea).pixels.size(); }));
        record(si, "colorImageFromRaster", timeIt(r, [&] {
                   return colorImageFromRaster(m.divided, m.width, m.height, m.colors, 0xFF00FF).pixels.size();
               }));
        record(si, "provinceAdjacency (open, wrap)",
               timeIt(r, [&] { return provinceAdjacency(m.open, m.width, m.height, true).size(); }));
        record(si, "provinceAdjacency (divided, wrap)",
               timeIt(r, [&] { return provinceAdjacency(m.divided, m.width, m.height, true).size(); }));
        record(si, "coastalProvinces", timeIt(r, [&] { return coastalProvinces(dividedAdjacency, m.sea).size(); }));
        record(si, "provinceCenters (open)", timeIt(r, [&] { return provinceCenters(m.open, m.width, m.height).size(); }));
        record(si, "provinceCenters (divided)",
               timeIt(r, [&] { return provinceCenters(m.divided, m.width, m.height).size(); }));
        record(si, "fillRasterGaps (wrap, mask, 8 rings)", timeIt(r, [&] {
                   Bytes out;
                   return fillRasterGaps(m.open, m.width, m.height, true, &out, 8).size();
               }));
        record(si, "fillRasterGaps (wrap, no limit)",
               timeIt(r, [&] { return fillRasterGaps(m.open, m.width, m.height, true, nullptr, 0).size(); }));
        record(si, "hasEnoughSea", timeIt(r, [&] { return std::uint64_t{hasEnoughSea(m.divided, m.provinces)}; }));
        record(si, "seaProvincesFromMask", timeIt(r, [&] { return seaProvincesFromMask(landSea, m.divided).size(); }));
        World oceans;  // land provinces only, water left unpainted
        oceans.raster = {m.width, m.height, m.open};
        oceans.provinces.assign(m.provinces.begin(),
                                m.provinces.begin() + static_cast<std::ptrdiff_t>(m.landProvinces));
        record(si, "synthesizeSeaProvinces", timeIt(r, [&] {
                   return synthesizeSeaProvinces(oceans, ConvertSwitches{}).pixelTotal;
               }));
        record(si, "completeProvinceGeometry (derive)", timeIt(r, [&] {
                   Report report;
                   return completeProvinceGeometry(m.provinces, m.divided, m.width, m.height, ConvertSwitches{},
                                                   report)
                       .coastal.size();
               }));
        g_sink = g_sink + filled.size();
    }

    std::printf("raster bench, fastest of %d runs\n", repeats);
    for (std::size_t i = 0; i < sizes.size(); ++i) std::printf("  size %zu: %s\n", i + 1, sizes[i].c_str());
    std::printf("\n%-38s %10s %10s %9s %9s %7s\n", "step", "ms size 1", "ms size 2", "ratio 1", "ratio 2", "growth");
    const std::vector<double>& encode = steps.front().ms;
    for (const Step& s : steps) {
        std::printf("%-38s %10.1f %10.1f %9.3f %9.3f %7.2f\n", s.name.c_str(), s.ms[0], s.ms[1], s.ms[0] / encode[0],
                    s.ms[1] / encode[1], s.ms[1] / s.ms[0]);
    }
    std::printf("\nratio: time / PNG encode of the same picture; growth: size 2 / size 1 (4x the pixels)\n");
    std::printf("buffers of 1 MiB or more come fresh from the system in every run\n");
    return 0;
}
