#pragma once
// The round-trip check: a map written in another format and back, and the
// two Worlds compared through a view of their interchange documents.
#include <string>

#include "core/json.h"
#include "core/world.h"

namespace zelvarin {

// A path in the temporary directory named "zelvarin-" + tag + "-" + a
// number; nothing is created. The number is the process id and a process
// counter, so names never repeat within a process nor clash with another
// process running at the same time. Throws when the temporary directory
// cannot be determined.
std::string makeTempPath(const std::string& tag);

// The World's interchange document without its sidecar data and without the
// province members the writers derive ("is_coastal", "center",
// "neighbors"), with the source files the sidecar carried added as
// "carried".
Json roundtripView(const World& world);

// True when `candidate` counts as equal to `reference`. One-sided: the
// reference decides what must be present, and empty values in it match
// anything. On false, `difference` reads from the root down, e.g.
// "provinces -> [3] -> name -> value changed".
bool diffJson(const Json& reference, const Json& candidate, std::string& difference);

}  // namespace zelvarin
