#include "odmap/odmap_carried.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/json_object.h"
#include "core/json_parse.h"
#include "core/text.h"
#include "odmap/odmap_codes.h"
#include "odmap/odmap_layout.h"
#include "odmap/odmap_member_json.h"
#include "odmap/odmap_written.h"
#include "raster/image.h"
#include "sidecar/restore.h"
#include "sidecar/sidecar_document.h"
#include "sidecar/sidecar_storage.h"
#include "translate/terrain.h"

namespace zelvarin {

namespace {

// Entries the reader takes itself, or that belong to the sidecar, are not
// kept as unknown members.
bool isCarriedMember(const ZipEntry& entry) { return !entry.is_dir && isKeptMemberName(entry.name); }

void keepUnknownMembers(Archive& archive, World& world) {
    Json files = Json::object();
    // A later member of the same name replaces the value in the earlier
    // one's place.
    JsonObjectBuilder byName(files);
    for (ZipEntry& entry : archive) {
        if (!isCarriedMember(entry)) continue;
        Json value;
        if (parseKeptJson(entry.name, entry.bytes, value)) {
            byName[entry.name] = std::move(value);
            // Nothing reads the text again once it is parsed.
            Bytes().swap(entry.bytes);
        } else {
            world.sidecar_blobs[kOdBlobPrefix + entry.name] = std::move(entry.bytes);
        }
    }
    odSidecarData(world)[kOdFiles] = std::move(files);
}

// The sidecar's own files are made new by every write, after the members
// whose places the order gives back: recorded, each write would carry the
// time of the one before, and an archive read from a map that had none
// (a GD5 map) would gain them, so that a map written and read again would
// not be the map written once.
bool isSidecarFile(const ZipEntry& entry) { return !entry.is_dir && startsWith(entry.name, kSidecarArchivePrefix); }

void recordMemberOrder(const Archive& archive, World& world) {
    Json order = Json::array();
    for (const ZipEntry& entry : archive) {
        if (isSidecarFile(entry)) continue;
        Json record = Json::object();
        record[odmap::kZipOrderNameKey] = entry.name;
        record[odmap::kZipOrderDirKey] = entry.is_dir;
        record[odmap::kZipOrderMtimeKey] = entry.mtime;
        order.push_back(std::move(record));
    }
    odSidecarData(world)[kOdZipOrder] = std::move(order);
}

void markSeaFromTerrain(World& world) {
    for (Province& province : world.provinces) {
        if (!province.is_sea) province.is_sea = isSeaTerrain(province.terrain);
    }
}

// Un-paints the pixels the writer filled in, as its gap mask records them.
// The mask is the writer's own, made anew by every write from the gaps it
// fills then, so it leaves the World once read: kept, it would travel with
// the first read-back but not with the next write, and a map written and
// read twice would differ from the map written once.
void unpaintFilledGaps(World& world, Report& report) {
    const auto blob = world.sidecar_blobs.find(kGapMaskBlob);
    if (blob == world.sidecar_blobs.end()) return;
    Image mask;
    const bool decoded = decodePng(blob->second, mask);
    world.sidecar_blobs.erase(blob);
    if (!decoded) return;
    Raster& raster = world.raster;
    if (mask.width != raster.width || mask.height != raster.height || !rasterHasPixels(raster)) return;
    std::size_t unpainted = 0;
    for (std::size_t i = 0; i < raster.pixels.size(); ++i) {
        if (mask.pixels[4 * i] > 128) {
            raster.pixels[i] = 0;
            ++unpainted;
        }
    }
    addInfo(report, odcodes::kUnfilled,
            "unpainted " + std::to_string(unpainted) +
                " pixels that were filled in to make this map readable as an Open Doctrines landmass");
}

}  // namespace

bool isKeptMemberName(const std::string& name) {
    if (startsWith(name, odmap::kScriptPrefix)) return false;
    if (startsWith(name, kSidecarArchivePrefix)) return false;
    return !odmap::isKnownMember(name);
}

bool parseKeptJson(const std::string& name, const Bytes& bytes, Json& out) {
    if (!endsWith(name, ".json") || bytes.empty()) return false;
    try {
        out = parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return true;
    } catch (const Json::exception&) {
        return false;
    }
}

Json& odSidecarData(World& world) {
    if (!world.sidecar.is_object()) world.sidecar = Json::object();
    Json& od = world.sidecar[kSidecarOd];
    if (!od.is_object()) od = Json::object();
    return od;
}

void readOdmapCarriedData(Archive& archive, World& world, Report& report) {
    keepUnknownMembers(archive, world);
    recordMemberOrder(archive, world);
    // The scripts the archive holds, before the sidecar may add its own.
    const std::string readScripts = odmapScriptsDigest(world.scripts);
    const bool hadScripts = !world.scripts.empty();
    Json written;
    readOdmapSidecar(archive, world, report, &written);
    settleOdmapEdits(written, readScripts, hadScripts, world, report);
    restoreFromSidecarModel(world, report);
    // Used once: kept, it would stay beside the World for its whole life.
    world.restore_model = Json::object();
    markSeaFromTerrain(world);
    unpaintFilledGaps(world, report);
}

}  // namespace zelvarin
