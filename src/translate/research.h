#pragma once
// Research crossing between Open Doctrines research nodes (ordered lines
// such as "ind1".."ind10") and GD5 technology levels bounded by GD5's tech
// tree. Both ways are proportional: a line of n nodes spans nothing to the
// maximum level of each technology paired with it.
#include <string>
#include <vector>

#include "core/json.h"

namespace zelvarin {

// The GD5 names research crosses through: the nation member holding a
// nation's technology levels, and the tech-tree entry member bounding one.
// The GD5 layout takes them from here; the .odmap writer reads a nation's
// carried GD5 research by the first.
inline constexpr char kGd5ResearchMember[] = "research";
inline constexpr char kGd5MaxLvlMember[] = "max_lvl";

// The "max_lvl" of a technology's tech-tree entry, 0 when the tree or the
// entry is not an object or the entry has none. A "max_lvl" that is not a
// number raises the JSON library's type error 302.
double techMaxLevel(const Json& techTree, const std::string& technology);

// The technology's level when the research object holds it as a number,
// else 0. Never fails.
double researchLevel(const Json& research, const std::string& technology);

// The Open Doctrines nodes a GD5 research object stands for, in byte order
// without repeats.
std::vector<std::string> odResearchFromGd5(const Json& research, const Json& techTree);

// The GD5 levels (technology name to integer) the nodes stand for; an empty
// object when nothing translates.
Json gd5ResearchFromOd(const std::vector<std::string>& nodes, const Json& techTree);

}  // namespace zelvarin
