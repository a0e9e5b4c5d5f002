/*
 * Checks the two conversions between a table of technology levels and a list of research node
 * names, both scaled by each technology's max_lvl in a tech tree. odResearchFromGd5 turns a
 * level's share of its maximum into that many nodes of a row such as ind or navy, and returns them
 * in string order. gd5ResearchFromOd turns the highest node held in a row back into a level. The
 * remaining tests pin the two lookups both directions share, the error raised when a needed
 * max_lvl is not a number, and how infinite, NaN and huge values are held in range.
 */
#include "translate/research.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelvarin {
namespace {

using Nodes = std::vector<std::string>;

// Parses a JSON literal; almost every case builds its tree or level table this way.
Json tree(const char* json) { return Json::parse(json); }

TEST(OdResearchFromGd5, Examples) {
    // Tree shared by most cases: factory and destroyer have maxima of 10 and 20, artillery and
    // submarine a maximum of 1.
    const Json full = tree(R"({"factory":{"max_lvl":10},"artillery":{"max_lvl":1},"destroyer":{"max_lvl":20},
                               "submarine":{"max_lvl":1},"general_recruitment":{"max_lvl":6}})");
    struct Case {
        const char* research;
        Json techTree;
        Nodes nodes;
    };
    // Worked shares: factory 5 of 10 fills 5 of the ten ind nodes; factory 1 of 3 is 3.33 nodes
    // and gives 4, so a part node counts as a whole; factory 11 of 10 stops at all ten.
    // General_recruitment 3 of 6 gives conscript1 to conscript3. Levels below zero, levels that
    // are not numbers, and entries without a positive numeric max_lvl give nothing. Militia at 1
    // or more gives basic_training alone, whatever infantry_type holds. Nodes come sorted as
    // strings, so ind10 sits between ind1 and ind2.
    const Case cases[] = {
        {"[]", full, {}},
        {"{}", full, {}},
        {R"({"militia":2})", nullptr, {"basic_training"}},
        {R"({"infantry_type":0,"militia":1})", nullptr, {"basic_training"}},
        {R"({"infantry_type":0.5,"militia":3})", nullptr, {"basic_training"}},
        {R"({"militia":-1,"infantry_type":"1"})", nullptr, {}},
        {R"({"factory":5})", full, {"ind1", "ind2", "ind3", "ind4", "ind5"}},
        {R"({"factory":10})", full, {"ind1", "ind10", "ind2", "ind3", "ind4", "ind5", "ind6", "ind7", "ind8", "ind9"}},
        {R"({"factory":11})", full, {"ind1", "ind10", "ind2", "ind3", "ind4", "ind5", "ind6", "ind7", "ind8", "ind9"}},
        {R"({"factory":1})", tree(R"({"factory":{"max_lvl":3}})"), {"ind1", "ind2", "ind3", "ind4"}},
        {R"({"factory":-4})", full, {}},
        {R"({"factory":true})", full, {}},
        {R"({"artillery":1})", full, {"arty1"}},
        {R"({"artillery":0})", full, {}},
        {R"({"artillery":1})", tree(R"({"artillery":{"max_lvl":0}})"), {}},
        {R"({"artillery":1})", tree(R"({"artillery":{}})"), {}},
        {R"({"artillery":1})", tree(R"({"artillery":3})"), {}},
        // The larger share of a row wins; a researched-or-not technology
        // gives at least the first node.
        {R"({"destroyer":2,"submarine":1})", full, {"navy1"}},
        {R"({"destroyer":11,"submarine":1})", full, {"navy1", "navy2", "navy3", "navy4", "navy5", "navy6"}},
        {R"({"general_recruitment":3,"militia":1,"factory":1})", full,
         {"basic_training", "conscript1", "conscript2", "conscript3", "ind1"}},
    };
    for (const Case& c : cases) {
        // The level text labels a failure, since many cases share the same tree.
        SCOPED_TRACE(c.research);
        EXPECT_EQ(odResearchFromGd5(Json::parse(c.research), c.techTree), c.nodes);
    }
}

TEST(Gd5ResearchFromOd, Examples) {
    struct Case {
        Nodes nodes;
        const char* techTree;
        const char* levels;
    };
    // Only the highest node of a row counts: navy3 and navy7 give destroyer 7/10 of 20 = 14, and
    // the submarine gets nothing. Ind7 of max 90 gives 62, not 63, because seven tenths of 90 in
    // doubles lands just below 63 and the result is truncated; ind5 of 9999 gives 4999 the same
    // way, and ind nodes also set basic_factory. Names match exactly: IND5, a bare ind and
    // basic_training set nothing, and a tree that is not an object yields an empty table.
    const Case cases[] = {
        {{"navy3", "navy7"}, R"({"destroyer":{"max_lvl":20},"submarine":{"max_lvl":1}})", R"({"destroyer":14})"},
        {{"ind7"}, R"({"factory":{"max_lvl":90}})", R"({"factory":62})"},
        {{"arty2"}, R"({"artillery":{"max_lvl":9}})", R"({"artillery":6})"},
        {{"ind5"}, R"({"basic_factory":{"max_lvl":9999}})", R"({"basic_factory":4999})"},
        {{}, R"({"factory":{"max_lvl":10}})", "{}"},
        {{"ind5"}, "[]", "{}"},
        {{"basic_training", "IND5", "ind"}, R"({"factory":{"max_lvl":10}})", "{}"},
        {{"conscript6", "ind10", "arty1", "navy10"},
         R"({"basic_recruitment":{"max_lvl":12},"general_recruitment":{"max_lvl":4},"artillery":{"max_lvl":3},
             "factory":{"max_lvl":10.5},"dreadnought":{"max_lvl":2},"resource_refining":{"max_lvl":1}})",
         R"({"factory":10,"dreadnought":2,"artillery":1,"general_recruitment":4,"basic_recruitment":12})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.techTree);
        // Comparing dumps instead of Json values makes 14 and 14.0 differ, so the expected text
        // also pins that levels are written as integers; in the last case max_lvl 10.5 is written
        // as 10, and resource_refining stays unset.
        EXPECT_EQ(gd5ResearchFromOd(c.nodes, Json::parse(c.techTree)).dump(), Json::parse(c.levels).dump());
    }
}

TEST(Research, MaxLevelThatIsNoNumberRaises) {
    // Each entry is a max_lvl that is a string, a boolean or null; each must raise once a held
    // node needs that technology.
    for (const char* entry : {R"({"max_lvl":"10"})", R"({"max_lvl":true})", R"({"max_lvl":null})"}) {
        SCOPED_TRACE(entry);
        const Json techTree = Json::object({{"factory", Json::parse(entry)}});
        try {
            gd5ResearchFromOd({"ind1"}, techTree);
            ADD_FAILURE() << "no error";
        } catch (const Json::type_error& error) {
            // 302 is the library's id for reading a value as the wrong type, here max_lvl read as
            // a number.
            EXPECT_EQ(error.id, 302);
            EXPECT_NE(std::string(error.what()).find("type must be number, but is "), std::string::npos);
        }
        // The other direction raises too when the level table names the technology.
        EXPECT_THROW(odResearchFromGd5(tree(R"({"factory":1})"), techTree), Json::type_error);
    }
    // Nothing asks for the technology, so nothing raises.
    EXPECT_EQ(gd5ResearchFromOd({"arty1"}, tree(R"({"factory":{"max_lvl":"10"}})")), Json::object());
}

TEST(Research, Lookups) {
    // A fractional max_lvl comes back unrounded; a missing max_lvl, an entry that is not an object
    // and a tree that is not an object each give 0.
    EXPECT_EQ(techMaxLevel(tree(R"({"a":{"max_lvl":7.5}})"), "a"), 7.5);
    EXPECT_EQ(techMaxLevel(tree(R"({"a":{}})"), "a"), 0);
    EXPECT_EQ(techMaxLevel(tree(R"({"a":[1]})"), "a"), 0);
    EXPECT_EQ(techMaxLevel(tree("[]"), "a"), 0);
    // Negative and fractional levels are returned as they are; booleans, strings and a table that
    // is not an object read as 0.
    EXPECT_EQ(researchLevel(tree(R"({"a":3,"b":-2,"c":1.5,"d":true,"e":"4"})"), "a"), 3);
    EXPECT_EQ(researchLevel(tree(R"({"a":3,"b":-2,"c":1.5,"d":true,"e":"4"})"), "b"), -2);
    EXPECT_EQ(researchLevel(tree(R"({"a":3,"b":-2,"c":1.5,"d":true,"e":"4"})"), "c"), 1.5);
    EXPECT_EQ(researchLevel(tree(R"({"a":3,"b":-2,"c":1.5,"d":true,"e":"4"})"), "d"), 0);
    EXPECT_EQ(researchLevel(tree(R"({"a":3,"b":-2,"c":1.5,"d":true,"e":"4"})"), "e"), 0);
    EXPECT_EQ(researchLevel(tree("[3]"), "a"), 0);
}

// Levels from a map may be huge or not numbers at all; the conversions
// still give sound integers and node counts.
TEST(Research, OutOfRangeLevelsAreClamped) {
    // JSON text cannot spell infinity or NaN, so the cases that use them build the Json by hand.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();

    // A level past the int64 range is written as the largest int64, whether the maximum is huge or
    // infinite.
    EXPECT_EQ(gd5ResearchFromOd({"ind10"}, tree(R"({"factory":{"max_lvl":1e300}})"))["factory"], most);
    EXPECT_EQ(gd5ResearchFromOd({"ind10"}, Json::object({{"factory", {{"max_lvl", inf}}}}))["factory"], most);
    // A NaN maximum writes no entry at all.
    EXPECT_EQ(gd5ResearchFromOd({"ind10"}, Json::object({{"factory", {{"max_lvl", nan}}}})), Json::object());

    const Nodes allIndustry = {"ind1", "ind10", "ind2", "ind3", "ind4", "ind5", "ind6", "ind7", "ind8", "ind9"};
    const Json huge = Json::object({{"factory", {{"max_lvl", inf}}}});
    // An infinite level fills the whole ind row, under a finite maximum and under an infinite one
    // alike.
    EXPECT_EQ(odResearchFromGd5(Json::object({{"factory", inf}}), tree(R"({"factory":{"max_lvl":10}})")), allIndustry);
    EXPECT_EQ(odResearchFromGd5(Json::object({{"factory", inf}}), huge), allIndustry);
    // A finite level of an infinite maximum is no share of it.
    EXPECT_EQ(odResearchFromGd5(Json::object({{"factory", 5}}), huge), Nodes{});
    // A NaN level gives no node, and militia at NaN does not count as researched either.
    EXPECT_EQ(odResearchFromGd5(Json::object({{"factory", nan}}), tree(R"({"factory":{"max_lvl":10}})")), Nodes{});
    EXPECT_EQ(odResearchFromGd5(Json::object({{"artillery", nan}, {"militia", nan}}),
                                tree(R"({"artillery":{"max_lvl":1}})")),
              Nodes{});
    EXPECT_EQ(odResearchFromGd5(Json::object({{"artillery", 1}}), Json::object({{"artillery", {{"max_lvl", nan}}}})),
              Nodes{});
}

// Values past the 64-bit range are divided as they are; only a result that
// becomes an integer is held inside that range.
TEST(Research, HugeLevelsAreDividedUnclamped) {
    const Json tenPowerTwenty = tree(R"({"factory":{"max_lvl":1e20}})");
    // 1e19 of 1e20 is a tenth, one node; 5e19 is half, five nodes.
    EXPECT_EQ(odResearchFromGd5(tree(R"({"factory":1e19})"), tenPowerTwenty), Nodes{"ind1"});
    EXPECT_EQ(odResearchFromGd5(tree(R"({"factory":5e19})"), tenPowerTwenty),
              (Nodes{"ind1", "ind2", "ind3", "ind4", "ind5"}));
    // Twice the maximum still stops at the ten ind nodes.
    EXPECT_EQ(odResearchFromGd5(tree(R"({"factory":2e20})"), tenPowerTwenty).size(), 10u);
    // 1e20 x 0.3 is past 2^63: the level written is the largest integer.
    EXPECT_EQ(gd5ResearchFromOd({"ind3"}, tenPowerTwenty)["factory"], std::numeric_limits<std::int64_t>::max());
    // Inside the range the product is written exactly: three tenths of 1e18 is 3e17.
    EXPECT_EQ(gd5ResearchFromOd({"ind3"}, tree(R"({"factory":{"max_lvl":1e18}})"))["factory"],
              static_cast<std::int64_t>(3e17));
}

}  // namespace
}  // namespace zelvarin
