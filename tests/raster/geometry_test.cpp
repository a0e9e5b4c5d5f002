/*
 * Tests for the raster geometry. provinceAdjacency links distinct non-zero ids that touch along a
 * side, and with wrap also across the east-west seam of the same row. coastalProvinces picks
 * non-sea provinces adjacent to sea. provinceCenters takes the rounded mean pixel of each id; when
 * that pixel belongs elsewhere it moves to the nearest pixel of the id, with the first in row
 * order winning ties. Hand-drawn cases fix these rules, and 200 random rasters made of runs are
 * compared with per-pixel references.
 */
#include "raster/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace zelvarin {
namespace {

using Ids = std::vector<std::uint32_t>;

// Width, height and the ids in row-major order.
struct Raster2 {
    std::int32_t width;
    std::int32_t height;
    Ids pixels;
};

// --- provinceAdjacency ------------------------------------------------------

TEST(ProvinceAdjacency, HandDrawnRasters) {
    struct Case {
        std::string name;
        Raster2 raster;
        bool wrap;
        AdjacencyMap expected;
    };
    // Diagonal contact and contact through 0 never count. Wrap joins the last and first columns of
    // the same row only. Ids are compared as unsigned 32-bit values.
    const std::vector<Case> cases = {
        {"all unpainted", {3, 2, {0, 0, 0, 0, 0, 0}}, true, {}},
        {"sizes without pixels", {3, 2, {}}, true, {}},
        {"one province everywhere", {4, 3, Ids(12, 7)}, true, {}},
        {"corner contact only", {2, 2, {1, 0, 0, 2}}, true, {}},
        {"across unpainted", {3, 1, {1, 0, 2}}, false, {}},
        {"east-west seam", {3, 1, {1, 0, 2}}, true, {{1, {2}}, {2, {1}}}},
        {"seam of one column", {1, 2, {1, 2}}, true, {{1, {2}}, {2, {1}}}},
        {"top and bottom never wrap", {1, 3, {1, 0, 2}}, true, {}},
        {"seam only on its own row", {3, 2, {1, 0, 0, 0, 0, 2}}, true, {}},
        {"four provinces",
         {4, 3, {1, 1, 2, 2,
                 1, 3, 3, 2,
                 4, 4, 3, 0}},
         false,
         {{1, {2, 3, 4}}, {2, {1, 3}}, {3, {1, 2, 4}}, {4, {1, 3}}}},
        {"four provinces wrapped",
         {4, 3, {1, 1, 2, 2,
                 1, 3, 3, 2,
                 4, 4, 3, 0}},
         true,
         {{1, {2, 3, 4}}, {2, {1, 3}}, {3, {1, 2, 4}}, {4, {1, 3}}}},
        {"wide ids",
         {2, 2, {0xFFFFFFFFu, 0x80000000u,
                 0xFFFFFFFFu, 1}},
         false,
         {{1, {0x80000000u, 0xFFFFFFFFu}}, {0x80000000u, {1, 0xFFFFFFFFu}}, {0xFFFFFFFFu, {1, 0x80000000u}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(provinceAdjacency(c.raster.pixels, c.raster.width, c.raster.height, c.wrap), c.expected) << c.name;
    }
}

// --- coastalProvinces -------------------------------------------------------

TEST(CoastalProvinces, LandTouchingSea) {
    // 1 and 2 land, 9 sea; 3 touches nothing; the seam joins 2 to 9.
    const Ids pixels = {9, 1, 0, 2,
                        0, 1, 0, 0,
                        0, 0, 3, 0};
    // With wrap, 2 at (3, 0) touches 9 at (0, 0). Without wrap, only 1 touches 9.
    const AdjacencyMap wrapped = provinceAdjacency(pixels, 4, 3, true);
    const AdjacencyMap flat = provinceAdjacency(pixels, 4, 3, false);
    // Calling 1 sea removes it from the result. Listing 3 as sea has no effect, because 3 has no
    // adjacency entry.
    const std::vector<std::tuple<std::string, AdjacencyMap, std::set<std::uint32_t>, std::set<std::uint32_t>>> cases = {
        {"no sea", wrapped, {}, {}},
        {"wrapped", wrapped, {9}, {1, 2}},
        {"without wrap", flat, {9}, {1}},
        {"sea is never coastal", wrapped, {9, 1}, {2}},
        {"no adjacency entry", wrapped, {9, 3}, {1, 2}},
    };
    for (const auto& [name, adjacency, sea, expected] : cases) {
        EXPECT_EQ(coastalProvinces(adjacency, sea), expected) << name;
    }
}

// --- provinceCenters --------------------------------------------------------

TEST(ProvinceCenters, HandDrawnRasters) {
    struct Case {
        std::string name;
        Raster2 raster;
        CenterMap expected;
    };
    // Twelve 5s have mean (1.5, 1), which rounds to (2, 1). The ring's mean (1, 1) holds id 2, so
    // the first ring pixel at distance 1, (1, 0), wins. The two pieces' mean (2, 0) is unpainted,
    // and (0, 0) and (4, 0) tie at distance 4, so (0, 0) wins.
    const std::vector<Case> cases = {
        {"all unpainted", {3, 2, {0, 0, 0, 0, 0, 0}}, {}},
        {"sizes without pixels", {3, 2, {}}, {}},
        {"one province everywhere rounds half up", {4, 3, Ids(12, 5)}, {{5, {2, 1}}}},
        {"two pixels", {2, 1, {4, 4}}, {{4, {1, 0}}}},
        {"ring around one pixel",
         {3, 3, {1, 1, 1,
                 1, 2, 1,
                 1, 1, 1}},
         {{1, {1, 0}}, {2, {1, 1}}}},
        {"two pieces, first in row order wins", {5, 1, {1, 0, 0, 0, 1}}, {{1, {0, 0}}}},
        {"crescent",
         {4, 4, {3, 3, 3, 0,
                 3, 0, 0, 0,
                 3, 0, 0, 0,
                 3, 3, 3, 0}},
         // mean (8/10, 15/10) rounds to (1, 2), which is unpainted; nearest are
         // (0, 2) at 1 and (1, 3) at 1: (0, 2) comes first.
         {{3, {0, 2}}}},
        {"nearest pixel inside a run",
         {5, 3, {0, 0, 0, 0, 0,
                 6, 0, 0, 0, 6,
                 6, 6, 6, 6, 6}},
         // mean (2, 1.43) rounds to (2, 1): unpainted; (2, 2) at distance 1.
         {{6, {2, 2}}}},
        {"ids in ascending order",
         {3, 1, {0xFFFFFFFFu, 2, 0x10000u}},
         {{2, {1, 0}}, {0x10000u, {2, 0}}, {0xFFFFFFFFu, {0, 0}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(provinceCenters(c.raster.pixels, c.raster.width, c.raster.height), c.expected) << c.name;
    }
}

// --- against a plain per-pixel reading on random rasters --------------------

AdjacencyMap referenceAdjacency(const Raster2& r, bool wrap) {
    AdjacencyMap m;
    // Reads the id at (x, y) from the row-major ids.
    const auto at = [&](int x, int y) { return r.pixels[static_cast<std::size_t>(y) * r.width + x]; };
    const auto add = [&](std::uint32_t p, std::uint32_t q) {
        // Pairs that involve 0 or the same id are skipped. Both directions are inserted so the map
        // stays symmetric.
        if (p == 0 || q == 0 || p == q) return;
        m[p].insert(q);
        m[q].insert(p);
    };
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            if (x + 1 < r.width) add(at(x, y), at(x + 1, y));
            if (y + 1 < r.height) add(at(x, y), at(x, y + 1));
        }
        // The width > 1 check skips the one-column case, where the seam pair would join a pixel to
        // itself.
        if (wrap && r.width > 1) add(at(r.width - 1, y), at(0, y));
    }
    return m;
}

CenterMap referenceCenters(const Raster2& r) {
    // Holds pixel count, sum of x and sum of y per id, kept in ascending id order.
    std::map<std::uint32_t, std::tuple<std::int64_t, double, double>> sums;
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            const std::uint32_t id = r.pixels[static_cast<std::size_t>(y) * r.width + x];
            if (id == 0) continue;
            auto& [n, sx, sy] = sums[id];
            ++n;
            sx += x;
            sy += y;
        }
    }
    CenterMap centers;
    std::map<std::uint32_t, double> best;
    for (const auto& [id, s] : sums) {
        const auto& [n, sx, sy] = s;
        // std::lround rounds halves away from zero, which for these non-negative means is half up.
        centers[id] = {static_cast<std::int32_t>(std::lround(sx / n)), static_cast<std::int32_t>(std::lround(sy / n))};
    }
    const CenterMap means = centers;
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            const std::uint32_t id = r.pixels[static_cast<std::size_t>(y) * r.width + x];
            if (id == 0) continue;
            const auto [cx, cy] = means.at(id);
            // A mean pixel that holds its own id is kept as it is.
            if (r.pixels[static_cast<std::size_t>(cy) * r.width + cx] == id) continue;
            const double d = double(x - cx) * (x - cx) + double(y - cy) * (y - cy);
            // Only a strictly smaller distance replaces the best, so the first pixel in row order
            // wins ties.
            if (best.count(id) == 0 || d < best[id]) {
                best[id] = d;
                centers[id] = {x, y};
            }
        }
    }
    return centers;
}

Raster2 randomRaster(std::uint32_t seed) {
    std::mt19937 rng(seed);
    Raster2 r{static_cast<std::int32_t>(rng() % 40 + 1), static_cast<std::int32_t>(rng() % 30 + 1), {}};
    // 0 takes two of ten slots, so about a fifth of the runs are unpainted. The wide ids test the
    // unsigned handling.
    const std::uint32_t palette[] = {0, 0, 1, 2, 3, 0xFFFFFFFFu, 0x80000000u, 77, 1u << 24, 5};
    // Runs of equal ids, some crossing row ends, so that run handling matters.
    while (r.pixels.size() < static_cast<std::size_t>(r.width) * r.height) {
        const std::uint32_t id = palette[rng() % 10];
        for (std::uint32_t k = rng() % 9 + 1; k > 0; --k) r.pixels.push_back(id);
    }
    // Trims the part of the last run that ran past the end.
    r.pixels.resize(static_cast<std::size_t>(r.width) * r.height);
    return r;
}

TEST(RasterGeometry, AgreesWithAPlainPerPixelReading) {
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        const Raster2 r = randomRaster(seed);
        for (bool wrap : {false, true}) {
            ASSERT_EQ(provinceAdjacency(r.pixels, r.width, r.height, wrap), referenceAdjacency(r, wrap))
                << "seed " << seed << " wrap " << wrap;
        }
        const CenterMap centers = provinceCenters(r.pixels, r.width, r.height);
        ASSERT_EQ(centers, referenceCenters(r)) << "seed " << seed;
        for (const auto& [id, c] : centers) {
            // Every centre must lie on a pixel of its own province.
            ASSERT_EQ(r.pixels[static_cast<std::size_t>(c.second) * r.width + c.first], id) << "seed " << seed;
        }
    }
}

}  // namespace
}  // namespace zelvarin
