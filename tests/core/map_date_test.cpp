/*
 * Tests the conversion between a MapDate and text made of a month name, a year and an era.
 * parseMonthYear writes year, month and ad and sets day to 1, but only on success. On failure it
 * leaves the date as it was, and it never changes turn. formatMonthYear writes the month name, the
 * signed year, and AD or BC. monthYearHolds and monthYearReadBack predict what parsing the
 * formatted text gives back, and sameMonthYear compares that result with the original.
 */
#include "core/map_date.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvarin {
namespace {

TEST(ParseMonthYear, Cases) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t year;
        std::int32_t month;
        bool ad;
    };
    // Month names must match case exactly, so "march" is refused, while the era word is matched
    // without regard to case. Only a bare BC sets ad to false: "B.C." is ignored, and so are
    // trailing text and the "x" after digits. Years beyond 32 bits clamp to the int32 limits. Year
    // 0 and a doubled space are refused.
    const Case cases[] = {
        {"March 1936", true, 1936, 3, true},
        {" March 1936 bc ", true, 1936, 3, false},
        {"March 1936 BC", true, 1936, 3, false},
        {"March 1936 AD extra", true, 1936, 3, true},
        {"March 1936 B.C.", true, 1936, 3, true},
        {"December 1 AD", true, 1, 12, true},
        {"January +12", true, 12, 1, true},
        {"March -44", true, -44, 3, true},
        {"March 1936x", true, 1936, 3, true},
        {"March 99999999999", true, 2147483647, 3, true},
        {"March -99999999999", true, -2147483647 - 1, 3, true},
        {"march 1936", false, 0, 0, false},
        {"March", false, 0, 0, false},
        {"March 0", false, 0, 0, false},
        {"March x1936", false, 0, 0, false},
        {"March  1936", false, 0, 0, false},  // two spaces: an empty year piece
        {"", false, 0, 0, false},
        {"Smarch 1936", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Seeding every field with a known value shows which fields a parse writes: after a
        // refusal all of them must still hold these values.
        MapDate date;
        date.year = 7;
        date.month = 8;
        date.day = 9;
        date.turn = 55;
        date.ad = false;
        EXPECT_EQ(parseMonthYear(c.text, date), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(date.year, c.year) << c.text;
            EXPECT_EQ(date.month, c.month) << c.text;
            EXPECT_EQ(date.day, 1) << c.text;
            EXPECT_EQ(date.ad, c.ad) << c.text;
        } else {
            EXPECT_EQ(date.year, 7) << c.text;
            EXPECT_EQ(date.month, 8) << c.text;
            EXPECT_EQ(date.day, 9) << c.text;
            // ad was seeded false, so a refused parse must leave it false.
            EXPECT_FALSE(date.ad) << c.text;
        }
        EXPECT_EQ(date.turn, 55) << c.text;  // never touched
    }
}

TEST(FormatMonthYear, Cases) {
    struct Case {
        std::int32_t year;
        std::int32_t month;
        bool ad;
        const char* text;
    };
    // A month outside 1-12, as in 13 or 0, is written as January. The day and turn set below never
    // appear in the text.
    const Case cases[] = {
        {1936, 3, true, "March 1936 AD"},
        {1936, 13, true, "January 1936 AD"},
        {1936, 0, true, "January 1936 AD"},
        {-44, 3, false, "March -44 BC"},
        {1, 12, true, "December 1 AD"},
    };
    for (const Case& c : cases) {
        MapDate date;
        date.year = c.year;
        date.month = c.month;
        date.ad = c.ad;
        date.day = 17;
        date.turn = 3;
        EXPECT_EQ(formatMonthYear(date), c.text);
    }
}

TEST(MonthYear, EveryMonthSurvivesFormatAndParse) {
    for (std::int32_t month = 1; month <= 12; ++month) {
        MapDate date;
        date.year = 1900 + month;
        date.month = month;
        // The era alternates, so even months go round as AD and odd months as BC, with years 1901
        // to 1912.
        date.ad = month % 2 == 0;
        MapDate back;
        ASSERT_TRUE(parseMonthYear(formatMonthYear(date), back)) << month;
        EXPECT_EQ(back.month, month);
        EXPECT_EQ(back.year, date.year);
        EXPECT_EQ(back.ad, date.ad);
    }
}

// What an Open Doctrines read gives for the written text, and whether that
// is the date itself: year 0 is refused (a new World's date comes back), a
// month outside 1-12 is written as January.
TEST(MonthYear, ReadBackAndHolds) {
    struct Case {
        std::int32_t year;
        std::int32_t month;
        bool ad;
        bool holds;
        std::int32_t backYear;
        std::int32_t backMonth;
        bool backAd;
    };
    // Year 0 never holds, and it reads back as 1 January AD whatever its era. A bad month reads
    // back as January, keeping the year and the era. The int32 maximum year holds.
    const Case cases[] = {
        {1936, 3, true, true, 1936, 3, true},
        {-44, 3, false, true, -44, 3, false},
        {2147483647, 12, true, true, 2147483647, 12, true},
        {0, 3, true, false, 1, 1, true},
        {0, 3, false, false, 1, 1, true},
        {1936, 13, true, false, 1936, 1, true},
        {1936, 0, false, false, 1936, 1, false},
        {1936, -2147483647 - 1, true, false, 1936, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "/" + std::to_string(c.month));
        MapDate date;
        date.year = c.year;
        date.month = c.month;
        date.ad = c.ad;
        date.day = 17;
        date.turn = 3;
        EXPECT_EQ(monthYearHolds(date), c.holds);
        const MapDate back = monthYearReadBack(date);
        EXPECT_EQ(back.year, c.backYear);
        EXPECT_EQ(back.month, c.backMonth);
        EXPECT_EQ(back.ad, c.backAd);
        EXPECT_EQ(back.day, 1);
        EXPECT_EQ(back.turn, 0);
        // The read-back has day 1 and turn 0 against 17 and 3 here, so sameMonthYear must ignore
        // both fields to agree with monthYearHolds in every case.
        EXPECT_EQ(sameMonthYear(back, date), c.holds);
    }
}

}  // namespace
}  // namespace zelvarin
