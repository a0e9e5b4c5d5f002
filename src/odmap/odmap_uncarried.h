#pragma once
// What an .odmap written without the sidecar lacks of a World: the kinds of
// data Open Doctrines has no member for, named in "od.uncarried".
#include "core/report.h"
#include "core/switches.h"
#include "core/world.h"
#include "core/zip_archive.h"

namespace zelvarin {

// One warning per kind of data the World holds and the archive cannot; the
// caller calls it only with the sidecar switch off. `world` is the World as
// written (after the script bridging).
void addOdmapUncarriedWarnings(const World& world, const ConvertSwitches& switches, Report& report);

// Read with the sidecar switch off, the members of the archive the model
// does not hold are kept nowhere: one warning names them, when there are any.
void addUnkeptMembersWarning(const Archive& archive, Report& report);

}  // namespace zelvarin
