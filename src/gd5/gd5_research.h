#pragma once
// Research levels for a GD5 write. Open Doctrines stores no research in a
// map, so a nation written without any gets the levels GD5's own tech tree
// puts at the map's year, overlaid with the translation of the research
// nodes it carries from an Open Doctrines source.
#include <cstdint>
#include <string>

#include "core/json.h"
#include "core/report.h"
#include "core/world.h"
#include "gd5/gd5_nations.h"

namespace zelvarin {

// Technology name -> level at `year`, in the tech tree's member order:
// 1800 for a technology whose "max_lvl" is 9999, else 0 ("infantry_type"
// and "cavalry" 0 as well), then one level per listed year the map's year
// has passed (for the category "INFANTRY" the year itself counts). Entries
// that are not objects get no level. A "max_lvl" that is no number or a
// "category" that is no text raises the JSON library's type error.
Json dateResearch(const Json& techTree, std::int32_t year);

// Whether a nation object carries research: a non-empty object "research".
bool hasGd5Research(const Json& nationObject);

// Gives every nation object without research the levels of dateResearch,
// with the GD5 tech tree found at the destination or one of its four
// nearest ancestors, and fills a null or missing meta "default_research"
// with them. Without a readable tech tree the nations stay as they are and
// the warning "gd5.research" says so; otherwise infos "gd5.research" tell
// what was given.
void assignGd5Research(Json& nationData, Json& meta, const World& world, const Gd5NameMap& gd5Names,
                       const std::string& dest, Report& report);

}  // namespace zelvarin
