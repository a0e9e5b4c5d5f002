/*
 * Tests for gap filling and two sea checks. fillRasterGaps spreads painted ids ring by ring into
 * unpainted (0) pixels, with an optional ring limit and east-west wrap. It can also report a mask
 * of the pixels that started unpainted. Hand-drawn cases pin down the neighbour order and
 * tie-breaking, and a random comparison checks it against the plain breadth-first fill in
 * referenceFill. hasEnoughSea compares sea pixels with unpainted ones. seaProvincesFromMask reads
 * sea ids back from a land/sea picture by majority of dark pixels.
 */
#include "raster/gap_fill.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "raster/color_coding.h"

namespace zelvarin {
namespace {

using Ids = std::vector<std::uint32_t>;

// --- fillRasterGaps ---------------------------------------------------------

TEST(FillRasterGaps, HandDrawnRasters) {
    struct Case {
        std::string name;
        std::int32_t width, height;
        Ids pixels;
        bool wrap;
        // maxRings of zero or below means no limit.
        std::int32_t maxRings;
        Ids filled;
    };
    // In "meeting in the middle", index 2 is reached in ring 2 from both 7 and 9. 7 sits at the
    // lower index, spreads first and keeps the pixel. In "one ring wrapped", index 4 is reached
    // from index 0 across the seam.
    const std::vector<Case> cases = {
        {"all unpainted", 3, 2, Ids(6, 0), true, 0, Ids(6, 0)},
        {"nothing unpainted", 2, 2, {1, 2, 3, 4}, true, 0, {1, 2, 3, 4}},
        {"meeting in the middle", 5, 1, {7, 0, 0, 0, 9}, false, 0, {7, 7, 7, 9, 9}},
        {"one ring", 5, 1, {7, 0, 0, 0, 0}, false, 1, {7, 7, 0, 0, 0}},
        {"one ring wrapped", 5, 1, {7, 0, 0, 0, 0}, true, 1, {7, 7, 0, 0, 7}},
        {"no limit", 5, 1, {7, 0, 0, 0, 0}, false, 0, {7, 7, 7, 7, 7}},
        {"negative limit", 5, 1, {7, 0, 0, 0, 0}, false, -3, {7, 7, 7, 7, 7}},
        {"two rings", 5, 1, {7, 0, 0, 0, 0}, false, 2, {7, 7, 7, 0, 0}},
        // Index 1 comes first in the first ring: it paints left, then down.
        {"right, left, down, up", 2, 2, {0, 1, 2, 0}, false, 0, {1, 1, 2, 1}},
        // The second ring runs in the order the first one painted.
        {"earlier painted wins later rings", 3, 3, {1, 0, 0, 0, 0, 0, 0, 0, 2}, false, 0,
         {1, 1, 1, 1, 1, 2, 1, 2, 2}},
        // Rows never wrap: the bottom row is reached only from above.
        {"rows never wrap", 1, 3, {0, 0, 4}, true, 1, {0, 4, 4}},
        {"no wrap across the seam", 4, 1, {0, 0, 0, 3}, false, 1, {0, 0, 3, 3}},
        {"wrap across the seam", 4, 1, {0, 0, 0, 3}, true, 1, {3, 0, 3, 3}},
    };
    for (const Case& c : cases) {
        // The mask starts with stale bytes. Afterwards it must hold 255 for each pixel that
        // started at 0, reached or not, and 0 for each painted one.
        Bytes mask = {1, 2, 3};
        const Ids filled = fillRasterGaps(c.pixels, c.width, c.height, c.wrap, &mask, c.maxRings);
        EXPECT_EQ(filled, c.filled) << c.name;
        Bytes expectedMask;
        for (std::uint32_t id : c.pixels) expectedMask.push_back(id == 0 ? 255 : 0);
        EXPECT_EQ(mask, expectedMask) << c.name;
        // Passing no mask must not change the fill.
        EXPECT_EQ(fillRasterGaps(c.pixels, c.width, c.height, c.wrap, nullptr, c.maxRings), c.filled) << c.name;
    }
}

TEST(FillRasterGaps, MaskMarksEveryUnpaintedPixelReachedOrNot) {
    Bytes mask;
    // One ring fills only index 1, yet the mask marks all three unpainted pixels.
    const Ids filled = fillRasterGaps({5, 0, 0, 0}, 4, 1, false, &mask, 1);
    EXPECT_EQ(filled, (Ids{5, 5, 0, 0}));
    EXPECT_EQ(mask, (Bytes{0, 255, 255, 255}));
}

TEST(FillRasterGaps, RastersWithoutPixelsComeBackUntouched) {
    // Each case has a zero size or a pixel count different from width × height. The ids come back
    // unchanged and the mask is not written.
    const std::vector<std::tuple<std::string, Ids, std::int32_t, std::int32_t>> cases = {
        {"zero width", {}, 0, 3},
        {"zero height", {1, 0}, 2, 0},
        {"sizes without pixels", {}, 3, 2},
        {"too few pixels", {1, 0, 0}, 3, 2},
    };
    for (const auto& [name, pixels, width, height] : cases) {
        Bytes mask = {9, 9};
        EXPECT_EQ(fillRasterGaps(pixels, width, height, true, &mask, 0), pixels) << name;
        EXPECT_EQ(mask, (Bytes{9, 9})) << name;
    }
}

// The fill as plainly stated: every painted pixel starts the first ring.
Ids referenceFill(const Ids& pixels, std::int32_t width, std::int32_t height, bool wrap, std::int32_t maxRings) {
    Ids result = pixels;
    std::vector<std::uint64_t> frontier;
    // The frontier is in index order, so lower indices claim shared neighbours first.
    for (std::uint64_t i = 0; i < result.size(); ++i) {
        if (result[i] != 0) frontier.push_back(i);
    }
    // A raster with nothing painted or nothing unpainted comes back as a copy.
    if (frontier.empty() || frontier.size() == result.size()) return result;
    for (std::int32_t rings = 1;; ++rings) {
        std::vector<std::uint64_t> next;
        for (std::uint64_t i : frontier) {
            const std::int64_t x = static_cast<std::int64_t>(i % width);
            const std::int64_t y = static_cast<std::int64_t>(i / width);
            // Neighbours are tried right, left, down, up. This order decides which id wins a pixel
            // reached from two sides in the same ring.
            const std::int64_t step[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& s : step) {
                std::int64_t nx = x + s[0];
                const std::int64_t ny = y + s[1];
                if (nx < 0 || nx >= width) {
                    if (!wrap) continue;
                    // With wrap, x = −1 becomes width − 1, and x = width becomes (2·width) % width
                    // = 0.
                    nx = (width + nx) % width;
                }
                if (ny < 0 || ny >= height) continue;
                const std::uint64_t j = static_cast<std::uint64_t>(ny * width + nx);
                // The first id to reach a pixel keeps it, and painted pixels are never
                // overwritten.
                if (result[j] == 0) {
                    result[j] = result[i];
                    next.push_back(j);
                }
            }
        }
        // `rings` counts finished rings, so maxRings 1 stops right after the first. The loop also
        // stops when a ring paints nothing.
        if (next.empty() || (maxRings > 0 && rings >= maxRings)) break;
        frontier = next;
    }
    return result;
}

TEST(FillRasterGaps, AgreesWithThePlainBreadthFirstFill) {
    // A fixed seed makes any failing round reproducible.
    std::mt19937 rng(3);
    for (int round = 0; round < 300; ++round) {
        const std::int32_t width = static_cast<std::int32_t>(rng() % 30 + 1);
        const std::int32_t height = static_cast<std::int32_t>(rng() % 20 + 1);
        Ids pixels(static_cast<std::size_t>(width) * height, 0);
        // Between 1% and 40% of pixels are painted, with ids 1 to 6.
        const std::uint32_t density = rng() % 40 + 1;
        for (std::uint32_t& id : pixels) {
            if (rng() % 100 < density) id = rng() % 6 + 1;
        }
        for (bool wrap : {false, true}) {
            for (std::int32_t maxRings : {0, 1, 3, 8}) {
                ASSERT_EQ(fillRasterGaps(pixels, width, height, wrap, nullptr, maxRings),
                          referenceFill(pixels, width, height, wrap, maxRings))
                    << "round " << round << " wrap " << wrap << " rings " << maxRings;
            }
        }
    }
}

// --- hasEnoughSea -----------------------------------------------------------

Province province(std::int64_t id, bool sea) {
    Province p;
    p.id = id;
    p.is_sea = sea;
    return p;
}

// Unpainted zeros come first, then sea id 2, then land id 1.
Ids rasterOf(std::size_t unpainted, std::size_t sea, std::size_t land) {
    Ids pixels(unpainted, 0);
    pixels.insert(pixels.end(), sea, 2);
    pixels.insert(pixels.end(), land, 1);
    return pixels;
}

TEST(HasEnoughSea, SeaMustCoverATenthOfTheUnpaintedPixels) {
    const std::vector<Province> provinces = {province(1, false), province(2, true), province(3, true)};
    // The cases fit the rule sea pixels × 10 ≥ unpainted pixels, with sea pixels being those whose
    // id belongs to a province with is_sea. 10 against 100 passes and 9 fails. No unpainted pixels
    // passes even without sea, and 3 unpainted with no sea fails. Province id 2³² + 2 matches
    // raster id 2.
    const std::vector<std::tuple<std::string, Ids, std::vector<Province>, bool>> cases = {
        {"ten to a hundred", rasterOf(100, 10, 5), provinces, true},
        {"nine to a hundred", rasterOf(100, 9, 5), provinces, false},
        {"nothing unpainted, no sea at all", rasterOf(0, 0, 5), {province(1, false)}, true},
        {"empty raster", {}, provinces, true},
        {"all unpainted", rasterOf(3, 0, 0), provinces, false},
        {"a sea id not in the raster adds nothing", rasterOf(100, 0, 50), {province(1, false), province(3, true)},
         false},
        {"ids compared by their low 32 bits", rasterOf(100, 10, 0), {province((std::int64_t{1} << 32) + 2, true)},
         true},
    };
    for (const auto& [name, pixels, list, expected] : cases) {
        EXPECT_EQ(hasEnoughSea(pixels, list), expected) << name;
    }
}

// --- seaProvincesFromMask ---------------------------------------------------

TEST(SeaProvincesFromMask, ReadsBackTheLandSeaPicture) {
    const Ids pixels = {0, 1, 2, 2, 3, 0, 4, 4, 1};
    // Sea id 99 is absent from the raster, so reading the picture back finds only 2 and 4.
    const Image drawn = landSeaImageFromRaster(pixels, 3, 3, {2, 4, 99});
    EXPECT_EQ(seaProvincesFromMask(drawn, pixels), (std::set<std::uint32_t>{2, 4}));
}

TEST(SeaProvincesFromMask, DarkForAtLeastHalfThePixels) {
    // Red bytes per pixel; 128 is still dark.
    const Ids pixels = {5, 5, 6, 6, 6, 7, 7, 8};
    // Id 5 has red bytes 129 and 128: one of two pixels is dark, which is half, so 5 is sea. Id 6
    // is dark in one pixel of three, 7 in none, and 8 in its only pixel.
    const Bytes red = {129, 128, 200, 200, 0, 255, 255, 0};
    Image mask;
    mask.width = 8;
    mask.height = 1;
    // Only the first byte of each pixel varies; the other three are 255.
    for (std::uint8_t r : red) mask.pixels.insert(mask.pixels.end(), {r, 255, 255, 255});
    EXPECT_EQ(seaProvincesFromMask(mask, pixels), (std::set<std::uint32_t>{5, 8}));

    // Only the pixels both pictures hold count.
    Image shorter = mask;
    // Only four pixels remain, covering ids 5 and 6; of these only 5 is sea.
    shorter.width = 4;
    shorter.pixels.resize(16);
    EXPECT_EQ(seaProvincesFromMask(shorter, pixels), (std::set<std::uint32_t>{5}));
    // The single id 7 pairs with the first mask pixel, whose red byte is 129 and so not dark.
    EXPECT_TRUE(seaProvincesFromMask(mask, Ids{7}).empty());
    EXPECT_TRUE(seaProvincesFromMask(Image{}, pixels).empty());
}

}  // namespace
}  // namespace zelvarin
