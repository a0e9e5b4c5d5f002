/*
 * Builds test inputs in memory: rasters painted from character rows, RGBA pictures encoded as PNG
 * through encodePng, provinces and nations with their key fields set, and one fixed sample World.
 * makeSampleWorld draws on the others: rasterFromRows paints its map, and solidPng and patternPng
 * make its flags. sampleTechTreeJson is separate and returns a constant JSON text.
 */
#include "support/world_fixture.h"

#include <stdexcept>

#include "raster/image.h"

namespace zelvarin::test {

Raster rasterFromRows(const std::vector<std::string>& rows, const std::map<char, std::uint32_t>& ids) {
    Raster raster;
    raster.height = static_cast<std::int32_t>(rows.size());
    // Width comes from the first row; an empty row list gives a 0 x 0 raster with no pixels.
    raster.width = rows.empty() ? 0 : static_cast<std::int32_t>(rows.front().size());
    for (const std::string& row : rows) {
        // Each row is checked against that width, so a ragged layout throws instead of letting
        // pixels slide into the wrong rows.
        if (static_cast<std::int32_t>(row.size()) != raster.width) {
            throw std::invalid_argument("rasterFromRows: rows of different lengths");
        }
        for (char c : row) {
            const auto id = ids.find(c);
            // A character without an entry in ids becomes 0, the unpainted value; pixels are
            // appended in row-major order, top row first.
            raster.pixels.push_back(id == ids.end() ? 0 : id->second);
        }
    }
    return raster;
}

Bytes patternPixels(std::int32_t width, std::int32_t height, std::uint8_t alpha) {
    Bytes pixels;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Each channel is a small linear formula truncated to a byte by the cast; e.g. pixel
            // (2, 1) gives (15, 13, 9, alpha).
            pixels.push_back(static_cast<std::uint8_t>(x * 7 + y));
            pixels.push_back(static_cast<std::uint8_t>(y * 11 + x));
            pixels.push_back(static_cast<std::uint8_t>((x + y) * 3));
            pixels.push_back(alpha);
        }
    }
    return pixels;
}

Bytes patternPng(std::int32_t width, std::int32_t height, std::uint8_t alpha) {
    Image image;
    image.width = width;
    image.height = height;
    image.channels = 4;
    image.pixels = patternPixels(width, height, alpha);
    return encodePng(image);
}

Bytes solidPng(std::int32_t width, std::int32_t height, std::uint32_t rgb, std::uint8_t alpha) {
    Image image;
    image.width = width;
    image.height = height;
    image.channels = 4;
    // rgb is split into bytes by shifting, red first; e.g. 0x123456 gives 0x12, 0x34, 0x56, and
    // every pixel ends with alpha.
    for (std::int32_t i = 0; i < width * height; ++i) {
        image.pixels.push_back(static_cast<std::uint8_t>(rgb >> 16));
        image.pixels.push_back(static_cast<std::uint8_t>(rgb >> 8));
        image.pixels.push_back(static_cast<std::uint8_t>(rgb));
        image.pixels.push_back(alpha);
    }
    return encodePng(image);
}

Province makeProvince(std::int64_t id, const std::string& name, const std::string& owner) {
    Province province;
    province.id = id;
    province.name = name;
    province.owner = owner;
    return province;
}

Nation makeNation(const std::string& key, const std::string& name, std::uint32_t color) {
    Nation nation;
    nation.key = key;
    nation.name = name;
    nation.color = color;
    return nation;
}

World makeSampleWorld() {
    World world;
    world.name = "Sample";
    world.date.day = 15;
    world.date.month = 3;
    world.date.year = 1936;
    world.date.turn = 4;
    // Every row string is 8 characters long, so the raster is 8 x 4; '.' has no entry in the id
    // map and stays unpainted.
    world.raster = rasterFromRows({"112.....", "112.....", "332.....", "33......"},
                                  {{'1', 1}, {'2', 2}, {'3', 3}});

    Province roma = makeProvince(1, "Roma", "ROM");
    roma.cores = {"ROM"};
    roma.terrain = "hills";
    roma.industry = 2;
    roma.fortification = 1;
    roma.resources["iron"] = ResourcePair{3.5, 1.0};
    roma.resources["gold"] = ResourcePair{0.0, 2.0};
    roma.extra["garrison"] = Json::array({Json{{"owner", "ROM"}, {"count", 500}, {"health", 0.5}}});
    // has_center and has_neighbors mark the geometry as Roma's own; Massilia and province 3 never
    // set these flags.
    roma.center = {0, 1};
    roma.has_center = true;
    roma.neighbors = {2, 3};
    roma.has_neighbors = true;
    roma.is_coastal = true;
    world.provinces.push_back(roma);

    Province massilia = makeProvince(2, "Massilia", "GAU");
    massilia.cores = {"GAU", "ROM"};
    massilia.terrain = "volcano";
    world.provinces.push_back(massilia);

    // Province 3 gets an empty name and an empty owner.
    world.provinces.push_back(makeProvince(3, "", ""));

    Nation rome = makeNation("ROM", "Rome", 0x123456);
    rome.adjective = "Roman";
    rome.treasury = 250;
    rome.leader_name = "Augustus";
    rome.leader_title = "Imperator";
    rome.flag = "flags/ROM.png";
    rome.flag_bytes = solidPng(1, 1, 0xC80A14);
    // operator[] creates each relation entry by key before its flag is set.
    rome.relations["GAU"].at_war = true;
    rome.relations["CAR"].non_aggression = true;
    rome.claims = {2};
    // extra holds members of one format as JSON, under "od" here and under "gd5" for Carthage
    // below.
    rome.extra["od"] = Json{{"research", Json::array({"ind5"})}};
    world.nations.push_back(rome);

    Nation gaul = makeNation("GAU", "Gaul", 0xFF00FF);
    gaul.playable = false;
    gaul.flag_bytes = patternPng(60, 40, 128);
    gaul.relations["CAR"].ally = true;
    world.nations.push_back(gaul);

    Nation carthage = makeNation("CAR", "Carthage", 0x0A0B0C);
    carthage.extra["gd5"] = Json{{"manpower", 5000}, {"research", Json{{"factory", 3}}}};
    world.nations.push_back(carthage);

    Event rise;
    rise.name = "Rise";
    rise.owner = "ROM";
    rise.trigger = "player";
    rise.fire_once = true;
    // The condition is built positionally; its last two fields stay empty.
    rise.conditions.push_back(Condition{"turn", ">=", "5", "", ""});
    Action war;
    war.kind = "declare_war";
    war.target = "GAU";
    rise.actions.push_back(war);
    world.events.push_back(rise);
    return world;
}

// Adjacent raw string pieces join into one JSON object; "note" holds a plain number rather than an
// entry object.
const char* sampleTechTreeJson() {
    return R"({"factory":{"max_lvl":10,"years":[1900,1936,1940]},)"
           R"("basic_factory":{"max_lvl":9999},)"
           R"("infantry_type":{"max_lvl":9999,"category":"INFANTRY","years":[1936]},)"
           R"("cavalry":{"max_lvl":9999},"note":5})";
}

}  // namespace zelvarin::test
