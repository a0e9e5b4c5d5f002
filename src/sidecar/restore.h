#pragma once
// Putting back, after a read, the fields the format just read has no place
// for, from the model a sidecar carried (World.restore_model).
#include <cstdint>

#include "core/report.h"
#include "core/world.h"

namespace zelvarin {

// The highest fortification a GD5 map holds: the GD5 writer writes every
// level above it as this one ("Fort Lvl 20"), so a province read back from
// GD5 at exactly this level takes a higher level the model carries.
inline constexpr std::int32_t kGd5HighestFortification = 5;

// Runs the rules of the World's origin (GD5 for origin 2, Open Doctrines for
// every other) over the provinces and nations that have a counterpart in the
// model, and adds the info "sidecar.restored" when any province matched.
// After an Open Doctrines read it also brings back the year, month and era
// of a date that the archive's map_date text could not hold, where the date
// read is what that text gave, and says so in a "sidecar.restored" info.
// Nothing is added or removed, the raster is not touched. A model that does
// not read as a World, or whose extras have shapes that cannot be merged,
// restores nothing and says so in the warning "sidecar.unreadable" (the
// rest of the sidecar stays applied): a malformed sidecar never fails the
// read.
void restoreFromSidecarModel(World& world, Report& report);

}  // namespace zelvarin
