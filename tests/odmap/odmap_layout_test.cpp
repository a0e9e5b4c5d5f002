/*
 * Checks the odmap layout helpers: which member names count as known, which country fields map to
 * nation fields, how ids become province keys, where a flag is written, and the default industry
 * object.
 */
#include "odmap/odmap_layout.h"

#include <gtest/gtest.h>

#include "core/json_parse.h"

namespace zelvarin {
namespace {

using namespace odmap;

TEST(OdmapLayout, KnownMembersLeaveStartingPoliciesAndScriptsToBeKept) {
    EXPECT_EQ(kKnownMembers.size(), 17u);
    for (const char* name : {"metadata.json", "provinces.png", "land_sea.png", "political.png", "research.json",
                             "minorities.json", "ships.json"}) {
        EXPECT_TRUE(isKnownMember(name)) << name;
    }
    // Names must match exactly, so capitals, a trailing slash or an empty name do not count as
    // known.
    for (const char* name : {"starting_policies.json", "scripts/a.txt", "Provinces.json", "provinces.json/", ""}) {
        EXPECT_FALSE(isKnownMember(name)) << name;
    }
}

TEST(OdmapLayout, CountryMembersAreTheFiveMappedToNationFields) {
    for (const char* name : {"iso_a3", "name", "color", "treasury", "flag_actual"}) EXPECT_TRUE(isCountryMember(name));
    for (const char* name : {"id", "flag_censored", "country_compass"}) EXPECT_FALSE(isCountryMember(name));
}

TEST(OdmapLayout, ProvinceKeysAreDecimalIds) {
    EXPECT_EQ(provinceKey(0), "0");
    // Keys are plain decimal, including negative ids and ids above 2^24.
    EXPECT_EQ(provinceKey(-5), "-5");
    EXPECT_EQ(provinceKey(16777217), "16777217");
}

TEST(OdmapLayout, FlagPathFallsBackToKeyOnlyWithBytes) {
    Nation nation;
    nation.key = "AAA";
    // A path derived from the key appears only once the nation has flag bytes; an explicit flag
    // name wins over it.
    EXPECT_EQ(nationFlagPath(nation), "");
    nation.flag_bytes = {1};
    EXPECT_EQ(nationFlagPath(nation), "flags/AAA.png");
    nation.flag = "art/a.png";
    EXPECT_EQ(nationFlagPath(nation), "art/a.png");
}

TEST(OdmapLayout, DefaultIndustryObjectHasSevenMembersInOrder) {
    // The members come out in the order they were inserted rather than sorted by name.
    EXPECT_EQ(defaultIndustryObject(4).dump(),
              R"({"level":4,"income":0.0,"specialization":"","resourceIncome":0.0,"popIncome":0.0,)"
              R"("popModifier":1.0,"fortification":0})");
}

}  // namespace
}  // namespace zelvarin
