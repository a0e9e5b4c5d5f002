/*
 * Tells which GD5 terrain names are water, and picks the terrain for a province without one:
 * coastal sea or ocean for water, plains for land.
 */
#include "translate/terrain.h"

namespace zelvarin {

bool isSeaTerrain(const std::string& name) {
    return name == terrain::kOcean || name == terrain::kCoastalSea || name == terrain::kInlandSea ||
           name == terrain::kLakes;
}

std::string defaultTerrainName(bool is_sea, bool is_coastal) {
    if (is_sea) return is_coastal ? terrain::kCoastalSea : terrain::kOcean;
    return terrain::kPlains;
}

}  // namespace zelvarin
