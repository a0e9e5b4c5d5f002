/*
 * Builds the default GD5 map of the header as JSON values and a pixel raster, lets tests reach
 * into those values through accessors that create missing entries, and writes them out as the
 * files of one map directory. The accessors return references into mapData, meta and sidecar, so
 * edits made through them show up in what write emits. Nothing is checked for consistency: a test
 * may set any value, including null to leave a JSON file out.
 */
#include "support/gd5_fixture.h"

#include <stdexcept>

#include "core/files.h"
#include "gd5/gd5_layout.h"
#include "raster/color_coding.h"
#include "raster/image.h"

namespace zelvarin::test {

namespace {

// Every province gets the full set of keys a GD5 province carries, with empty queues, orders,
// buildings and resources; json_key is computed from the id the same way the constructor files the
// province under mapData, so the two agree.
Json defaultProvince(std::int64_t id, const char* name, const char* terrain, const char* owner, Json cores,
                     Json center, Json neighbors) {
    return Json{{"id", id},
                {"name", name},
                {"terrain", terrain},
                {"is_coastal", false},
                {"center", std::move(center)},
                {"neighbors", std::move(neighbors)},
                {"owner", owner},
                {"cores", std::move(cores)},
                {"units", Json::array()},
                {"building_queue", Json::array()},
                {"unit_queue", Json::array()},
                {"orders", Json::array()},
                {"buildings", Json::array()},
                {"resources", Json::object()},
                {"json_key", gd5ProvinceKey(id)},
                {"map_color", gd5MapColor(id)}};
}

// Nations start playable with 100 materials, no manpower or fuel, no relations, wars, alliances or
// claims, and "DEFAULT" portrait and flag data.
Json defaultNation(const char* name, const char* adjective, Json color) {
    return Json{{"name", name},
                {"adjective", adjective},
                {"color", std::move(color)},
                {"leader_name", ""},
                {"leader_title", ""},
                {"is_playable", true},
                {"manpower", 0},
                {"materials", 100.0},
                {"fuel", 0},
                {"pending_diplomacy", Json::object()},
                {"relations", Json::object()},
                {"portrait_data", "DEFAULT"},
                {"flag_data", "DEFAULT"},
                {"at_war_with", Json::array()},
                {"allied_with", Json::array()},
                {"claims", Json::array()},
                {"scripted_events", Json::array()}};
}

// A null value writes nothing rather than the text "null", which is how a test leaves a file out;
// a failed write throws so a test never goes on with a half-written map.
void writeJson(const std::string& path, const Json& value) {
    if (value.is_null()) return;
    if (!writeFileText(path, value.dump())) throw std::runtime_error("could not write " + path);
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    if (!writeFileBytes(path, bytes)) throw std::runtime_error("could not write " + path);
}

}  // namespace

// The six pixels run row by row, giving ids 1 1 2 on top and 3 3 2 below; history starts as an
// empty object, so history.json is written unless a test sets it to null.
Gd5Fixture::Gd5Fixture() : width(3), height(2), pixels{1, 1, 2, 3, 3, 2}, history(Json::object()) {
    mapData = Json::object();
    // Each centre is a pixel of that province given as column, row, and each province lists the
    // other two as neighbours.
    mapData[gd5ProvinceKey(1)] = defaultProvince(1, "Alpha", "plains", "Germany", {"Germany", "France"},
                                                 {0, 0}, {2, 3});
    mapData[gd5ProvinceKey(2)] = defaultProvince(2, "Beta", "hills", "France", {"France"}, {2, 0}, {1, 3});
    mapData[gd5ProvinceKey(3)] = defaultProvince(3, "Sea", "ocean", "Ocean", Json::array(), {0, 1}, {1, 2});

    Json nations = Json::object();
    nations["Germany"] = defaultNation("Germany", "German", {40, 40, 40});
    nations["France"] = defaultNation("France", "French", {0, 0, 200});
    // The "provinces" object starts empty and is filled only through historyEntry.
    meta = Json{{"date", {{"day", 1}, {"month", 2}, {"year", 1936}, {"total_turns", 5}}},
                {"loop_map", true},
                {"player_country", "None"},
                {"active_players", Json::array()},
                {"current_player_index", 0},
                {"scenario_settings",
                 {{"fog_of_war", true},
                  {"casus_belli_required", true},
                  {"days_per_turn", "Default"},
                  {"use_scripted_events", false},
                  {"ai_disabled", false}}},
                {"default_research", nullptr},
                {"nation_data", std::move(nations)},
                {"provinces", Json::object()}};
}

// A missing key is first inserted as null by the subscript, then replaced by an object holding
// only the id; a province that already exists is returned unchanged.
Json& Gd5Fixture::province(std::int64_t id) {
    Json& entry = mapData[gd5ProvinceKey(id)];
    if (entry.is_null()) entry = Json{{"id", id}};
    return entry;
}

Json& Gd5Fixture::historyEntry(std::int64_t id) {
    // Both subscripts insert on demand, so a "provinces" object removed by a test is created again
    // here.
    Json& entry = meta["provinces"][gd5ProvinceKey(id)];
    if (entry.is_null()) entry = Json::object();
    return entry;
}

Json& Gd5Fixture::nation(const std::string& name) {
    Json& entry = meta["nation_data"][name];
    if (entry.is_null()) entry = Json::object();
    return entry;
}

// Created only on demand, so a fixture nobody asks for a sidecar writes no sidecar files at all.
Json& Gd5Fixture::sidecarDocument() {
    if (sidecar.is_null()) sidecar = Json{{"data", Json::object()}, {"nation_keys", Json::object()}};
    return sidecar;
}

// A null sidecar also skips every blob, even when sidecarBlobs has entries; blobs are written
// under blobs/ by their map key.
void Gd5Fixture::write(const std::string& directory) const {
    if (!makeDirectories(directory)) throw std::runtime_error("could not create " + directory);
    writeBytes(joinPath(directory, "id_map.png"), encodePng(idMapImageFromRaster(pixels, width, height)));
    writeJson(joinPath(directory, "map_data.json"), mapData);
    writeJson(joinPath(directory, "meta.json"), meta);
    writeJson(joinPath(directory, "history.json"), history);
    if (!terrain.empty()) writeBytes(joinPath(directory, "terrain.png"), terrain);
    if (sidecar.is_null()) return;
    const std::string sidecarDir = joinPath(directory, "zelvarin_sidecar");
    writeJson(joinPath(sidecarDir, "sidecar.json"), sidecar);
    for (const auto& [name, bytes] : sidecarBlobs) writeBytes(joinPath(sidecarDir, "blobs/" + name), bytes);
}

// 60 x 40 pixels of four bytes each, 9600 bytes in r, g, b, a order.
Bytes flagPixels(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    Bytes bytes;
    bytes.reserve(60 * 40 * 4);
    for (int i = 0; i < 60 * 40; ++i) {
        bytes.push_back(r);
        bytes.push_back(g);
        bytes.push_back(b);
        bytes.push_back(a);
    }
    return bytes;
}

}  // namespace zelvarin::test
