#pragma once
// The World: one map in memory, and the records it holds by value.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"

namespace zelvarin {

using Bytes = std::vector<std::uint8_t>;

// Values of the interface's MapFormat.
enum : std::int32_t { kFormatUnknown = 0, kFormatOdmap = 1, kFormatGd5 = 2 };

struct MapDate {
    std::int32_t year = 1;
    std::int32_t month = 1;  // 1 = January .. 12 = December
    std::int32_t day = 1;
    std::int64_t turn = 0;
    bool ad = true;  // false for BC
};

// The province raster: one province id per pixel, row by row from the top,
// index y * width + x; 0 means unpainted. A raster whose pixel count is not
// width * height counts as a raster without pixels (see rasterHasPixels).
struct Raster {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
};

struct ResourcePair {
    double a = 0;
    double b = 0;
};

struct Province {
    std::int64_t id = 0;
    std::string name;
    std::string owner;  // nation key, "" for none
    std::pair<std::int32_t, std::int32_t> center{0, 0};
    bool has_center = false;
    std::vector<std::int64_t> neighbors;
    bool has_neighbors = false;  // true also for a known empty list
    bool is_sea = false;
    bool is_coastal = false;
    std::string terrain;
    std::int64_t population = 0;
    std::int32_t industry = 0;
    std::int32_t fortification = 0;
    std::int32_t port_level = 0;
    std::map<std::string, ResourcePair> resources;
    std::vector<std::string> cores;
    Json extra = Json::object();
};

struct RelationFlags {
    bool ally = false;
    bool non_aggression = false;
    bool guarantee = false;
    bool truce = false;
    bool at_war = false;
};

struct Nation {
    std::string key;
    std::string name;
    std::string adjective;
    std::uint32_t color = 0;  // 0xRRGGBB
    double treasury = 0;
    std::string leader_name;
    std::string leader_title;
    std::string flag;  // the flag picture's member name or path
    Bytes flag_bytes;  // the flag picture's file bytes
    bool playable = true;
    std::map<std::string, RelationFlags> relations;  // partner key -> relation
    std::vector<std::int64_t> claims;
    Json extra = Json::object();
};

struct Condition {
    std::string kind;
    std::string op;
    std::string value;
    std::string subject;
    std::string chain;
};

struct Action {
    std::string kind;
    std::string target;
    std::string message;
    Json params = Json::object();
};

struct Event {
    std::string name;
    std::string owner;    // nation key
    std::string trigger;  // "both", "ai" or "player"
    bool fire_once = false;
    std::vector<Condition> conditions;
    std::vector<Action> actions;
};

// An Open Doctrines entry script.
struct Script {
    std::string name;  // file name
    std::string text;
    bool entrypoint = false;
};

struct World {
    std::string name;
    std::string description;
    std::string author;
    std::string license;
    MapDate date;
    Raster raster;
    std::vector<Province> provinces;
    std::vector<Nation> nations;
    std::vector<Event> events;
    std::vector<Script> scripts;
    Json sidecar = Json::object();
    std::map<std::string, Bytes> sidecar_blobs;
    // The interchange document of a sidecar that was read; used once by the
    // restore step while loading, released by the reader right after it,
    // and never written out.
    Json restore_model = Json::object();
    std::int32_t origin = kFormatUnknown;
};

// The first province with this id, or nullptr.
const Province* findProvince(const World& world, std::int64_t id);
Province* findProvince(World& world, std::int64_t id);

// The first nation with this key (byte for byte), or nullptr; "" never matches.
const Nation* findNation(const World& world, const std::string& key);
Nation* findNation(World& world, const std::string& key);

// Whether the raster carries exactly width * height pixels (counted in 64 bits),
// both sides positive: the one test every whole-raster pass makes first.
bool rasterHasPixels(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height);
bool rasterHasPixels(const Raster& raster);

}  // namespace zelvarin
