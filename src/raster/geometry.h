#pragma once
// Province geometry derived from the raster: which provinces touch, the
// land provinces on a coast, and one pixel inside each province as its
// centre. A raster is its pixel vector (row-major, top row first), width
// and height; id 0 is unpainted and never a province. A raster whose pixel
// count is not width * height gives empty results.
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace zelvarin {

// Province id to the ids it touches. Symmetric, never holds 0, never lists
// an id as its own neighbour, and holds only ids with a neighbour.
using AdjacencyMap = std::map<std::uint32_t, std::set<std::uint32_t>>;
// Province id to its centre pixel (x, y), which always lies in the province.
using CenterMap = std::map<std::uint32_t, std::pair<std::int32_t, std::int32_t>>;

// 4-neighbour contact; with `wrap` the last column also touches the first
// (rows never wrap).
AdjacencyMap provinceAdjacency(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                               bool wrap);

// The land ids of the map (not in `sea`) with a neighbour in `sea`.
std::set<std::uint32_t> coastalProvinces(const AdjacencyMap& adjacency, const std::set<std::uint32_t>& sea);

// Each id's mean pixel position, rounded half away from zero; where that
// pixel belongs to another id (rings, crescents, provinces in pieces), the
// id's pixel nearest to it instead, the first in row-major order on ties.
CenterMap provinceCenters(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height);

}  // namespace zelvarin
