#pragma once
// The World as one JSON document, schema "zelvarin/world/1": what
// zv_world_to_json prints, zv_world_from_json reads, the sidecar carries as
// its model and the round-trip check compares.
//
// The document holds everything the World models except the raster pixels,
// the flag image bytes and the sidecar blobs (written as their sizes, the
// pixels also as their digest) and the restore model (left out).
#include <cstdint>

#include "core/json.h"
#include "core/report.h"
#include "core/world.h"

namespace zelvarin {

// The name documents give a World's origin: "odmap", "gd5", else "unknown".
const char* originName(std::int32_t origin);

// What worldToJson copies into the document. A writer that prints the
// document itself can leave the large parts out and print them straight
// from the World instead of copying them first.
struct WorldJsonParts {
    // false: each province that has an extra to write holds "extra": null
    // in its place, for the printer to fill from the province.
    bool provinceExtras = true;
    // false: no "sidecar" and "sidecar_blobs" members.
    bool sidecar = true;
    // false: "provinces" is an empty array, for the printer to fill from
    // the World one province at a time (provinceToJson).
    bool provinces = true;
};

// One element of the document's "provinces". withExtra false: "extra" is
// null where the province has an extra to write.
Json provinceToJson(const Province& province, bool withExtra);

// The document, members in their fixed order. Builds values only: a text
// that is not UTF-8 is copied as it is and fails later, when printed.
Json worldToJson(const World& world, const WorldJsonParts& parts = {});

// Fills `world` (normally a newly constructed one) from `document`.
// Not an object: adds the error "model.badjson" to `report`, leaves `world`
// untouched and returns false. Otherwise reads every known member strictly
// (see core/json_read.h) and returns true. A member of the wrong kind throws
// the JSON library's type error 302, an element or member value that must be
// an object and is not throws type error 306; `world` is then partly filled
// and is to be discarded. Sections of the wrong kind ("provinces" as an
// object, "date" as a text, ...) are skipped silently. The World's pixels,
// flag bytes, sidecar blobs and restore model are never touched. With
// parts.provinceExtras false the provinces keep their empty extras, for a
// reader that takes them from the document where they are.
bool worldFromJson(const Json& document, World& world, Report& report, const WorldJsonParts& parts = {});

// FNV-1a (64-bit) over the pixels' bytes, each pixel least significant byte
// first; a raster without pixels gives the offset basis 0xcbf29ce484222325.
std::uint64_t rasterDigest(const Raster& raster);

}  // namespace zelvarin
