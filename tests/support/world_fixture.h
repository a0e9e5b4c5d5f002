#pragma once
// Small Worlds built in code for the GD5 writer, reader and round-trip tests.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/world.h"

namespace zelvarin::test {

// A raster painted from rows of characters, top row first: each character
// takes its id from `ids`; any other character (such as '.') is unpainted.
// All rows must have the same length.
Raster rasterFromRows(const std::vector<std::string>& rows, const std::map<char, std::uint32_t>& ids);

// RGBA pixel bytes of a width x height picture in which pixel (x, y) is
// (x * 7 + y, y * 11 + x, (x + y) * 3, alpha); every byte taken mod 256.
Bytes patternPixels(std::int32_t width, std::int32_t height, std::uint8_t alpha = 255);
// The same picture as PNG file bytes.
Bytes patternPng(std::int32_t width, std::int32_t height, std::uint8_t alpha = 255);
// PNG file bytes of a picture in one colour (0xRRGGBB) with this alpha.
Bytes solidPng(std::int32_t width, std::int32_t height, std::uint32_t rgb, std::uint8_t alpha = 255);

Province makeProvince(std::int64_t id, const std::string& name, const std::string& owner);
Nation makeNation(const std::string& key, const std::string& name, std::uint32_t color);

// The sample map, 8 x 4 pixels, water to the east (row 3 reaches one pixel
// further west):
//
//   1 1 2 . . . . .       1 Roma      owner ROM, cores ROM; terrain hills,
//   1 1 2 . . . . .                   industry 2, fortification 1, resources
//   3 3 2 . . . . .                   iron 3.5 and gold 0, one garrison unit
//   3 3 . . . . . .                   (ROM, health 0.5); own centre (0, 1),
//                                     own neighbours 2 and 3, coastal
//                         2 Massilia  owner GAU, cores GAU and ROM; terrain
//                                     volcano; no geometry of its own
//                         3 (no name) no owner, no terrain, no geometry
//
// Nations, in this order:
//   ROM Rome      adjective Roman, colour 0x123456, treasury 250, leader
//                 Augustus (Imperator), a 1 x 1 flag (200, 10, 20); at war
//                 with GAU, non-aggression with CAR; claims 2; carries the
//                 Open Doctrines research node "ind5"
//   GAU Gaul      colour 0xFF00FF, not playable, a 60 x 40 flag
//                 (patternPng, alpha 128); allied with CAR
//   CAR Carthage  colour 0x0A0B0C, no flag; carries the GD5 members
//                 "manpower" 5000 and "research" {"factory": 3}
// One event, "Rise", owner ROM, trigger "player", fire once: turn >= 5,
// declare war on GAU. Date 15 March 1936, turn 4. Empty sidecar.
World makeSampleWorld();

// A GD5 tech tree for the sample's year 1936:
//   factory        max_lvl 10, years 1900, 1936, 1940
//   basic_factory  max_lvl 9999
//   infantry_type  max_lvl 9999, category INFANTRY, years 1936
//   cavalry        max_lvl 9999
//   note           5 (not an entry)
const char* sampleTechTreeJson();

}  // namespace zelvarin::test
