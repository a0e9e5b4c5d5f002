#pragma once
// The last stage of reading an Open Doctrines archive with the sidecar
// switch on: what the World does not model is kept for the writer, and a
// sidecar stored by an earlier write is applied.
#include <string>

#include "core/json.h"
#include "core/report.h"
#include "core/world.h"
#include "core/zip_archive.h"

namespace zelvarin {

// In this order: keeps every member the reader does not model (parsed JSON
// in World.sidecar "od" "files", everything else as "od/" blobs), records
// the name, directory flag and time of every entry but the sidecar's own files
// (made new by every write) in "od" "zip_order",
// applies the stored sidecar and restores the fields the archive cannot
// hold, marks provinces whose restored terrain is water as sea, and
// un-paints the pixels the writer filled in (info "od.unfilled"), leaving no
// gap mask in the World (every write makes its own). The bytes
// of the members kept as blobs are moved out of the archive, not copied.
void readOdmapCarriedData(Archive& archive, World& world, Report& report);

// Whether the reader keeps a file member of this name as one it does not
// model: not an entry script, not the sidecar's own, not a known member.
bool isKeptMemberName(const std::string& name);
// What the reader makes of a kept member's bytes: true, with the value in
// `out`, for a non-empty ".json" member that parses as one document; any
// other kept member travels as bytes, the blob "od/" + its name.
bool parseKeptJson(const std::string& name, const Bytes& bytes, Json& out);

// World.sidecar "od", created as an object when absent (and World.sidecar
// made an object when it is none).
Json& odSidecarData(World& world);

}  // namespace zelvarin
