/*
 * Builds benchmark maps entirely in code and deterministically, since every pseudo-random choice
 * comes from hashing an index or id with mix. makeSyntheticRaster gives each pixel the cell of the
 * nearest seed of a jittered grid. A smooth trigonometric test then marks it land or water,
 * filling the open raster (water left 0) and the divided raster (water painted with sea ids) in
 * one pass. makeSyntheticOdWorld reads only that raster's size, open pixels and land list, and
 * builds a World with provinces, nations, events and ships. writeSyntheticOdmap packs such a World
 * into an .odmap and adds a political picture coloured by owner.
 */
#include "synthetic_map.h"

#include <cmath>
#include <map>
#include <set>

#include "api/dispatch.h"
#include "core/report.h"
#include "core/switches.h"
#include "core/zip_archive.h"
#include "odmap/odmap_writer.h"
#include "raster/color_coding.h"
#include "raster/image.h"
#include "sidecar/sidecar_document.h"

namespace zelvarin::bench {
namespace {

// Alternating xor-shifts and odd multiplications spread every input bit over the result, so
// neighbouring cell indices get unrelated jitter, owners and colours, yet the same input always
// gives the same value.
std::uint32_t mix(std::uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    v ^= v >> 16;
    return v;
}

// Scattered 24-bit ids, as map makers' colours are; land and sea apart.
std::uint32_t landId(std::uint32_t cell) { return ((cell + 1) * 2654435761u) & 0xFFFFFFu; }
// Adding 1 << 23 before the odd multiply changes the masked product by exactly 1 << 23, so a
// cell's sea id always differs from the same cell's land id.
std::uint32_t seaId(std::uint32_t cell) { return ((cell + 1 + (1u << 23)) * 2654435761u) & 0xFFFFFFu; }

bool isWater(double u, double v) {
    // Smooth continents over about 40 % of the map, with wide oceans.
    const double f = std::sin(u * 9.1) * std::cos(v * 5.3) + 0.6 * std::sin(u * 23.0 + v * 11.0) +
                     0.35 * std::cos(u * 41.0 - v * 37.0) - 0.15;
    // u and v are fractions of the width and height, so the continents keep the same shape at
    // every scale.
    return f < 0;
}

std::string nationKey(int index) {
    // Index 0 gives "XAA" and 27 gives "XBB"; keys repeat after 676 nations.
    return std::string{'X', static_cast<char>('A' + index / 26 % 26), static_cast<char>('A' + index % 26)};
}

// A small striped flag in the nation's colour.
Bytes flagPng(std::uint32_t color) {
    Image flag;
    flag.width = 24;
    flag.height = 16;
    flag.channels = 3;
    flag.pixels.resize(static_cast<std::size_t>(flag.width) * flag.height * 4);
    for (std::int32_t y = 0; y < flag.height; ++y) {
        for (std::int32_t x = 0; x < flag.width; ++x) {
            // Rows 0 to 3 take the colour and rows 4 to 7 are white, so the 16 rows make four
            // stripes.
            const std::uint32_t c = (y / 4) % 2 == 0 ? color : 0xFFFFFFu;
            std::uint8_t* p = &flag.pixels[(static_cast<std::size_t>(y) * flag.width + x) * 4];
            p[0] = static_cast<std::uint8_t>(c >> 16);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c);
            p[3] = 255;
        }
    }
    return encodePng(flag);
}

}  // namespace

SyntheticRaster makeSyntheticRaster(double scale, int cellPixels) {
    SyntheticRaster m;
    m.width = static_cast<std::int32_t>(5616 * scale);
    m.height = static_cast<std::int32_t>(2160 * scale);
    // Cells of a jittered grid, each a Voronoi region around its seed; the
    // number of cells stays the same at every scale.
    const std::int32_t cell = static_cast<std::int32_t>(std::lround(cellPixels * scale));
    // Ceiling division so a partial cell covers the last pixels: at scale 0.5 with 40-pixel cells,
    // cell is 20 and width 2808 gives 141 columns (140.4 rounded up), height 1080 gives 54 rows.
    const std::int32_t cols = (m.width + cell - 1) / cell;
    const std::int32_t rows = (m.height + cell - 1) / cell;
    std::vector<std::pair<std::int32_t, std::int32_t>> seeds(static_cast<std::size_t>(cols) * rows);
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < cols; ++c) {
            // Low bits of the hash place the seed's x inside its own cell and bits from 12 up
            // place its y, so the nearest-seed search below looks only at the 3 x 3 block of cells
            // around a pixel.
            const std::uint32_t h = mix(static_cast<std::uint32_t>(r * cols + c));
            seeds[static_cast<std::size_t>(r) * cols + c] = {c * cell + static_cast<std::int32_t>(h % cell),
                                                            r * cell + static_cast<std::int32_t>((h >> 12) % cell)};
        }
    }
    const std::size_t n = static_cast<std::size_t>(m.width) * m.height;
    // Both rasters start at 0; water is never written to open, so it stays unpainted there.
    m.open.assign(n, 0);
    m.divided.assign(n, 0);
    std::set<std::uint32_t> land;
    std::set<std::uint32_t> sea;
    for (std::int32_t y = 0; y < m.height; ++y) {
        const std::int32_t r = y / cell;
        for (std::int32_t x = 0; x < m.width; ++x) {
            const std::int32_t c = x / cell;
            std::int64_t best = -1;
            std::uint32_t owner = 0;
            for (std::int32_t dr = -1; dr <= 1; ++dr) {
                for (std::int32_t dc = -1; dc <= 1; ++dc) {
                    const std::int32_t rr = r + dr, cc = c + dc;
                    if (rr < 0 || rr >= rows || cc < 0 || cc >= cols) continue;
                    const auto [sx, sy] = seeds[static_cast<std::size_t>(rr) * cols + cc];
                    // Squared distance in 64 bits needs no square root to compare; with the strict
                    // < a tie keeps the first cell visited, in row-then-column order.
                    const std::int64_t d = std::int64_t(sx - x) * (sx - x) + std::int64_t(sy - y) * (sy - y);
                    if (best < 0 || d < best) {
                        best = d;
                        owner = static_cast<std::uint32_t>(rr * cols + cc);
                    }
                }
            }
            const std::size_t i = static_cast<std::size_t>(y) * m.width + x;
            // The water test ignores cells, so a cell crossing a coastline yields both a land
            // province and a sea province from the same index.
            if (isWater(static_cast<double>(x) / m.width, static_cast<double>(y) / m.height)) {
                m.divided[i] = seaId(owner);
                sea.insert(seaId(owner));
            } else {
                m.open[i] = m.divided[i] = landId(owner);
                land.insert(landId(owner));
            }
        }
    }
    // The sets make both lists ascending and free of duplicates, as the header promises.
    m.land.assign(land.begin(), land.end());
    m.sea.assign(sea.begin(), sea.end());
    return m;
}

World makeSyntheticOdWorld(const SyntheticRaster& raster, int nations) {
    World world;
    world.name = "Synthetic World";
    world.description = "A benchmark map made by zelvarin";
    world.author = "zelvarin";
    world.license = "CC0";
    world.date.year = 1936;
    world.date.month = 1;
    world.raster = {raster.width, raster.height, raster.open};

    static const char* const kTerrains[] = {"plains", "forest", "hills", "mountains", "desert", "jungle", "urban"};
    // Each nation's land ids, in ascending order of visit, kept for the claims made below.
    std::vector<std::vector<std::int64_t>> owned(static_cast<std::size_t>(nations));
    world.provinces.reserve(raster.land.size());
    for (std::size_t i = 0; i < raster.land.size(); ++i) {
        const std::uint32_t id = raster.land[i];
        const std::uint32_t h = mix(id);
        // nations is a divisor here and below, so it must be at least 1.
        const int owner = static_cast<int>(h % static_cast<std::uint32_t>(nations));
        Province p;
        p.id = id;
        p.name = "Province " + std::to_string(i + 1);
        p.owner = nationKey(owner);
        p.cores = {p.owner};
        // About one province in seven, by hash, also gets a core of the next nation.
        if (h % 7 == 0) p.cores.push_back(nationKey((owner + 1) % nations));
        p.terrain = kTerrains[(h >> 8) % 7];
        p.population = 10000 + (h >> 4) % 2000000;
        p.industry = static_cast<std::int32_t>((h >> 12) % 4);
        p.fortification = static_cast<std::int32_t>((h >> 14) % 3);
        if ((h >> 16) % 5 == 0) p.port_level = 1 + static_cast<std::int32_t>((h >> 18) % 3);
        p.resources["oil"] = {static_cast<double>((h >> 3) % 10), 0.5};
        p.resources["metal"] = {static_cast<double>((h >> 5) % 10), 1.5};
        if (h % 3 == 0) p.resources["gold"] = {1, 2};
        // h % 200 / 10 - 10 puts each compass axis between -10.0 and 9.9.
        p.extra[kExtraOdCompass] = Json{{"x", static_cast<double>(h % 200) / 10.0 - 10.0},
                                        {"y", static_cast<double>((h >> 9) % 200) / 10.0 - 10.0}};
        p.extra[kExtraOdMinorities] = Json::array({Json{{"group", "Northern"}, {"share", (h % 30) / 100.0}}});
        p.extra[kExtraGarrison] = Json::array({Json{{"owner", p.owner}, {"count", 1000 + (h >> 20) % 5000}}});
        owned[static_cast<std::size_t>(owner)].push_back(id);
        world.provinces.push_back(std::move(p));
    }

    for (int i = 0; i < nations; ++i) {
        Nation n;
        n.key = nationKey(i);
        n.name = "Nation " + std::to_string(i + 1);
        n.adjective = "Nationish " + std::to_string(i + 1);
        n.color = mix(static_cast<std::uint32_t>(i) + 77) & 0xFFFFFFu;
        n.treasury = 1000.0 + 25.0 * i;
        n.flag_bytes = flagPng(n.color);
        // The index wraps, so the last nation's pact goes to nation 0.
        n.relations[nationKey((i + 1) % nations)].non_aggression = true;
        if (i % 5 == 0) n.relations[nationKey((i + 5) % nations)].ally = true;
        if (i % 11 == 0) n.relations[nationKey((i + 3) % nations)].at_war = true;
        const std::vector<std::int64_t>& neighbour = owned[static_cast<std::size_t>((i + 1) % nations)];
        // Claims are the first up to three land ids of the next nation, its lowest ids since land
        // is ascending.
        for (std::size_t c = 0; c < neighbour.size() && c < 3; ++c) n.claims.push_back(neighbour[c]);
        Json od = Json::object();
        od["country_compass"] = Json{{"economic", (i % 21) - 10}, {"social", (i % 13) - 6}};
        od["starting_policies"] = Json::array({"conscription", i % 2 == 0 ? "free_trade" : "tariffs"});
        od["research"] = Json::array({"basic_rifles", "early_radio"});
        od["government"] = i % 3 == 0 ? "democracy" : "monarchy";
        n.extra[kExtraOd] = std::move(od);
        world.nations.push_back(std::move(n));

        Event e;
        e.name = "Opening of " + nationKey(i);
        e.owner = nationKey(i);
        e.trigger = "both";
        e.fire_once = true;
        e.conditions.push_back(Condition{"turn", ">=", std::to_string(1 + i % 10), "", ""});
        Action message;
        message.kind = "message";
        message.message = "The year begins.";
        e.actions.push_back(message);
        world.events.push_back(std::move(e));
    }

    Json ships = Json::array();
    // Four ships per nation, owners cycling through them; latitude spans -80.0 to 79.9 and
    // longitude -180.0 to 179.9.
    for (int s = 0; s < 4 * nations; ++s) {
        const std::uint32_t h = mix(static_cast<std::uint32_t>(s) + 9000);
        ships.push_back(Json{{"name", "Ship " + std::to_string(s + 1)},
                             {"type", s % 2 == 0 ? "destroyer" : "cruiser"},
                             {"lat", static_cast<double>(h % 1600) / 10.0 - 80.0},
                             {"lon", static_cast<double>((h >> 11) % 3600) / 10.0 - 180.0},
                             {"owner", nationKey(s % nations)}});
    }
    world.sidecar[kSidecarOd][kOdShips] = std::move(ships);

    Report report;
    // Turns the per-nation events into the scripts the .odmap target expects; the report is not
    // read.
    bridgeScriptsForTarget(world, kFormatOdmap, true, report);
    return world;
}

bool writeSyntheticOdmap(const std::string& path, const World& world) {
    ConvertSwitches switches;
    // Zero switches the sidecar off, so the archive looks like a map maker's own.
    switches.sidecar = 0;
    Report report;
    Archive archive = buildOdmapArchive(world, switches, report);
    std::map<std::uint32_t, std::uint32_t> colors;
    for (const Province& p : world.provinces) {
        const Nation* owner = findNation(world, p.owner);
        // Provinces whose owner key finds no nation are left out of the colour table.
        if (owner != nullptr) colors[static_cast<std::uint32_t>(p.id)] = owner->color;
    }
    putArchiveBytes(archive, "political.png",
                    encodePng(colorImageFromRaster(world.raster.pixels, world.raster.width, world.raster.height,
                                                   colors, 0x2050A0)));
    std::string error;
    // The zip writer's message is handed to setLastError so a caller reads it as the library's
    // last error.
    if (!writeZipArchive(path, archive, error)) {
        setLastError(error);
        return false;
    }
    return true;
}

}  // namespace zelvarin::bench
