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

// diffJson(roundtripView(reference), roundtripView(candidate), difference),
// or of the views' member `section` (true when either view lacks it), with
// the same result and the same `difference`, built one province at a time
// instead of as two whole views: the check of a large map need not hold
// both.
bool diffRoundtripViews(const World& reference, const World& candidate, std::string& difference,
                        const char* section = nullptr);

}  // namespace zelvarin
