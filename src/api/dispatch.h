#pragma once
// Routing a path and a World to the reader or writer of a format, and making
// a World's game logic fit the target format before it is written.
#include <string>

#include "core/report.h"
#include "core/switches.h"
#include "core/world.h"

namespace zelvarin {

// 2 for a GD5 map directory, 1 for an Open Doctrines archive, else 0.
// Never fails and sets no last error.
std::int32_t detectFormat(const std::string& path);

// Format 0 means detect. False with the reason in the last error.
bool loadWorld(const std::string& path, std::int32_t format, const ConvertSwitches& switches, World& world,
               Report& report);

// False with the reason in the last error; the World is only read.
bool writeWorld(const World& world, const std::string& path, std::int32_t format, const ConvertSwitches& switches,
                Report& report);
// The same from a World the caller gives up, which the writers may use as
// their working copy; what it holds afterwards is unspecified.
bool writeAndConsumeWorld(World&& world, const std::string& path, std::int32_t format,
                          const ConvertSwitches& switches, Report& report);

// With `translate` on: entry scripts become events for GD5 when the World
// has no events, events become entry scripts for Open Doctrines when it has
// no scripts. `carried` (the sidecar switch of the write) tells the
// translation whether the write keeps what it cannot translate.
void bridgeScriptsForTarget(World& world, std::int32_t target, bool translate, Report& report,
                            bool carried = true);

}  // namespace zelvarin
