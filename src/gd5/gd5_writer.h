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
// writer owns: an old one goes, whatever the switch. Unpainted water becomes
// sea provinces, missing neighbours and centres are derived, nations get
// unique GD5 names and research, all on working copies: the World is never
// changed. Ends with the info "gd5.write".
//
// All or nothing, one writer at a time: the directory is opened once and
// locked for the whole write, every file is built in memory, written under its
// temporary name and only then moved into place, the sidecar folder last
// (gd5/gd5_staging.h). A write that fails at any point (an exception
// included) leaves the old map as it was; one killed while it moves its files
// is undone by the next write or read. Other files in `dest` always stay.
//
// False with the last error set when the directory cannot be created or is a
// link, another writer holds it, a directory or a device stands at a map
// file's name or at a name the write keeps it under, a map or sidecar file
// cannot be written or moved into place, or strict mode meets a warning
// (after everything was written). JSON errors met while building (a value of
// the wrong kind, invalid UTF-8) leave as exceptions.
bool writeGd5Map(const std::string& dest, const World& world, const ConvertSwitches& switches, Report& report);

// The same files, from a World the caller gives up: the sea synthesis paints
// the World's own raster instead of a copy of it (a whole raster less to
// allocate and fill) and works on its provinces themselves, and the sidecar
// takes the World's extra and sidecar data instead of copying them. What the
// World holds afterwards is unspecified.
bool writeGd5Map(const std::string& dest, World&& world, const ConvertSwitches& switches, Report& report);

}  // namespace zelvarin
