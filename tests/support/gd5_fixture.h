#pragma once
// A small GD5 map directory described in code: a test starts from the
// default map, changes only what it is about, and writes it out.
//
// The default map is 3 x 2 pixels:
//     1 1 2
//     3 3 2
// province 1 "Alpha" (plains, owned by Germany, cores Germany and France),
// province 2 "Beta" (hills, owned by France), province 3 "Sea" (ocean,
// owned by "Ocean", which is no nation of the map); nations "Germany" and
// "France", dated 1 March 1936 (GD5 month 2), turn 5.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/world.h"

namespace zelvarin::test {

struct Gd5Fixture {
    Gd5Fixture();

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;  // written as id_map.png

    // Each JSON file is written compact; null writes no file.
    Json mapData;
    Json meta;
    Json history;

    Bytes terrain;  // terrain.png; empty writes no file

    // zelvarin_sidecar/sidecar.json (null: no sidecar directory) and the
    // files under zelvarin_sidecar/blobs/, by blob name.
    Json sidecar;
    std::map<std::string, Bytes> sidecarBlobs;

    // The map_data.json object of the province with this id (keyed as GD5
    // keys it), created holding only its "id" when missing.
    Json& province(std::int64_t id);
    // The meta.json "provinces" entry laid over that province, created empty.
    Json& historyEntry(std::int64_t id);
    // The meta.json "nation_data" object of this name, created empty.
    Json& nation(const std::string& name);
    // The sidecar document, created with empty "data" and "nation_keys".
    Json& sidecarDocument();

    // Writes the map into `directory` (created when missing). Files the
    // fixture does not describe are left as they are.
    void write(const std::string& directory) const;
};

// A 60 x 40 RGBA flag filled with one colour, as GD5's flag_data holds it.
Bytes flagPixels(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

}  // namespace zelvarin::test
