/*
 * Tests NameTally, which counts repeated names in the order they were first added. It renders them
 * as one comma-separated line, each name with an optional count noun and note, and cuts long lists
 * short.
 */
#include "core/name_tally.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvarin {
namespace {

constexpr CountNoun kProvinces{"province", "provinces"};

TEST(NameTally, DescribesAFewNamesInTheOrderMetWithTheirCounts) {
    NameTally tally;
    EXPECT_TRUE(tally.empty());
    EXPECT_EQ(tally.describe(), "");
    // The noun is singular for a count of 1 and plural otherwise. A null noun shows only the note.
    // The note from a name's first add is the one kept.
    for (int i = 0; i < 3; ++i) tally.add("\"tags\"", &kProvinces);
    tally.add("\"x\"", &kProvinces);
    tally.add("\"ZZZ\"", nullptr, "no nation of this map");
    tally.add("\"coal\"", &kProvinces, "a resource");
    tally.add("\"coal\"", &kProvinces, "a note of a later add is not taken");
    EXPECT_EQ(tally.size(), 4u);
    EXPECT_EQ(tally.count("\"tags\""), 3u);
    EXPECT_EQ(tally.count("\"none\""), 0u);
    EXPECT_EQ(tally.describe(),
              "\"tags\" (in 3 provinces), \"x\" (in 1 province), \"ZZZ\" (no nation of this map), "
              "\"coal\" (in 2 provinces, a resource)");
}

TEST(NameTally, CountsTheNamesBeyondTheFewItShows) {
    NameTally tally;
    // With nine distinct names and a repeat of m0, only the first five are shown and the other 4
    // are counted as "4 more". The repeat adds no entry.
    for (int i = 0; i < 9; ++i) tally.add(quotedName("m" + std::to_string(i)));
    tally.add(quotedName("m0"));
    EXPECT_EQ(tally.describe(), "\"m0\", \"m1\", \"m2\", \"m3\", \"m4\" and 4 more");
}

// One name met in every province of a large map is one entry, counted.
TEST(NameTally, ManyAddsOfOneNameStayOneEntry) {
    NameTally tally;
    for (int i = 0; i < 200000; ++i) tally.add("\"tags\"", &kProvinces);
    EXPECT_EQ(tally.size(), 1u);
    EXPECT_EQ(tally.describe(), "\"tags\" (in 200000 provinces)");
}

}  // namespace
}  // namespace zelvarin
