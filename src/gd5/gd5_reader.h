#pragma once
// Reading a GD5 map directory into a World.
#include <string>

#include "core/report.h"
#include "core/switches.h"
#include "core/world.h"

namespace zelvarin {

// Fills `world` (a freshly constructed one) from the GD5 map directory at
// `directory`: the raster from id_map.png, provinces from map_data.json with
// meta.json "provinces" laid over them, the date and the nations from
// meta.json, each nation's scripted events (translate_scripts switch), and,
// with the sidecar switch, the carried meta, history, tech tree and terrain
// picture, the stored sidecar, the removal of the sea provinces this library
// invented and the restore from the carried model.
//
// False, with the reason in the last error and no diagnostic added, when the
// path is no directory or id_map.png is missing or cannot be decoded; the
// caller discards the World. A JSON value of the wrong kind raises the JSON
// library's error, which is not caught here. On success the info "gd5.read"
// is the last diagnostic added.
bool readGd5Map(const std::string& directory, const ConvertSwitches& switches, World& world, Report& report);

}  // namespace zelvarin
