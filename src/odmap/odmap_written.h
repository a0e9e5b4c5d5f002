#pragma once
// The Open Doctrines side of the record of what was written
// (sidecar/written_values.h): the writer notes what the archive holds for
// the values the sidecar also carries, and the reader lets an edit made in
// Open Doctrines since win over the carried copy.
#include <string>
#include <vector>

#include "core/json.h"
#include "core/report.h"
#include "core/world.h"
#include "core/zip_archive.h"

namespace zelvarin {

// The record for an archive built from `world`: the industry level and the
// resources written for each province that carries GD5 buildings or GD5
// resources, and the entry scripts the archive holds.
Json odmapWrittenRecord(const World& world, const Archive& archive);

// The digest of entry scripts as the reader takes them (name and text),
// in the order of their names.
std::string odmapScriptsDigest(const std::vector<Script>& scripts);

// Between the sidecar document's apply and the restore from the carried
// model, for an archive whose sidecar holds a record (`record` an object):
// an industry level edited since replaces the factories of the carried GD5
// buildings, edited resources the carried GD5 resources, and edited entry
// scripts the carried events (the scripts are then translated instead).
// `readScripts` is the digest of the scripts the archive holds, `hadScripts`
// whether it holds any. One info "sidecar.edited" counts them.
void settleOdmapEdits(const Json& record, const std::string& readScripts, bool hadScripts, World& world,
                      Report& report);

}  // namespace zelvarin
