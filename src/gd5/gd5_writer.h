#pragma once
// Writing a World as a GD5 map directory.
#include <string>

#include "core/report.h"
#include "core/switches.h"
#include "core/world.h"

namespace zelvarin {

// Writes id_map.png, political.png, cores.png, terrain.png, map_data.json,
// meta.json and history.json into `dest` (created with its parents), and
// with the sidecar switch the "zelvarin_sidecar" subdirectory, which the
// writer owns: an old one is removed first, whatever the switch. Unpainted
// water becomes sea provinces, missing neighbours and centres are derived,
// nations get unique GD5 names and research, all on working copies: the
// World is never changed. Ends with the info "gd5.write".
//
// False with the last error set when the directory cannot be created, the
// old sidecar cannot be removed, a map file cannot be written, or strict
// mode meets a warning (after everything was written). JSON errors met while
// building (a value of the wrong kind, invalid UTF-8) leave as exceptions.
bool writeGd5Map(const std::string& dest, const World& world, const ConvertSwitches& switches, Report& report);

// The same files, from a World the caller gives up: the sea synthesis paints
// the World's own raster instead of a copy of it (a whole raster less to
// allocate and fill). What the World holds afterwards is unspecified.
bool writeGd5Map(const std::string& dest, World&& world, const ConvertSwitches& switches, Report& report);

}  // namespace zelvarin
