#pragma once
// Synthetic world maps for the benchmarks, made in code at any scale: a
// 5616 x 2160 raster at scale 1 (about 3,000 land provinces of a jittered
// Voronoi grid, continents over about 40 % of the area) and the same
// provinces on fewer pixels at smaller scales. Smaller cells give more
// provinces on the same pixels (12 pixels: about 33,000).
#include <cstdint>
#include <string>
#include <vector>

#include "core/world.h"

namespace zelvarin::bench {

struct SyntheticRaster {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> open;     // oceans unpainted (0), as Open Doctrines keeps them
    std::vector<std::uint32_t> divided;  // oceans divided into sea provinces, as GD5 needs
    std::vector<std::uint32_t> land;     // land province ids, ascending
    std::vector<std::uint32_t> sea;      // sea province ids of `divided`, ascending
};

SyntheticRaster makeSyntheticRaster(double scale, int cellPixels = 40);

// A whole Open Doctrines map on the open raster: `nations` nations with
// flags, relations, claims, compass, policies and research; every land
// province owned, with cores, terrain, population, resources, industry,
// garrisons, compass and minorities, some with ports; ships; one event per
// nation turned into an entry script.
World makeSyntheticOdWorld(const SyntheticRaster& raster, int nations);

// Writes that World as an .odmap the way a map maker's archive looks: every
// JSON member, political.png beside the province pictures, no sidecar.
// Returns false with the library's last error on failure.
bool writeSyntheticOdmap(const std::string& path, const World& world);

}  // namespace zelvarin::bench
