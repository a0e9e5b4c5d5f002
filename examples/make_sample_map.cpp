// Writes a small Open Doctrines map for the example to convert: a 48 x 24
// raster with six land provinces of two nations on a strip of open water,
// dated, with relations and one event made into an entry script. Made by the library's own
// writer, so the repository holds no map file.
#include <cstdio>
#include <string>

#include "core/dispatch.h"
#include "core/report.h"
#include "core/switches.h"
#include "core/world.h"
#include "odmap/odmap_writer.h"

using namespace zelvarin;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.odmap\n", argv[0]);
        return 2;
    }
    World world;
    world.name = "Sample Coast";
    world.description = "A small map made by the zelvarin example";
    world.author = "zelvarin";
    world.date.year = 1936;
    world.date.month = 3;

    const int width = 48;
    const int height = 24;
    world.raster.width = width;
    world.raster.height = height;
    world.raster.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    // Three columns of land in the west, three in the east, water between.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int row = y < height / 2 ? 0 : 1;
            std::uint32_t id = 0;
            if (x < 18) id = 1 + static_cast<std::uint32_t>(x / 6 + row * 3);
            if (x >= 30) id = 10 + static_cast<std::uint32_t>((x - 30) / 6 + row * 3);
            world.raster.pixels[static_cast<std::size_t>(y) * width + x] = id;
        }
    }
    const char* names[] = {"Ardel", "Brisk", "Corwen", "Dunmar", "Estry", "Fallow"};
    const std::uint32_t ids[] = {1, 2, 3, 10, 11, 12};
    for (int i = 0; i < 6; ++i) {
        Province p;
        p.id = ids[i];
        p.name = names[i];
        p.owner = i < 3 ? "WES" : "EAS";
        p.cores = {p.owner};
        p.terrain = "plains";
        p.population = 100000 * (i + 1);
        p.industry = i % 3;
        world.provinces.push_back(p);
    }
    // The lower half: 4, 5, 6 in the west and 13, 14, 15 in the east.
    for (std::uint32_t id : {4u, 5u, 6u, 13u, 14u, 15u}) {
        Province p;
        p.id = id;
        p.name = "Lowland " + std::to_string(id);
        p.owner = id < 10 ? "WES" : "EAS";
        p.terrain = "forest";
        world.provinces.push_back(p);
    }
    Nation west;
    west.key = "WES";
    west.name = "Westmark";
    west.adjective = "Westmarkish";
    west.color = 0x3366cc;
    west.treasury = 1500;
    west.relations["EAS"].non_aggression = true;
    Nation east;
    east.key = "EAS";
    east.name = "Eastreach";
    east.adjective = "Eastreacher";
    east.color = 0xcc6633;
    east.treasury = 900;
    east.relations["WES"].non_aggression = true;
    world.nations = {west, east};

    // One event, turned into an entry script as every conversion does.
    Event opening;
    opening.name = "Opening";
    opening.owner = "WES";
    opening.trigger = "both";
    opening.fire_once = true;
    Condition turn;
    turn.kind = "turn";
    turn.op = ">=";
    turn.value = "1";
    opening.conditions.push_back(turn);
    Action message;
    message.kind = "message";
    message.message = "The coast is quiet.";
    opening.actions.push_back(message);
    world.events.push_back(opening);

    Report report;
    bridgeScriptsForTarget(world, kFormatOdmap, true, report);
    if (!writeOdmap(argv[1], world, ConvertSwitches{}, report)) {
        std::fprintf(stderr, "could not write %s: %s\n", argv[1], lastError().c_str());
        return 1;
    }
    std::printf("wrote %s\n", argv[1]);
    return 0;
}
