#pragma once
// Terrain as the World holds it. Only GD5 maps name terrain, so the World
// keeps GD5's names; an .odmap carries them in its sidecar, and both readers
// decide from them which provinces are water.
#include <string>

namespace zelvarin {

namespace terrain {
inline constexpr char kOcean[] = "ocean";
inline constexpr char kCoastalSea[] = "coastal_sea";
inline constexpr char kInlandSea[] = "inland_sea";
inline constexpr char kLakes[] = "lakes";
inline constexpr char kPlains[] = "plains";
}  // namespace terrain

// "ocean", "coastal_sea", "inland_sea" and "lakes", exactly.
bool isSeaTerrain(const std::string& name);

// The terrain a province without one is written with.
std::string defaultTerrainName(bool is_sea, bool is_coastal);

}  // namespace zelvarin
