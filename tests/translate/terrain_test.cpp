/*
 * Checks which terrain names count as sea and which default name a province gets from two flags.
 */
#include "translate/terrain.h"

#include <gtest/gtest.h>

namespace zelvarin {
namespace {

TEST(Terrain, SeaNamesAndDefaults) {
    // Sea names match exactly: "Ocean" and "lake" fail.
    for (const char* t : {"ocean", "coastal_sea", "inland_sea", "lakes"}) EXPECT_TRUE(isSeaTerrain(t)) << t;
    for (const char* t : {"Ocean", "", "plains", "lake"}) EXPECT_FALSE(isSeaTerrain(t)) << t;
    // The first flag chooses sea; the second then picks coastal_sea over ocean, and on land it
    // changes nothing.
    EXPECT_EQ(defaultTerrainName(true, true), "coastal_sea");
    EXPECT_EQ(defaultTerrainName(true, false), "ocean");
    EXPECT_EQ(defaultTerrainName(false, true), "plains");
    EXPECT_EQ(defaultTerrainName(false, false), "plains");
}

}  // namespace
}  // namespace zelvarin
