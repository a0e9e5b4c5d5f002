/*
 * Builds, from literals alone, the six-by-four raster and the two-nation World that the header
 * pictures, so equal tags give equal Worlds. smallWorld takes its raster from smallRaster, then
 * fills three provinces from parallel arrays indexed by i, two nations with mutual war, a flag
 * encoded to PNG bytes, and one event holding a condition and two actions. Only the tag varies
 * between calls. It goes into the map name and into the first province's name.
 */
#include "small_world.h"

#include "raster/image.h"

namespace zelvarin::test {

Raster smallRaster() {
    // Each character is one pixel, row-major, and the four rows of six give the 24 pixels that
    // width times height needs. A digit becomes that province id and '.' becomes 0, so "11223."
    // yields 1,1,2,2,3,0.
    static const char* rows[] = {"11222.", "11223.", "33333.", "3333.."};
    Raster raster;
    raster.width = 6;
    raster.height = 4;
    for (const char* row : rows)
        for (const char* c = row; *c != '\0'; ++c)
            raster.pixels.push_back(*c == '.' ? 0 : static_cast<std::uint32_t>(*c - '0'));
    return raster;
}

World smallWorld(const std::string& tag) {
    World world;
    world.name = "Small Map" + tag;
    world.description = "three provinces and two nations";
    world.author = "zelvarin";
    world.date = MapDate{1936, 3, 15, 4, true};
    world.raster = smallRaster();
    world.origin = kFormatOdmap;
    const char* names[] = {"Alpha", "Beta", "Gamma"};
    const char* owners[] = {"AAA", "BBB", "AAA"};
    for (int i = 0; i < 3; ++i) {
        Province p;
        p.id = i + 1;
        p.name = names[i];
        // The tag goes on Alpha alone, so Worlds of different tests differ in a province as well
        // as in the header.
        if (i == 0) p.name += tag;
        p.owner = owners[i];
        p.terrain = i == 2 ? "hills" : "plains";
        p.population = 1000 * (i + 1);
        p.industry = i;
        p.fortification = i == 0 ? 2 : 0;
        if (i == 0) p.resources["oil"] = ResourcePair{1.5, 0.5};
        p.cores = {owners[i]};
        // Beta's extra holds a JSON array with one garrison object, so the extra-carrying paths of
        // the writers get exercised.
        if (i == 1) p.extra["garrison"] = Json::array({{{"owner", "BBB"}, {"count", 1500}, {"health", 1.5}}});
        world.provinces.push_back(p);
    }
    Nation a;
    a.key = "AAA";
    a.name = "Aland";
    a.adjective = "Alandic";
    a.color = 0x112233;
    a.treasury = 100;
    a.leader_name = "Ann";
    a.relations["BBB"].at_war = true;
    a.claims = {2};
    Nation b;
    b.key = "BBB";
    b.name = "Bland";
    b.color = 0x445566;
    b.treasury = 50;
    b.playable = false;
    // The relation is set on both sides, and only BBB's side also carries a truce, so the two
    // directions differ.
    b.relations["AAA"].at_war = true;
    b.relations["AAA"].truce = true;
    b.flag = "flags/BBB.png";
    Image flag;
    flag.width = 3;
    flag.height = 2;
    flag.channels = 4;
    // 3 x 2 pixels at 4 channels give 24 bytes. The alpha values 255, 128 and 0 cover opaque,
    // partly transparent and fully transparent samples.
    flag.pixels = {200, 10, 20, 255, 1, 2, 3, 128, 9, 9, 9, 0, 50, 60, 70, 255, 0, 0, 0, 255, 255, 255, 255, 255};
    b.flag_bytes = encodePng(flag);
    world.nations = {a, b};
    Event event;
    event.name = "Rise";
    event.owner = "AAA";
    event.trigger = "player";
    event.fire_once = true;
    // The condition reads turn >= 5; its last two fields are left empty.
    event.conditions.push_back(Condition{"turn", ">=", "5", "", ""});
    Action war;
    war.kind = "declare_war";
    war.target = "BBB";
    event.actions.push_back(war);
    Action message;
    message.kind = "message";
    message.message = "war";
    event.actions.push_back(message);
    world.events.push_back(event);
    return world;
}

}  // namespace zelvarin::test
