#pragma once
// Small pieces of GD5 knowledge shared by the GD5 reader and writer and the
// Open Doctrines reader: reading a map directory's JSON files with tolerance
// for damage, finding GD5's tech tree, and GD5's terrain and fort vocabulary.
#include <cstdint>
#include <string>

#include "core/json.h"
#include "core/report.h"

namespace zelvarin {

// The parsed file; null when it is missing or empty (silently) or not JSON
// (with the warning "gd5.badjson").
Json readJsonFile(const std::string& path, Report& report);

// data/json/research_template.json at the directory or one of its four
// nearest ancestors, nearest first; "" when there is none.
std::string findResearchTemplate(const std::string& directory);

// The tech tree object found by findResearchTemplate, or an empty object.
// A damaged tree is reported nowhere.
Json readResearchTemplate(const std::string& directory);

// "ocean", "coastal_sea", "inland_sea" and "lakes", exactly.
bool isGd5SeaTerrain(const std::string& terrain);

// The terrain a province without one is written with.
std::string defaultTerrainName(bool is_sea, bool is_coastal);

// The level of a "Fort Lvl N" building (1..20), else 0.
std::int32_t parseFortLevel(const std::string& building);

}  // namespace zelvarin
