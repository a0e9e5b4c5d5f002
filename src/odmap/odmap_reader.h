#pragma once
// Reading an Open Doctrines map archive (.odmap) into a World.
#include <string>

#include "core/report.h"
#include "core/switches.h"
#include "core/world.h"
#include "core/zip_archive.h"

namespace zelvarin {

// Fills a new World from the archive at `path`. False with the reason in the
// last error when the archive cannot be read or holds no decodable
// provinces.png. A member of the wrong kind where the archive's shape is
// read strictly (relation flags, army entries, ships, a country that is not
// an object) raises the JSON library's error, which is left to the caller.
bool readOdmap(const std::string& path, const ConvertSwitches& switches, World& world, Report& report);
// The same from the archive open at `fd` (see openArchiveFile), which
// detection may already have looked at; `path` names it in messages.
bool readOdmap(int fd, const std::string& path, const ConvertSwitches& switches, World& world, Report& report);
// The same from an archive whose central directory detection has read
// already (see ZipDirectory), which it uses up.
bool readOdmap(ZipDirectory& directory, const std::string& path, const ConvertSwitches& switches, World& world,
               Report& report);

}  // namespace zelvarin
