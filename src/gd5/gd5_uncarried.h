#pragma once
// What a GD5 map written without the sidecar lacks of a World: the kinds of
// data GD5 has no file or member for, named in "gd5.uncarried".
#include <string>

#include "core/report.h"
#include "core/switches.h"
#include "core/world.h"

namespace zelvarin {

// One warning per kind of data the World holds and the map directory at
// `dest` cannot; the caller calls it only with the sidecar switch off.
// `world` is the World as written (after the script bridging).
void addGd5UncarriedWarnings(const World& world, const std::string& dest, const ConvertSwitches& switches,
                             Report& report);

// Read with the sidecar switch off, what a GD5 map holds beyond the World
// is kept nowhere: the members of meta.json the model does not hold, unless
// they hold what a GD5 write gives a map of its own accord, and history.json
// when it holds anything (`history`: its bytes, empty when there is none).
// One warning names them, when there are any.
void addUnkeptGd5FilesWarning(const Json& meta, const Bytes& history, Report& report);

}  // namespace zelvarin
