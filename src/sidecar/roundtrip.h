#pragma once
// What the round-trip check compares: a view of a World's interchange
// document, and a one-sided comparison of two such views.
#include <string>

#include "core/json.h"
#include "core/world.h"

namespace zelvarin {

// The World's interchange document without its sidecar data and without the
// province members the writers derive ("is_coastal", "center",
// "neighbors"), with the source files the sidecar carried added as
// "carried".
Json roundtripView(const World& world);

// True when `candidate` counts as equal to `reference`. One-sided: the
// reference decides what must be present, and empty values in it match
// anything, except an empty "owner" or "target" member: no nation must stay
// no nation (empty or null). On false, `difference` reads from the root down, e.g.
// "provinces -> [3] -> name -> value changed".
bool diffJson(const Json& reference, const Json& candidate, std::string& difference);

}  // namespace zelvarin
