#include "gd5/gd5_writer.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/json_print.h"
#include "gd5/gd5_codes.h"
#include "gd5/gd5_layout.h"
#include "gd5/gd5_nations.h"
#include "gd5/gd5_provinces.h"
#include "gd5/gd5_research.h"
#include "gd5/gd5_staging.h"
#include "gd5/gd5_written.h"
#include "gd5/gd5_uncarried.h"
#include "gd5/sea_synthesis.h"
#include "raster/color_coding.h"
#include "raster/image.h"
#include "sidecar/restore.h"
#include "sidecar/sidecar_document.h"
#include "sidecar/sidecar_storage.h"

namespace zelvarin {

namespace {

// Pixels of no province in a drawn terrain.png (the colour of "ocean").
constexpr std::uint32_t kNoProvinceTerrainColor = 0x0000FF;

// A compact JSON object printed member by member as its members are built,
// never gathered into one tree. A member that cannot be printed (a text
// that is not UTF-8) ends the printing, and its error is thrown only when
// the text is taken: the phases that run between building a file and
// writing it report and fail as if the whole file were printed at the end.
class PrintedObject {
public:
    PrintedObject() : printer_(text_, kCompactJson) { printer_.openObject(); }
    PrintedObject(const PrintedObject&) = delete;
    PrintedObject& operator=(const PrintedObject&) = delete;

    // The caller gives each name once.
    void member(const std::string& name, const Json& value) {
        if (failure_) return;
        try {
            printer_.name(name);
            printer_.value(value);
        } catch (const Json::exception&) {
            failure_ = std::current_exception();
        }
    }

    // The whole text, once; throws the error of a member that could not be
    // printed.
    Bytes take() {
        if (failure_) std::rethrow_exception(failure_);
        printer_.close();
        return std::move(text_);
    }

private:
    Bytes text_;
    JsonPrinter printer_;
    std::exception_ptr failure_;
};

// Everything the files are written from, built by the earlier phases.
struct Gd5Output {
    const std::vector<Province>& provinces;
    const std::vector<std::uint32_t>& pixels;
    const Gd5ProvinceTables& tables;
    PrintedObject& mapData;
    // meta.json "provinces".
    PrintedObject& history;
    Json& meta;
};

// meta.json, compact: its members in their order, the member "provinces"
// (which `meta` holds as a placeholder) the history entries as printed.
Bytes metaText(const Json& meta, PrintedObject& history) {
    Bytes text;
    JsonPrinter printer(text, kCompactJson);
    printer.openObject();
    for (auto it = meta.begin(); it != meta.end(); ++it) {
        printer.name(it.key());
        if (it.key() == gd5::metaMembers::kProvinces) {
            printer.printed(history.take());
        } else {
            printer.value(it.value());
        }
    }
    printer.close();
    return text;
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

// One file of the map, whole in memory before anything goes to disk.
struct MapFile {
    const char* name;
    Bytes bytes;
};

// Every map file, in the order they are written: the JSON texts first (a
// text that is not UTF-8 throws before a single picture is drawn), then the
// pictures.
std::vector<MapFile> buildGd5Files(const World& world, const ConvertSwitches& switches, Gd5Output& out) {
    namespace f = gd5::files;
    const std::int32_t width = world.raster.width;
    const std::int32_t height = world.raster.height;

    // Compact, UTF-8 as it stands; a text that is not UTF-8 throws.
    const Json* history = carriedHistory(world);
    Bytes mapData = out.mapData.take();
    Bytes meta = metaText(out.meta, out.history);
    out.meta = Json();
    Bytes historyText = printJson(history != nullptr ? *history : Json::object(), kCompactJson);

    std::vector<MapFile> files;
    files.reserve(7);
    // One buffer for the pictures, drawn and encoded one after the other.
    Bytes rgb;
    idMapRowsFromRaster(out.pixels, width, height, rgb);
    files.push_back({f::kIdMap, encodeRgbPng(rgb, width, height)});
    colorRowsFromRaster(out.pixels, width, height, out.tables.political, gd5::kNoNationColor, rgb);
    files.push_back({f::kPolitical, encodeRgbPng(rgb, width, height)});
    colorRowsFromRaster(out.pixels, width, height, out.tables.cores, gd5::kNoNationColor, rgb);
    files.push_back({f::kCores, encodeRgbPng(rgb, width, height)});
    const auto carriedTerrain = world.sidecar_blobs.find(kTerrainBlob);
    if (carriedTerrain != world.sidecar_blobs.end() && !switches.redraw_terrain) {
        files.push_back({f::kTerrain, carriedTerrain->second});
    } else {
        colorRowsFromRaster(out.pixels, width, height, buildTerrainColorMap(out.provinces), kNoProvinceTerrainColor,
                            rgb);
        files.push_back({f::kTerrain, encodeRgbPng(rgb, width, height)});
    }
    rgb = Bytes();
    files.push_back({f::kMapData, std::move(mapData)});
    files.push_back({f::kMeta, std::move(meta)});
    files.push_back({f::kHistory, std::move(historyText)});
    return files;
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

// Provinces whose fortification is above the highest GD5 holds: each gets
// GD5's highest fort. The sidecar carries the level back; without it the
// level is gone.
void addFortificationLimitWarning(const std::vector<Province>& provinces, bool sidecar, Report& report) {
    std::size_t held = 0;
    for (const Province& province : provinces) {
        if (province.fortification > kGd5HighestFortification) ++held;
    }
    if (held == 0) return;
    addWarning(report, gd5codes::kFortification,
               std::to_string(held) + " province(s) have a fortification level above " +
                   std::to_string(kGd5HighestFortification) + "; GD5 gets its highest fort (" +
                   gd5::values::kFortPrefix +
                   std::to_string(kGd5HighestFortification * kFortLevelsPerFortification) + ") in each of them" +
                   (sidecar ? ", and the sidecar carries their levels back"
                            : ", and with the sidecar switch off their levels are lost"));
}

// `given`, when not null, is `world` itself, which the caller gives up: the
// sea synthesis may paint its raster.pixels in place and take its provinces
// instead of copying them (both are back as they were before the sidecar
// records the World), and the sidecar takes its extra data instead of
// copying them.
bool writeGd5MapFrom(const std::string& dest, const World& world, World* given, const ConvertSwitches& switches,
                     Report& report) {
    // Opened once and locked until the write is over; every file goes in
    // relative to it.
    Gd5Staging staging;
    if (!staging.open(dest)) return false;

    // Asked before the synthesis may take the World's provinces.
    const std::string ownOcean = gd5OwnOceanKey(world);
    // Before the sea synthesis, which may take the provinces of a given World.
    if (!switches.sidecar) addGd5UncarriedWarnings(world, dest, switches, report);

    SeaSynthesis synthesis = given != nullptr
                                 ? synthesizeSeaProvinces(world, switches, &given->raster.pixels, &given->provinces)
                                 : synthesizeSeaProvinces(world, switches);
    // Invented seas have no owner: then "Ocean" is for the nation added for them.
    const Gd5NameMap gd5Names =
        assignGd5NationNames(world, report, synthesis.synthesizedIds.empty() ? ownOcean : std::string());
    const std::vector<Province>& provinces = inUseProvinces(world, synthesis);
    const std::vector<std::uint32_t>& pixels = inUsePixels(world, synthesis);

    const Gd5Geometry geometry = completeProvinceGeometry(provinces, pixels, world.raster.width,
                                                          world.raster.height, switches, report);
    markCoastalSea(synthesis, world, geometry.coastAdjacency, geometry.sea, report, switches);

    addIndustryLimitWarning(provinces, report);
    addFortificationLimitWarning(provinces, switches.sidecar != 0, report);
    addSharedKeyWarnings(provinces, report);
    PrintedObject mapData;
    PrintedObject history;
    Gd5WrittenRecorder recorder;
    const Gd5ProvinceTables tables =
        buildGd5Provinces(provinces, geometry, gd5Names, world, [&](const std::string& key, Json& object, Json& entry) {
            if (switches.sidecar) recorder.province(object);
            mapData.member(key, object);
            history.member(key, entry);
        });
    Json meta = buildGd5Meta(world);
    Json nationData = buildGd5NationData(world, gd5Names, switches, report);
    settleGd5ScriptedEventsSetting(meta, nationData);
    assignGd5Research(nationData, meta, world, gd5Names, dest, report);
    const bool oceanAdded = addOceanNation(nationData, synthesis.synthesizedIds);
    // What the map holds for the values the sidecar also carries, so that a
    // reader can tell an edit made in GD5 from what was written.
    const Json writtenRecord = switches.sidecar ? recorder.finish(nationData, world.scripts) : Json();

    // meta.json is complete once the research and the ocean nation are in:
    // it takes the nations and the provinces' history last.
    meta[gd5::metaMembers::kNationData] = std::move(nationData);
    meta[gd5::metaMembers::kProvinces] = nullptr;  // their place: printed already
    Gd5Output out{provinces, pixels, tables, mapData, history, meta};
    std::vector<MapFile> files = buildGd5Files(world, switches, out);
    const std::size_t written = provinces.size();
    if (given != nullptr) {
        returnWorldPixels(synthesis, given->raster.pixels);
        returnWorldProvinces(synthesis, given->provinces);
    }

    Bytes sidecarText;
    if (switches.sidecar) {
        Json extra = Json::object();
        if (!synthesis.synthesizedIds.empty()) {
            Json record = Json::object();
            record[gd5::syntheticOceanMembers::kProvinces] = synthesis.synthesizedIds;
            // A World nation that is itself written as "Ocean" was not
            // invented here, and the reader must not take it away again.
            if (oceanAdded) record[gd5::syntheticOceanMembers::kNation] = gd5::values::kOceanNation;
            objectMemberToFill(extra, kSidecarGd5)[kGd5SyntheticOcean] = std::move(record);
        } else if (carriesSyntheticOcean(world)) {
            // The record of an earlier write names provinces this map did not
            // invent; left in place, the reader would delete them.
            objectMemberToFill(extra, kSidecarGd5)[kGd5SyntheticOcean] =
                Json{{gd5::syntheticOceanMembers::kProvinces, Json::array()}};
        }
        sidecarText = given != nullptr ? gd5SidecarText(std::move(*given), extra, gd5Names, &writtenRecord)
                                       : gd5SidecarText(world, extra, gd5Names, &writtenRecord);
    }

    for (MapFile& file : files) {
        if (!staging.stageFile(file.name, file.bytes)) return false;
        file.bytes = Bytes();
    }
    if (switches.sidecar && !staging.stageSidecar(sidecarText, world, report)) return false;
    if (!staging.commit()) return false;

    addInfo(report, gd5codes::kWrite,
            "wrote " + std::to_string(written) + " provinces to " + dest);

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
    return writeGd5MapFrom(dest, world, &world, switches, report);
}

}  // namespace zelvarin
