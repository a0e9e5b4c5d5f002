#pragma once
// The sidecar document: what a written map carries so that reading it back
// restores what its format has no place for. It holds a copy of the World's
// sidecar data, the World as interchange JSON (the carried model), the nation
// keys by display name and the entry scripts. The names below are the ones
// every reader and writer uses for the pieces it keeps in the sidecar.
#include <cstddef>
#include <map>
#include <string>
#include <unordered_set>

#include "core/json.h"
#include "core/json_parse.h"
#include "core/world.h"

namespace zelvarin {

// Members of World.sidecar: what each source format carried.
inline constexpr char kSidecarOd[] = "od";
inline constexpr char kSidecarGd5[] = "gd5";
// Inside "od".
inline constexpr char kOdFiles[] = "files";                 // member name -> parsed JSON
inline constexpr char kOdZipOrder[] = "zip_order";          // [{"name","dir","mtime"}]
inline constexpr char kOdShips[] = "ships";                 // ship objects with "owner", "province"
inline constexpr char kOdOrphanClaims[] = "orphan_claims";  // nation key -> province ids
// Inside "gd5".
inline constexpr char kGd5Meta[] = "meta";
inline constexpr char kGd5History[] = "history";
inline constexpr char kGd5TechTree[] = "tech_tree";
inline constexpr char kGd5SyntheticOcean[] = "synthetic_ocean";  // {"provinces": [ids], "nation": "Ocean"}

// Blob names (keys of World.sidecar_blobs).
inline constexpr char kOdBlobPrefix[] = "od/";  // followed by an archive member name
inline constexpr char kTerrainBlob[] = "gd5/terrain.png";
inline constexpr char kGapMaskBlob[] = "gaps/id_gaps.png";

// Keys of Province.extra and Nation.extra.
inline constexpr char kExtraGd5[] = "gd5";
inline constexpr char kExtraOd[] = "od";
inline constexpr char kExtraGd5Buildings[] = "gd5_buildings";
inline constexpr char kExtraGarrison[] = "garrison";  // [garrison entries]
inline constexpr char kExtraOdIndustry[] = "od_industry";
inline constexpr char kExtraOdCompass[] = "od_compass";
inline constexpr char kExtraOdMinorities[] = "od_minorities";

// A garrison entry, as both readers make it and both writers read it: the
// owner's nation key, the number of men and the health (count / 1000); a
// GD5 unit adds whether it is naval and the unit object itself.
namespace garrisonMembers {
inline constexpr char kOwner[] = "owner";
inline constexpr char kCount[] = "count";
inline constexpr char kHealth[] = "health";
inline constexpr char kNaval[] = "naval";
inline constexpr char kGd5[] = "gd5";
}  // namespace garrisonMembers

// Nation key -> the name a writer wrote the nation under, where that is not
// its display name (GD5 names nations apart: "Same", "Same (2)").
using WrittenNationNames = std::map<std::string, std::string>;

// The document of a World: {"zelvarin": header, "data", "model",
// "nation_keys", "scripts"}, in this order. "nation_keys" holds each
// nation's key under the name it was written under: its entry in
// `writtenNames`, else its display name.
Json buildSidecarDocument(const World& world, const WrittenNationNames& writtenNames = {});

// The levels the document wraps around the values a reader took from a map:
// a nation's "country_compass" or "research" entry, an object two levels
// down in its member, stands seven levels down in the document ("model",
// "nations", the nation, "extra", "od"); a kept member's value five
// ("data", "od", "files"). A document is parsed with these levels on top of
// the nesting limit, so that whatever was read within the limit and carried
// in a sidecar comes back.
inline constexpr std::size_t kSidecarWrapperDepth = 5;

// The most values a document is parsed with. It wraps what one read of a map
// took in, each document within kMaxJsonValues: from a GD5 map, map_data.json
// and meta.json (the model and the rest of meta), history.json and the tech
// tree; from an .odmap, the members the model is made of. Four documents'
// worth covers them, and one more the record of what the writer wrote (a
// few values per province of what it read); the bound keeps its purpose, a
// small document that would fill the memory is still refused.
inline constexpr std::size_t kSidecarDocuments = 5;
inline constexpr std::size_t kMaxSidecarValues = kSidecarDocuments * kMaxJsonValues;

// Kept members an .odmap holds as members of its own, which its reader takes
// back from there: its sidecar does not store them a second time.
struct HeldByArchive {
    std::unordered_set<std::string> files;  // names of World.sidecar "od" "files"
    std::unordered_set<std::string> blobs;  // blob names, "od/" + the member name
};

// The document as stored: indented by one space per level, UTF-8 kept.
// Throws the JSON library's type error 316 on a text that is not UTF-8.
std::string sidecarDocumentText(const Json& document);

// The stored bytes of buildSidecarDocument(world, writtenNames), the same
// as sidecarDocumentText prints, printed straight from the World: the
// provinces' extras and the sidecar data are never copied.
Bytes sidecarDocumentBytes(const World& world, const WrittenNationNames& writtenNames = {});
// The same with `data` in the place of the World's sidecar data; a
// `written` record (written_values.h), when given, is stored last.
Bytes sidecarDocumentBytes(const World& world, const Json& data, const WrittenNationNames& writtenNames,
                           const Json* written = nullptr);
// The document of an .odmap: the kept members of "od" "files" that the
// archive holds (`held.files`) are left out of its data.
Bytes sidecarDocumentBytes(const World& world, const HeldByArchive& held, const Json* written = nullptr);

// Lays a parsed document over a World that a reader has just built: the
// model becomes the restore model, data members the World lacks are added
// (what the reader read wins, one level down), stored nation keys are given
// where they stay unique, and the stored scripts are taken when the World has
// none. Anything but an object is ignored. A member of the wrong kind makes
// the JSON library throw, and then nothing of the document is applied. Taken
// by value: a caller done with the document moves it in, and the model is not
// copied. The document's record of what was written goes to `written` when
// that is given (null when it holds none).
void applySidecarDocument(Json document, World& world, Json* written = nullptr);
// Throws what applySidecarDocument would throw for this document, changing
// nothing: a reader that takes part of a document before applying it (the
// GD5 reader's nation keys) drops a document that would not apply.
void checkSidecarDocument(const Json& document);

}  // namespace zelvarin
