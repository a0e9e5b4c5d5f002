#pragma once
// The last stage of reading an Open Doctrines archive with the sidecar
// switch on: what the World does not model is kept for the writer, and a
// sidecar stored by an earlier write is applied.
#include "core/report.h"
#include "core/world.h"
#include "core/zip_archive.h"

namespace zelvarin {

// In this order: keeps every member the reader does not model (parsed JSON
// in World.sidecar "od" "files", everything else as "od/" blobs), records
// the name, directory flag and time of every entry in "od" "zip_order",
// applies the stored sidecar and restores the fields the archive cannot
// hold, marks provinces whose restored terrain is water as sea, and
// un-paints the pixels the writer filled in (info "od.unfilled"). The bytes
// of the members kept as blobs are moved out of the archive, not copied.
void readOdmapCarriedData(Archive& archive, World& world, Report& report);

// World.sidecar "od", created as an object when absent (and World.sidecar
// made an object when it is none).
Json& odSidecarData(World& world);

}  // namespace zelvarin
