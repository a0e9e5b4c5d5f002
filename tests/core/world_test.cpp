/*
 * Tests World, the in-memory map model. It checks the defaults of a new World and its parts,
 * lookups by nation key and by province id, the independence of a copy, and when a Raster counts
 * as holding pixels.
 */
#include "core/world.h"

#include <gtest/gtest.h>

namespace zelvarin {
namespace {

TEST(World, NewWorldHasTheDefaults) {
    const World w;
    EXPECT_EQ(w.date.year, 1);
    EXPECT_EQ(w.date.month, 1);
    EXPECT_EQ(w.date.day, 1);
    EXPECT_EQ(w.date.turn, 0);
    EXPECT_TRUE(w.date.ad);
    EXPECT_EQ(w.raster.width, 0);
    EXPECT_TRUE(w.raster.pixels.empty());
    // sidecar and restore_model start as empty JSON objects, not as JSON null.
    EXPECT_TRUE(w.sidecar.is_object() && w.sidecar.empty());
    EXPECT_TRUE(w.restore_model.is_object() && w.restore_model.empty());
    EXPECT_EQ(w.origin, kFormatUnknown);
    EXPECT_TRUE(Nation{}.playable);
    EXPECT_TRUE(Province{}.extra.is_object());
    EXPECT_TRUE(Nation{}.extra.is_object());
    EXPECT_TRUE(Action{}.params.is_object());
}

TEST(World, FindNationNeverMatchesTheEmptyKey) {
    World w;
    w.nations.push_back(Nation{});
    // Even with a nation whose key was left at its default, an empty key finds nothing.
    EXPECT_EQ(findNation(w, ""), nullptr);
}

TEST(World, LookupsReturnTheFirstOfEqualKeys) {
    World w;
    Nation a;
    a.key = "AAA";
    a.name = "first";
    Nation b = a;
    b.name = "second";
    w.nations = {a, b};
    Province p;
    p.id = 7;
    p.name = "first";
    Province q = p;
    q.name = "second";
    w.provinces = {p, q};
    ASSERT_NE(findNation(w, "AAA"), nullptr);
    EXPECT_EQ(findNation(w, "AAA")->name, "first");
    // Lookups return the first of equal keys and compare keys with case.
    EXPECT_EQ(findNation(w, "aaa"), nullptr);
    ASSERT_NE(findProvince(w, 7), nullptr);
    EXPECT_EQ(findProvince(w, 7)->name, "first");
    EXPECT_EQ(findProvince(w, 8), nullptr);

    // findProvince returns a pointer into w.provinces, so a write through it changes the world.
    findProvince(w, 7)->name = "changed";
    EXPECT_EQ(w.provinces[0].name, "changed");
    const World& cw = w;
    // The const overload points at the same element.
    EXPECT_EQ(findNation(cw, "AAA"), &w.nations[0]);
}

TEST(World, ACopyIsIndependent) {
    World w;
    w.provinces.push_back(Province{});
    w.sidecar["od"] = Json::object();
    w.sidecar_blobs["od/x"] = Bytes{1, 2};
    // The copy shares nothing: changing its provinces, its JSON or its blob vectors leaves w
    // unchanged.
    World copy = w;
    copy.provinces[0].name = "changed";
    copy.sidecar["od"]["k"] = 1;
    copy.sidecar_blobs["od/x"].push_back(3);
    EXPECT_EQ(w.provinces[0].name, "");
    EXPECT_TRUE(w.sidecar["od"].empty());
    EXPECT_EQ(w.sidecar_blobs["od/x"].size(), 2u);
}

TEST(World, RasterHasPixelsOnlyWithWidthTimesHeight) {
    Raster r;
    EXPECT_FALSE(rasterHasPixels(r));
    r.width = 2;
    r.height = 3;
    EXPECT_FALSE(rasterHasPixels(r));
    r.pixels.assign(6, 1);
    EXPECT_TRUE(rasterHasPixels(r));
    r.pixels.push_back(1);
    // The pixel count must equal width times height exactly, so one extra pixel makes it false.
    EXPECT_FALSE(rasterHasPixels(r));
    // The product must not overflow 32 bits into a small count.
    Raster big;
    big.width = 65536;
    big.height = 65536;
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and would equal the empty pixel count.
    EXPECT_FALSE(rasterHasPixels(big));
    // Two negative sides multiply to a positive count: still no raster.
    EXPECT_FALSE(rasterHasPixels(std::vector<std::uint32_t>(6, 1), -2, -3));
    // A zero side with no pixels gives a product of 0 and matches, yet it still counts as no
    // raster.
    EXPECT_FALSE(rasterHasPixels(std::vector<std::uint32_t>{}, 0, 5));
    EXPECT_TRUE(rasterHasPixels(std::vector<std::uint32_t>(6, 1), 3, 2));
}

}  // namespace
}  // namespace zelvarin
