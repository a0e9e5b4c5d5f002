#pragma once
// A tiny World built in code for the robustness tests and the fuzz corpus:
// big enough to reach every part of both writers, small enough to convert
// many times a second.
#include <string>

#include "core/world.h"

namespace zelvarin::test {

// 6 x 4 pixels, the east edge unpainted water:
//   1 1 2 2 2 .
//   1 1 2 2 3 .
//   3 3 3 3 3 .
//   3 3 3 3 . .
Raster smallRaster();

// Provinces 1 "Alpha" (AAA), 2 "Beta" (BBB, one garrison unit), 3 "Gamma"
// (AAA, hills); nations AAA "Aland" (at war with BBB, claims 2) and BBB
// "Bland" (not playable, a 3 x 2 flag); one event of AAA; dated 15 March
// 1936, turn 4; origin Open Doctrines. `tag` is added to the map's name and
// to the first province's, so that Worlds of different tests differ.
World smallWorld(const std::string& tag = "");

}  // namespace zelvarin::test
