#pragma once
// Putting back, after a read, the fields the format just read has no place
// for, from the model a sidecar carried (World.restore_model).
#include "core/report.h"
#include "core/world.h"

namespace zelvarin {

// Runs the rules of the World's origin (GD5 for origin 2, Open Doctrines for
// every other) over the provinces and nations that have a counterpart in the
// model, and adds the info "sidecar.restored" when any province matched.
// Nothing is added or removed, the raster is not touched. A model that does
// not read as a World, or whose extras have shapes that cannot be merged,
// restores nothing and reports nothing: a malformed sidecar never fails the
// read.
void restoreFromSidecarModel(World& world, Report& report);

}  // namespace zelvarin
