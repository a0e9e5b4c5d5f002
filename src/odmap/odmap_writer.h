#pragma once
// Writing a World as an Open Doctrines map archive (.odmap).
#include <string>

#include "core/report.h"
#include "core/switches.h"
#include "core/world.h"
#include "core/zip_archive.h"

namespace zelvarin {

// Every member of the archive, built in memory from the World: the two
// pictures (unpainted gaps filled first when the map's water is already
// divided into sea provinces), the JSON members, research derived from GD5
// research, flags and entry scripts, the members the source archive carried
// that the World does not model, and (with the sidecar switch) the sidecar,
// in the source archive's member order when the World recorded one. Adds
// "od.filled" and "od.research". The World is only read. The JSON library's
// errors on malformed carried data or texts that are not UTF-8 are raised.
Archive buildOdmapArchive(const World& world, const ConvertSwitches& switches, Report& report);

// Builds the archive and writes it to `path` through the zip layer's
// temporary file, then adds "od.treasury" and "od.write". False with the
// reason in the last error when the zip cannot be written (the destination
// stays as it was) or when the strict switch meets a warning or an error in
// the Report (the archive is written all the same). Of the switches only
// `sidecar` and `strict` are read.
bool writeOdmap(const std::string& path, const World& world, const ConvertSwitches& switches, Report& report);

}  // namespace zelvarin
