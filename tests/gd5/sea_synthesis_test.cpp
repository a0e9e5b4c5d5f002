/*
 * Tests the division of unpainted water (pixel value 0) in a province raster into new sea
 * provinces, and the phase that wraps it. Helpers turn small ASCII pictures into rasters and back,
 * so each test paints a raster, runs divideUnpaintedWater and compares the repainted picture row
 * by row. The cases fix several rules. The raster joins east to west across the seam but not north
 * to south, and each block seeds the water pixel nearest its target. Seeds flood outward with ties
 * going to the earlier seed, and leftover areas of at least 64 pixels become seas of their own.
 * The second group drives synthesizeSeaProvinces on copies or on the World's own vectors, which
 * returnWorldPixels and returnWorldProvinces hand back, and checks the diagnostics markCoastalSea
 * writes.
 */
#include "gd5/sea_synthesis.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/interchange.h"

namespace zelvarin {
namespace {

// The land province id used throughout; as the largest id it makes the first new sea 8 in most
// tests.
constexpr std::uint32_t kLand = 7;

// Provinces differ only in id, which is all the id choice of the synthesis reads from them in
// these tests.
std::vector<Province> provincesWithIds(const std::vector<std::int64_t>& ids) {
    std::vector<Province> provinces;
    for (std::int64_t id : ids) {
        Province p;
        p.id = id;
        provinces.push_back(p);
    }
    return provinces;
}

// Rows of a picture: '.' is unpainted water, '#' the land province 7.
std::vector<std::uint32_t> rasterFromRows(const std::vector<std::string>& rows) {
    // Rows are concatenated in row-major order, so the width passed along with the result must
    // equal every row's length.
    std::vector<std::uint32_t> pixels;
    for (const std::string& row : rows) {
        for (char c : row) pixels.push_back(c == '#' ? kLand : 0);
    }
    return pixels;
}

// The same picture after synthesis: '#' land, '.' still unpainted, and
// 'a', 'b', ... the first, second, ... new sea.
std::vector<std::string> rowsFromRaster(const std::vector<std::uint32_t>& pixels, int width,
                                        const std::vector<SeaArea>& seas) {
    // A new row starts whenever the index is a multiple of width; '?' marks a pixel that is
    // neither 0, land nor one of the given seas, so a stray id shows up in the comparison.
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i % static_cast<std::size_t>(width) == 0) rows.emplace_back();
        char c = '?';
        if (pixels[i] == 0) c = '.';
        if (pixels[i] == kLand) c = '#';
        // Sea s gets letter 'a' + s, e.g. the second sea becomes 'b'; its 64-bit id is compared
        // through its low 32 bits, as the raster stores them.
        for (std::size_t s = 0; s < seas.size(); ++s) {
            if (pixels[i] == static_cast<std::uint32_t>(seas[s].id)) c = static_cast<char>('a' + s);
        }
        rows.back().push_back(c);
    }
    return rows;
}

// Each case pairs a block's top-left corner with the target seaBlockTarget must return;
// OneSeedPerBlock seeds at these same targets, so a change to the hash fails both.
TEST(SeaSynthesis, BlockTargetsFollowTheBlockHash) {
    struct Case {
        std::int64_t x0, y0, tx, ty;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {192, 0, 192, 187},
        {0, 192, 0, 253},
        {0, 384, 128, 427},
        {192, 192, 192, 271},
    };
    for (const Case& c : cases) {
        const auto [tx, ty] = seaBlockTarget(c.x0, c.y0);
        EXPECT_EQ(tx, c.tx) << c.x0 << "," << c.y0;
        EXPECT_EQ(ty, c.ty) << c.x0 << "," << c.y0;
    }
}

// The first new id is the largest province id plus one, or 1 when there are no provinces or that
// sum is not positive: {-5, 0} and {0} both give 1.
TEST(SeaSynthesis, NewIdsRunOnFromTheLargestProvinceId) {
    struct Case {
        std::vector<std::int64_t> ids;
        std::int64_t firstSea;
    };
    const Case cases[] = {
        {{7}, 8},
        {{3, 41, 12}, 42},
        {{0}, 1},
        {{-5, 0}, 1},
        {{}, 1},
    };
    for (const Case& c : cases) {
        // A 1 x 1 raster of water is one block whose seed is its only pixel, so exactly one sea of
        // one pixel is expected.
        std::vector<std::uint32_t> pixels = {0};
        const std::vector<SeaArea> seas = divideUnpaintedWater(pixels, 1, 1, provincesWithIds(c.ids));
        ASSERT_EQ(seas.size(), 1u);
        EXPECT_EQ(seas[0].id, c.firstSea);
        EXPECT_EQ(seas[0].pixels, 1u);
        EXPECT_EQ(pixels[0], static_cast<std::uint32_t>(c.firstSea));
    }
}

// Ids that would leave 24 bits or share a colour with an existing id give
// way to the smallest free ids.
TEST(SeaSynthesis, NewIdsStayWithin24BitsAndUnused) {
    // Each case lists the province ids, the land pixels painted into the raster, and the ids the
    // two seas must get in order.
    struct Case {
        const char* what;
        std::vector<std::int64_t> ids;
        std::vector<std::uint32_t> land;  // painted before the water
        std::vector<std::int64_t> expected;
    };
    // The largest 24-bit value: the white province takes it, so its successor would need a 25th
    // bit and ids fall back to 1 and 2.
    const std::int64_t top = 0xFFFFFF;
    // In the second case top - 1 leaves top free for the first sea, but the second would overflow
    // and 1 is taken, so it gets 2; an id of 2^24 + 1 occupies 1 through its low 24 bits.
    const Case cases[] = {
        {"white province", {top}, {top}, {1, 2}},
        {"one id left at the top", {top - 1, 1}, {top - 1}, {top, 2}},
        {"low 32 bits of the next id are 0", {0xFFFFFFFFll}, {kLand}, {1, 2}},
        {"compared by their low 24 bits", {(std::int64_t{1} << 24) + 1}, {kLand}, {2, 3}},
        {"raster id without a province", {7}, {8}, {1, 2}},
    };
    for (const Case& c : cases) {
        // A seeded sea on the left and an unseeded area of 64 on the right,
        // separated and closed across the seam by land pixels.
        std::vector<std::uint32_t> pixels(3, 0);
        // Layout: three water pixels, the land, 64 water pixels, the land again; the seed lands at
        // column 0, the block's target.
        pixels.insert(pixels.end(), c.land.begin(), c.land.end());
        pixels.insert(pixels.end(), 64, 0);
        pixels.insert(pixels.end(), c.land.begin(), c.land.end());
        // A single row as wide as the vector, so the trailing land closes the seeded sea at the
        // seam and keeps it out of the 64-pixel area.
        const auto width = static_cast<std::int32_t>(pixels.size());
        const std::vector<SeaArea> seas = divideUnpaintedWater(pixels, width, 1, provincesWithIds(c.ids));
        ASSERT_EQ(seas.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < seas.size(); ++i) EXPECT_EQ(seas[i].id, c.expected[i]) << c.what;
        // Pixel 0 lies in the seeded sea and pixel 4 is the first of the 64 leftover pixels, since
        // every land list holds one pixel.
        EXPECT_EQ(pixels[0], static_cast<std::uint32_t>(c.expected[0])) << c.what;
        EXPECT_EQ(pixels[4], static_cast<std::uint32_t>(c.expected[1])) << c.what;
    }
}

// With height 1 both block targets fall on row 0, so the seeds are columns 0 and 192 and the
// floods race along the ring.
TEST(SeaSynthesis, FloodsMeetWhereTheEarlierSeedArrivesFirst) {
    // Blocks at x0 0 and 192 seed at columns 0 and 192 of a 200 x 1 strip;
    // the strip is a ring through the seam.
    std::vector<std::uint32_t> pixels(200, 0);
    const std::vector<SeaArea> seas = divideUnpaintedWater(pixels, 200, 1, provincesWithIds({kLand}));
    ASSERT_EQ(seas.size(), 2u);
    EXPECT_EQ(seas[0].id, 8);
    EXPECT_EQ(seas[1].id, 9);
    // Ties (column 96 between 0 and 192, column 196 across the seam) go to
    // the first seed.
    for (int x = 0; x < 200; ++x) {
        // Column 96 is 96 from both seeds and column 196 is 4 from 192 and 4 from 0 across the
        // seam; both ties go to sea 8.
        const bool first = x <= 96 || x >= 196;
        EXPECT_EQ(pixels[static_cast<std::size_t>(x)], first ? 8u : 9u) << x;
    }
    // Sea 8 covers columns 0 to 96 (97) plus 196 to 199 (4), giving 101; sea 9 covers 97 to 195,
    // giving 99.
    EXPECT_EQ(seas[0].pixels, 101u);
    EXPECT_EQ(seas[1].pixels, 99u);
}

TEST(SeaSynthesis, SeedsTheUnpaintedPixelNearestTheTarget) {
    // The target of the block is (0, 0), which is land; of the two water
    // pixels at distance 2, (2, 0) comes first in scan order.
    std::vector<std::uint32_t> pixels = rasterFromRows({
        "##.##",
        "#####",
        ".####",
    });
    // The seeded pixel (2, 0) is walled in by land, so its sea is one pixel; (0, 2) is also closed
    // at the seam by land at (4, 2).
    const std::vector<SeaArea> seas = divideUnpaintedWater(pixels, 5, 3, provincesWithIds({kLand}));
    ASSERT_EQ(seas.size(), 1u);
    EXPECT_EQ(seas[0].pixels, 1u);
    // (0, 2) is water too but unseeded and too small: it stays unpainted.
    const std::vector<std::string> expected = {
        "##a##",
        "#####",
        ".####",
    };
    EXPECT_EQ(rowsFromRaster(pixels, 5, seas), expected);
}

// Water at (0, 0) and (9, 0) touches across the east-west seam; with a north-south wrap (0, 2)
// would also border (0, 0) through row 0's northern edge.
TEST(SeaSynthesis, WrapsEastWestButNotNorthSouth) {
    std::vector<std::uint32_t> pixels = rasterFromRows({
        ".########.",
        "##########",
        ".#########",
    });
    const std::vector<SeaArea> seas = divideUnpaintedWater(pixels, 10, 3, provincesWithIds({kLand}));
    ASSERT_EQ(seas.size(), 1u);
    // Only the two top-row pixels form the sea; the lone pixel at (0, 2) is below 64 and stays
    // unpainted.
    EXPECT_EQ(seas[0].pixels, 2u);
    const std::vector<std::string> expected = {
        "a########a",
        "##########",
        ".#########",
    };
    EXPECT_EQ(rowsFromRaster(pixels, 10, seas), expected);
}

// 20 x 10: open water at both edges, a pond of 9 pixels, a closed sea of 72.
std::vector<std::uint32_t> pondAboveAClosedSea() {
    // Open water is columns 0 to 4 and 16 to 19 over 10 rows (90 pixels), the pond is row 0
    // between columns 5 and 15, and rows 2 to 9 there hold the closed sea.
    return rasterFromRows({
        ".....#.........#....",
        ".....###########....",
        ".....#.........#....",
        ".....#.........#....",
        ".....#.........#....",
        ".....#.........#....",
        ".....#.........#....",
        ".....#.........#....",
        ".....#.........#....",
        ".....#.........#....",
    });
}

TEST(SeaSynthesis, LeftoverAreasOfSixtyFourPixelsBecomeSeas) {
    // A pond of 9 pixels comes first in scan order and stays unpainted
    // without using up an id; the closed sea of 72 pixels below it gets the
    // id after the seeded sea. The seeded sea joins both edges of the map.
    std::vector<std::uint32_t> pixels = pondAboveAClosedSea();
    // The whole 20 x 10 raster is one block whose target (0, 0) is open water, so there is one
    // seed and the rest are leftovers.
    const std::vector<SeaArea> seas = divideUnpaintedWater(pixels, 20, 10, provincesWithIds({kLand}));
    ASSERT_EQ(seas.size(), 2u);
    EXPECT_EQ(seas[0].id, 8);
    // 5 + 4 columns of open water over 10 rows, joined across the seam, give 90.
    EXPECT_EQ(seas[0].pixels, 90u);
    EXPECT_EQ(seas[1].id, 9);
    // 8 rows of 9 pixels; enough for a leftover sea, while the 9-pixel pond is not.
    EXPECT_EQ(seas[1].pixels, 72u);
    const std::vector<std::string> expected = {
        "aaaaa#.........#aaaa",
        "aaaaa###########aaaa",
        "aaaaa#bbbbbbbbb#aaaa",
        "aaaaa#bbbbbbbbb#aaaa",
        "aaaaa#bbbbbbbbb#aaaa",
        "aaaaa#bbbbbbbbb#aaaa",
        "aaaaa#bbbbbbbbb#aaaa",
        "aaaaa#bbbbbbbbb#aaaa",
        "aaaaa#bbbbbbbbb#aaaa",
        "aaaaa#bbbbbbbbb#aaaa",
    };
    EXPECT_EQ(rowsFromRaster(pixels, 20, seas), expected);
}

TEST(SeaSynthesis, MinimumLeftoverAreaIsSixtyFour) {
    // 63 and 64 straddle the threshold: only the larger leftover area becomes the second sea, id
    // 9.
    for (const std::size_t size : {std::size_t{63}, std::size_t{64}}) {
        // ...#<size water>#  with the seed in the first three pixels.
        std::vector<std::uint32_t> pixels(3, 0);
        pixels.push_back(kLand);
        pixels.insert(pixels.end(), size, 0);
        pixels.push_back(kLand);
        // Width is size + 5: three water pixels, two land pixels and the leftover area, all in one
        // row.
        const auto width = static_cast<std::int32_t>(pixels.size());
        const std::vector<SeaArea> seas = divideUnpaintedWater(pixels, width, 1, provincesWithIds({kLand}));
        ASSERT_EQ(seas.size(), size == 64 ? 2u : 1u) << size;
        // Pixel 4 is the first of the leftover area: painted 9 when it became a sea, left 0
        // otherwise.
        EXPECT_EQ(pixels[4], size == 64 ? 9u : 0u) << size;
    }
}

// Each case must return no seas and leave the raster exactly as given, including raster sizes that
// do not match width times height.
TEST(SeaSynthesis, NothingToDivide) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> pixels;
        std::int32_t width, height;
    };
    const Case cases[] = {
        {"no unpainted pixel", {7, 7, 7, 7}, 2, 2},
        {"inconsistent raster", {0, 0, 0}, 2, 2},
        {"no pixels", {}, 3, 2},
        {"width 0", {}, 0, 4},
    };
    for (const Case& c : cases) {
        // A mutable copy, so the call may paint it and the comparison with the case shows it did
        // not.
        std::vector<std::uint32_t> pixels = c.pixels;
        EXPECT_TRUE(divideUnpaintedWater(pixels, c.width, c.height, provincesWithIds({kLand})).empty()) << c.what;
        EXPECT_EQ(pixels, c.pixels) << c.what;
    }
}

// With blocks every 192 pixels a 200 x 200 raster holds four, at x0 and y0 of 0 and 192.
TEST(SeaSynthesis, OneSeedPerBlock) {
    // 200 x 200 of open water: four blocks, seeded at their targets (cut to
    // the raster).
    std::vector<std::uint32_t> pixels(200 * 200, 0);
    const std::vector<SeaArea> seas = divideUnpaintedWater(pixels, 200, 200, provincesWithIds({kLand}));
    ASSERT_EQ(seas.size(), 4u);
    // Row-major index y * 200 + x.
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * 200 + static_cast<std::size_t>(x)]; };
    EXPECT_EQ(at(0, 0), 8u);
    // Ids run 8 to 11 in block order across then down; targets below row 199 are cut to it, as (0,
    // 253) becomes (0, 199).
    EXPECT_EQ(at(192, 187), 9u);
    EXPECT_EQ(at(0, 199), 10u);
    EXPECT_EQ(at(192, 199), 11u);  // the target (192, 271), cut to the last row
    // The areas the waves give these four seeds; a seed one pixel off changes them.
    std::vector<std::uint64_t> areas;
    std::uint64_t total = 0;
    for (const SeaArea& sea : seas) {
        areas.push_back(sea.pixels);
        total += sea.pixels;
    }
    // The four areas add up to 40000: every pixel of open water ends up in one of the four seeds'
    // seas.
    EXPECT_EQ(areas, (std::vector<std::uint64_t>{18800, 19616, 990, 594}));
    EXPECT_EQ(total, 200u * 200u);
}

}  // namespace
}  // namespace zelvarin

namespace zelvarin {
namespace {

// A province already marked as sea, with the given terrain, for Worlds that bring their own sea or
// lake.
Province seaProvince(std::int64_t id, const std::string& terrain) {
    Province p;
    p.id = id;
    p.is_sea = true;
    p.terrain = terrain;
    return p;
}

// The raster is stored as given, unchecked against width and height, so tests can build
// inconsistent rasters.
World worldWith(std::vector<std::uint32_t> pixels, std::int32_t width, std::int32_t height,
                std::vector<Province> provinces) {
    World world;
    world.raster.width = width;
    world.raster.height = height;
    world.raster.pixels = std::move(pixels);
    world.provinces = std::move(provinces);
    return world;
}

TEST(SeaSynthesisPhase, MakesSeaProvincesOnWorkingCopies) {
    const World world = worldWith({0}, 1, 1, provincesWithIds({7}));
    // Default switches synthesize; the World is const, so the synthesis must work on its own
    // copies.
    SeaSynthesis synthesis = synthesizeSeaProvinces(world, ConvertSwitches{});
    EXPECT_EQ(synthesis.synthesizedIds, std::vector<std::int64_t>{8});
    EXPECT_EQ(synthesis.pixelTotal, 1u);
    // Compared by address: while seas exist the in-use accessors must return the synthesis's own
    // vectors.
    ASSERT_EQ(&inUseProvinces(world, synthesis), &synthesis.provinces);
    EXPECT_EQ(&inUsePixels(world, synthesis), &synthesis.pixels);
    EXPECT_EQ(synthesis.pixels, std::vector<std::uint32_t>{8});
    // The World keeps its unpainted pixel and single province; only the copies grow.
    EXPECT_EQ(world.raster.pixels, std::vector<std::uint32_t>{0});
    ASSERT_EQ(synthesis.provinces.size(), 2u);
    EXPECT_EQ(world.provinces.size(), 1u);

    // New seas are appended after the World's provinces, so index 1 is the sea made from id 8.
    const Province& sea = synthesis.provinces[1];
    // A default Province is the reference for fields whose defaults are not spelled out here.
    const Province blank;
    EXPECT_EQ(sea.id, 8);
    EXPECT_TRUE(sea.is_sea);
    EXPECT_EQ(sea.terrain, "ocean");
    EXPECT_EQ(sea.name, blank.name);
    EXPECT_EQ(sea.owner, blank.owner);
    EXPECT_FALSE(sea.has_center);
    EXPECT_FALSE(sea.has_neighbors);
    EXPECT_FALSE(sea.is_coastal);
    EXPECT_EQ(sea.population, 0);
    EXPECT_EQ(sea.industry + sea.fortification + sea.port_level, 0);
    EXPECT_TRUE(sea.resources.empty());
    EXPECT_TRUE(sea.cores.empty());
    EXPECT_EQ(sea.extra, Json::object());

    // Nothing touches the new sea: it stays "ocean".
    Report report;
    // No adjacency is given, so the new sea touches no land and keeps "ocean"; the report still
    // gets one info line counting seas and pixels.
    markCoastalSea(synthesis, world, {}, {8}, report);
    EXPECT_EQ(synthesis.provinces[1].terrain, "ocean");
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].severity, kInfo);
    EXPECT_EQ(report.diagnostics[0].code, "gd5.ocean");
    EXPECT_EQ(report.diagnostics[0].message,
              "divided the water into 1 sea provinces covering 1 pixels, because Open Doctrines leaves its oceans "
              "unpainted and GD5 cannot draw or sail across what is not a province. They are recorded in the "
              "sidecar and removed again on the way back.");

    // A write without the sidecar records them nowhere.
    ConvertSwitches uncarried;
    // With the sidecar switch off only the closing sentence of the info message changes.
    uncarried.sidecar = 0;
    Report kept;
    markCoastalSea(synthesis, world, {}, {8}, kept, uncarried);
    ASSERT_EQ(kept.diagnostics.size(), 1u);
    EXPECT_EQ(kept.diagnostics[0].message,
              "divided the water into 1 sea provinces covering 1 pixels, because Open Doctrines leaves its oceans "
              "unpainted and GD5 cannot draw or sail across what is not a province. With the sidecar switch off "
              "they are recorded nowhere and stay when the map is read back.");
}

// When no sea is made the synthesis holds nothing and every accessor points back at the World's
// own data.
TEST(SeaSynthesisPhase, LeavesTheWorldsOwnDataInUse) {
    ConvertSwitches off;
    off.synthesize_ocean = 0;
    // 10 sea pixels against 100 unpainted count as divided water; 9 do not.
    std::vector<std::uint32_t> tenSea(110, 0);
    // The first 10 pixels belong to sea province 5 and the other 100 are unpainted.
    std::fill(tenSea.begin(), tenSea.begin() + 10, 5u);
    std::vector<std::uint32_t> nineSea(109, 0);
    std::fill(nineSea.begin(), nineSea.begin() + 9, 5u);
    struct Case {
        const char* what;
        World world;
        ConvertSwitches switches;
        bool made;
    };
    const Case cases[] = {
        {"switch off", worldWith({0, 7}, 2, 1, provincesWithIds({7})), off, false},
        {"no provinces", worldWith({0, 0}, 2, 1, {}), ConvertSwitches{}, false},
        {"no unpainted pixel", worldWith({7, 7}, 2, 1, provincesWithIds({7})), ConvertSwitches{}, false},
        {"inconsistent raster", worldWith({0, 0, 0}, 2, 2, provincesWithIds({7})), ConvertSwitches{}, false},
        {"no pixels", worldWith({}, 2, 2, provincesWithIds({7})), ConvertSwitches{}, false},
        {"enough sea", worldWith(tenSea, 110, 1, {seaProvince(5, "ocean")}), ConvertSwitches{}, false},
        {"not enough sea", worldWith(nineSea, 109, 1, {seaProvince(5, "ocean")}), ConvertSwitches{}, true},
    };
    for (const Case& c : cases) {
        const SeaSynthesis synthesis = synthesizeSeaProvinces(c.world, c.switches);
        EXPECT_EQ(!synthesis.synthesizedIds.empty(), c.made) << c.what;
        // Cases that made seas use copies, so the remaining checks apply only to the others.
        if (c.made) continue;
        EXPECT_TRUE(synthesis.provinces.empty()) << c.what;
        EXPECT_TRUE(synthesis.pixels.empty()) << c.what;
        EXPECT_EQ(&inUseProvinces(c.world, synthesis), &c.world.provinces) << c.what;
        EXPECT_EQ(&inUsePixels(c.world, synthesis), &c.world.raster.pixels) << c.what;
    }
}

// Given the World's own pixels and provinces, the synthesis paints and
// extends them instead of copies, with the same result, and hands them back
// exactly as they were; a World without new seas keeps them throughout. The
// pond of 9 pixels stays unpainted while the closed sea below it is made.
TEST(SeaSynthesisPhase, PaintsTheWorldsOwnPixelsWhenGivenThemAndReturnsThemAsTheyWere) {
    // Each case runs once on copies and once on the World's own vectors, and both runs must agree.
    const std::vector<std::uint32_t> ponds = pondAboveAClosedSea();
    struct Case {
        const char* what;
        World world;
        bool made;
    };
    const Case cases[] = {
        {"open water and a pond", worldWith(ponds, 20, 10, provincesWithIds({kLand})), true},
        {"water at the seam", worldWith({0, 0, 7, 0}, 4, 1, provincesWithIds({7})), true},
        {"no unpainted pixel", worldWith({7, 7}, 2, 1, provincesWithIds({7})), false},
        {"inconsistent raster", worldWith({0, 0, 0}, 2, 2, provincesWithIds({7})), false},
    };
    for (const Case& c : cases) {
        const SeaSynthesis copied = synthesizeSeaProvinces(c.world, ConvertSwitches{});
        // A copy, so the untouched case World remains for the final comparison.
        World given = c.world;
        SeaSynthesis painted =
            synthesizeSeaProvinces(given, ConvertSwitches{}, &given.raster.pixels, &given.provinces);
        EXPECT_EQ(!painted.synthesizedIds.empty(), c.made) << c.what;
        EXPECT_EQ(painted.synthesizedIds, copied.synthesizedIds) << c.what;
        EXPECT_EQ(painted.pixels, copied.pixels) << c.what;
        EXPECT_EQ(painted.pixelTotal, copied.pixelTotal) << c.what;
        // When seas are made the World's vectors are taken over and left empty until handed back;
        // otherwise they stay in place.
        EXPECT_EQ(given.raster.pixels.empty(), c.made) << c.what;
        EXPECT_EQ(given.provinces.empty(), c.made) << c.what;
        // The count of provinces the World itself brought in must be the same on both paths.
        EXPECT_EQ(painted.worldProvinceCount, copied.worldProvinceCount) << c.what;
        ASSERT_EQ(painted.provinces.size(), copied.provinces.size()) << c.what;
        for (std::size_t i = 0; i < painted.provinces.size(); ++i) {
            EXPECT_EQ(painted.provinces[i].id, copied.provinces[i].id) << c.what;
            EXPECT_EQ(painted.provinces[i].is_sea, copied.provinces[i].is_sea) << c.what;
        }
        // Handing back must strip the painted seas: the pixels compare equal to the original
        // raster, zeros included.
        returnWorldPixels(painted, given.raster.pixels);
        returnWorldProvinces(painted, given.provinces);
        EXPECT_EQ(given.raster.pixels, c.world.raster.pixels) << c.what;
        EXPECT_TRUE(painted.pixels.empty()) << c.what;
        // Serialising the whole World checks that provinces and every other field came back
        // unchanged.
        EXPECT_EQ(worldToJson(given), worldToJson(c.world)) << c.what;
    }
}

TEST(SeaSynthesisPhase, SeasTouchingLandBecomeCoastalSea) {
    // A lake (5) beside land (7), then open water closed by land; the last
    // column touches the lake across the seam.
    std::vector<std::uint32_t> pixels = {5, 7};
    // Layout: lake, land, 12 water pixels, land; column 14 borders the lake across the seam.
    pixels.insert(pixels.end(), 12, 0);
    pixels.push_back(7);
    Province land;
    land.id = 7;
    const World world = worldWith(pixels, 15, 1, {seaProvince(5, "lakes"), land});

    // The World's largest id is 7, so the water becomes sea 8.
    SeaSynthesis synthesis = synthesizeSeaProvinces(world, ConvertSwitches{});
    ASSERT_EQ(synthesis.synthesizedIds, std::vector<std::int64_t>{8});
    // Adjacency is given by hand, not derived from the pixels: the lake and the new sea each
    // border land 7.
    const AdjacencyMap coasts = {{5, {7}}, {7, {5, 8}}, {8, {7}}};
    Report report;
    // The sea ids passed cover both the lake and the new sea.
    markCoastalSea(synthesis, world, coasts, {5, 8}, report);
    // The World's own lake keeps its terrain; the invented sea beside land
    // becomes coastal.
    EXPECT_EQ(synthesis.provinces[0].terrain, "lakes");
    EXPECT_EQ(synthesis.provinces[1].terrain, "");
    EXPECT_EQ(synthesis.provinces[2].terrain, "coastal_sea");
    // The const World's own lake is left as it was.
    EXPECT_EQ(world.provinces[0].terrain, "lakes");
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_NE(report.diagnostics[0].message.find("into 1 sea provinces covering 12 pixels,"), std::string::npos);

    // Without synthesis the lake keeps its terrain and nothing is reported.
    ConvertSwitches off;
    // With synthesis off the lake alone counts as sea, so there is no no-sea warning either.
    off.synthesize_ocean = 0;
    SeaSynthesis none = synthesizeSeaProvinces(world, off);
    Report quiet;
    markCoastalSea(none, world, coasts, {5}, quiet);
    EXPECT_EQ(inUseProvinces(world, none)[0].terrain, "lakes");
    EXPECT_TRUE(quiet.diagnostics.empty());
}

TEST(SeaSynthesisPhase, WarnsWhenTheMapHasNoSea) {
    // Every pixel is land, so no sea can be made and markCoastalSea must warn.
    const World land = worldWith({7, 7}, 2, 1, provincesWithIds({7}));
    SeaSynthesis synthesis = synthesizeSeaProvinces(land, ConvertSwitches{});
    ASSERT_TRUE(synthesis.synthesizedIds.empty());
    Report report;
    markCoastalSea(synthesis, land, {}, {}, report);
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].severity, kWarning);
    EXPECT_EQ(report.diagnostics[0].code, "gd5.nosea");

    // A World with no provinces and no raster draws no warning at all.
    const World empty;
    Report none;
    markCoastalSea(synthesis, empty, {}, {}, none);
    EXPECT_TRUE(none.diagnostics.empty());
}

// The warning names the reason no sea was made, and says where the ships go.
TEST(SeaSynthesisPhase, NoSeaNamesItsReason) {
    const World land = worldWith({7, 7}, 2, 1, provincesWithIds({7}));
    // A map with one unpainted pixel, which synthesis would turn into a sea; its cases switch
    // synthesis off.
    const World wet = worldWith({7, 0}, 2, 1, provincesWithIds({7}));
    World pictureless = land;
    // No pixels at all give the "no province picture" reason instead of "no water".
    pictureless.raster.pixels.clear();
    World shipping = wet;
    // A sidecar holding one ship at province 7, so the sidecar-off message must say ship positions
    // are lost.
    shipping.sidecar = Json::parse(R"({"od":{"ships":[{"owner":"AAA","province":7}]}})");
    const std::string water = " GD5 will load it, but no fleet can move and the sea will render black.";
    const std::string dry = " GD5 will load it, but no fleet can move.";
    const std::string ships = " Ship positions are preserved in the sidecar and return intact.";
    struct Case {
        const char* what;
        const World* world;
        bool synthesize;
        bool sidecar;
        std::string message;
    };
    // The reason comes first; the water suffix adds the black sea when unpainted water exists, and
    // the ships sentence depends on the sidecar switch and on any ships.
    const Case cases[] = {
        {"synthesis off", &wet, false, true,
         "this map has no sea provinces, because Open Doctrines does not divide water into any, and ocean "
         "synthesis is switched off." + water + ships},
        {"no water, synthesis on", &land, true, true,
         "this map has no sea provinces, and every pixel of it belongs to a land province, so there is no water to "
         "divide into them." + dry + ships},
        {"no picture", &pictureless, true, true,
         "this map has no sea provinces, and it has no province picture to find water in." + dry + ships},
        {"without the sidecar", &wet, false, false,
         "this map has no sea provinces, because Open Doctrines does not divide water into any, and ocean "
         "synthesis is switched off." + water},
        {"without the sidecar, with ships", &shipping, false, false,
         "this map has no sea provinces, because Open Doctrines does not divide water into any, and ocean "
         "synthesis is switched off." + water + " With the sidecar switch off, ship positions are lost."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertSwitches switches;
        switches.synthesize_ocean = c.synthesize ? 1 : 0;
        switches.sidecar = c.sidecar ? 1 : 0;
        // Every case must end without new seas; otherwise the no-sea warning would not apply.
        SeaSynthesis synthesis = synthesizeSeaProvinces(*c.world, switches);
        ASSERT_TRUE(synthesis.synthesizedIds.empty());
        Report report;
        markCoastalSea(synthesis, *c.world, {}, {}, report, switches);
        ASSERT_EQ(report.diagnostics.size(), 1u);
        EXPECT_EQ(report.diagnostics[0].code, "gd5.nosea");
        EXPECT_EQ(report.diagnostics[0].message, c.message);
    }
}

}  // namespace
}  // namespace zelvarin
