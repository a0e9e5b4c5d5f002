#pragma once
// The GD5 side of the record of what was written (sidecar/written_values.h):
// the writer notes what it put into the map for the values the sidecar
// also carries, and the reader lets an edit made in GD5 since win over the
// carried copy.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/json.h"
#include "core/report.h"
#include "core/world.h"
#include "sidecar/written_values.h"

namespace zelvarin {

class Gd5WrittenRecorder {
public:
    // A province object as written into map_data.json: its factories and
    // its resources.
    void province(const Json& object);
    // The record, once meta.json's nation_data (as written) is complete:
    // the flag picture of each nation and the scripted events, and, where
    // every event was made from one of `scripts` (the entry scripts the
    // sidecar carries), the events of each script apart.
    Json finish(const Json& nationData, const std::vector<Script>& scripts);

private:
    WrittenColumn industry_;
    WrittenColumn resources_;
    WrittenColumn fortification_;
};

// Between the sidecar document's apply and the restore from the carried
// model, for a map whose sidecar holds a record (`record` an object): where
// the map no longer holds what was written, the carried copy gives way to
// the map. The factories of a province replace the level of the carried
// Open Doctrines industry, its resources, forts and a name taken away
// those of the model, a repainted
// flag the carried picture, edited scripted events the carried entry
// scripts they were made from (which those events, and events added in
// GD5, are then translated into; the other scripts stay); an invented sea
// province that was changed in GD5 stays (its id leaves `inventedIds`).
// `meta` is meta.json as read. One info "sidecar.edited" counts them.
void settleGd5Edits(const Json& record, const Json& meta, World& world, std::unordered_set<std::int64_t>& inventedIds,
                    Report& report);

}  // namespace zelvarin
