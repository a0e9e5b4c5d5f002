#include "gd5/gd5_writer.h"

#include <filesystem>
#include <system_error>

#include "core/files.h"
#include "gd5/gd5_codes.h"
#include "gd5/gd5_layout.h"
#include "gd5/gd5_nations.h"
#include "gd5/gd5_provinces.h"
#include "gd5/gd5_research.h"
#include "gd5/sea_synthesis.h"
#include "raster/color_coding.h"
#include "raster/image.h"
#include "sidecar/sidecar_document.h"
#include "sidecar/sidecar_storage.h"

namespace zelvarin {

namespace {

// Pixels of no nation in political.png and cores.png, and of no province
// in a drawn terrain.png (the colour of "ocean").
constexpr std::uint32_t kNoNationColor = 0xFF00FF;
constexpr std::uint32_t kNoProvinceTerrainColor = 0x0000FF;

// Everything the files are written from, built by the earlier phases.
struct Gd5Output {
    const std::vector<Province>& provinces;
    const std::vector<std::uint32_t>& pixels;
    Gd5ProvinceTables& tables;
    Json& nationData;
    Json& meta;
};

bool writeBytes(const std::string& path, const Bytes& bytes) {
    if (writeFileBytes(path, bytes)) return true;
    setLastError("could not write " + path);
    return false;
}

bool writeJson(const std::string& path, const Json& value) {
    // Compact, UTF-8 as it stands; a text that is not UTF-8 throws.
    if (writeFileText(path, value.dump())) return true;
    setLastError("could not write " + path);
    return false;
}

const Json* carriedHistory(const World& world) {
    if (!world.sidecar.is_object()) return nullptr;
    const auto gd5 = world.sidecar.find(kSidecarGd5);
    if (gd5 == world.sidecar.end() || !gd5->is_object()) return nullptr;
    const auto history = gd5->find(kGd5History);
    if (history == gd5->end() || history->is_null()) return nullptr;
    return &*history;
}

bool carriesSyntheticOcean(const World& world) {
    if (!world.sidecar.is_object()) return false;
    const auto gd5 = world.sidecar.find(kSidecarGd5);
    return gd5 != world.sidecar.end() && gd5->is_object() && gd5->contains(kGd5SyntheticOcean);
}

bool writeGd5Files(const std::string& dest, const World& world, const ConvertSwitches& switches,
                   Gd5Output& out) {
    namespace f = gd5::files;
    const std::int32_t width = world.raster.width;
    const std::int32_t height = world.raster.height;

    out.meta[gd5::metaMembers::kNationData] = std::move(out.nationData);
    out.meta[gd5::metaMembers::kProvinces] = std::move(out.tables.history);

    // One buffer for the pictures, drawn and encoded one after the other.
    Bytes rgb;
    idMapRowsFromRaster(out.pixels, width, height, rgb);
    if (!writeBytes(joinPath(dest, f::kIdMap), encodeRgbPng(rgb, width, height))) return false;
    colorRowsFromRaster(out.pixels, width, height, out.tables.political, kNoNationColor, rgb);
    if (!writeBytes(joinPath(dest, f::kPolitical), encodeRgbPng(rgb, width, height))) return false;
    colorRowsFromRaster(out.pixels, width, height, out.tables.cores, kNoNationColor, rgb);
    if (!writeBytes(joinPath(dest, f::kCores), encodeRgbPng(rgb, width, height))) return false;
    const auto carriedTerrain = world.sidecar_blobs.find(kTerrainBlob);
    if (carriedTerrain != world.sidecar_blobs.end() && !switches.redraw_terrain) {
        if (!writeBytes(joinPath(dest, f::kTerrain), carriedTerrain->second)) return false;
    } else {
        colorRowsFromRaster(out.pixels, width, height, buildTerrainColorMap(out.provinces), kNoProvinceTerrainColor,
                            rgb);
        if (!writeBytes(joinPath(dest, f::kTerrain), encodeRgbPng(rgb, width, height))) return false;
    }
    rgb = Bytes();

    if (!writeJson(joinPath(dest, f::kMapData), out.tables.mapData)) return false;
    if (!writeJson(joinPath(dest, f::kMeta), out.meta)) return false;
    const Json* history = carriedHistory(world);
    return writeJson(joinPath(dest, f::kHistory), history != nullptr ? *history : Json::object());
}

// Provinces whose factories are written from an industry level above the
// limit (carried GD5 buildings are written as they are).
void addIndustryLimitWarning(const std::vector<Province>& provinces, Report& report) {
    std::size_t held = 0;
    for (const Province& province : provinces) {
        if (province.industry <= kMostFactoriesWritten) continue;
        const Json* carried = province.extra.is_object() && province.extra.contains(kExtraGd5Buildings)
                                  ? &province.extra[kExtraGd5Buildings]
                                  : nullptr;
        if (carried == nullptr || !carried->is_array()) ++held;
    }
    if (held == 0) return;
    addWarning(report, gd5codes::kIndustry,
               std::to_string(held) + " province(s) have an industry level above " +
                   std::to_string(kMostFactoriesWritten) + "; GD5 gets " + std::to_string(kMostFactoriesWritten) +
                   " factories in each of them");
}

// `worldPixels`, when given, is the World's own raster.pixels, which the sea
// synthesis may paint in place; it holds them as they were again before the
// sidecar records the World.
bool writeGd5MapFrom(const std::string& dest, const World& world, std::vector<std::uint32_t>* worldPixels,
                     const ConvertSwitches& switches, Report& report) {
    // Writing through a link would put the map wherever the link points.
    std::error_code linkError;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(dest, linkError))) {
        setLastError(dest + " is a symbolic link; a GD5 map is not written through one");
        return false;
    }
    if (!makeDirectories(dest)) {
        setLastError("could not create " + dest);
        return false;
    }
    // The sidecar directory belongs to the map written last: one left by an
    // earlier map would be applied to this one when it is read.
    const std::string sidecarDir = joinPath(dest, kSidecarDirectory);
    std::error_code removeError;
    std::filesystem::remove_all(sidecarDir, removeError);
    if (removeError) {
        setLastError("could not remove " + sidecarDir);
        return false;
    }

    const Gd5NameMap gd5Names = assignGd5NationNames(world, report);

    SeaSynthesis synthesis = synthesizeSeaProvinces(world, switches, worldPixels);
    const std::vector<Province>& provinces = inUseProvinces(world, synthesis);
    const std::vector<std::uint32_t>& pixels = inUsePixels(world, synthesis);

    const Gd5Geometry geometry = completeProvinceGeometry(provinces, pixels, world.raster.width,
                                                          world.raster.height, switches, report);
    markCoastalSea(synthesis, world, geometry.coastAdjacency, geometry.sea, report);

    addIndustryLimitWarning(provinces, report);
    Gd5ProvinceTables tables = buildGd5Provinces(provinces, geometry, gd5Names, world);
    Json meta = buildGd5Meta(world);
    Json nationData = buildGd5NationData(world, gd5Names, switches, report);
    assignGd5Research(nationData, meta, world, gd5Names, dest, report);
    const bool oceanAdded = addOceanNation(nationData, synthesis.synthesizedIds);

    Gd5Output out{provinces, pixels, tables, nationData, meta};
    if (!writeGd5Files(dest, world, switches, out)) return false;
    if (worldPixels != nullptr) returnWorldPixels(synthesis, *worldPixels);

    if (switches.sidecar) {
        Json extra = Json::object();
        if (!synthesis.synthesizedIds.empty()) {
            Json record = Json::object();
            record["provinces"] = synthesis.synthesizedIds;
            // A World nation that is itself written as "Ocean" was not
            // invented here, and the reader must not take it away again.
            if (oceanAdded) record["nation"] = gd5::values::kOceanNation;
            objectMemberToFill(extra, kSidecarGd5)[kGd5SyntheticOcean] = std::move(record);
        } else if (carriesSyntheticOcean(world)) {
            // The record of an earlier write names provinces this map did not
            // invent; left in place, the reader would delete them.
            objectMemberToFill(extra, kSidecarGd5)[kGd5SyntheticOcean] = Json{{"provinces", Json::array()}};
        }
        writeGd5Sidecar(dest, world, extra);
    }

    addInfo(report, gd5codes::kWrite,
            "wrote " + std::to_string(provinces.size()) + " provinces to " + dest);

    if (switches.strict && report.worst > kInfo) {
        setLastError("strict mode: the translation produced warnings");
        return false;
    }
    return true;
}

}  // namespace

bool writeGd5Map(const std::string& dest, const World& world, const ConvertSwitches& switches, Report& report) {
    return writeGd5MapFrom(dest, world, nullptr, switches, report);
}

bool writeGd5Map(const std::string& dest, World&& world, const ConvertSwitches& switches, Report& report) {
    return writeGd5MapFrom(dest, world, &world.raster.pixels, switches, report);
}

}  // namespace zelvarin
