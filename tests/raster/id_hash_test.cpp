/*
 * Checks IdHashMap against std::map and KeyHashSet against std::set, fed the same keys, so any
 * insert result, lookup or size the reference disagrees with fails. The map test mixes edge ids
 * with clustered ids over enough inserts to make the table grow. The set test also checks that
 * keys() keeps first-insertion order.
 */
#include "raster/id_hash.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace zelvarin {
namespace {

TEST(IdHashMap, AgreesWithAnOrderedMapThroughGrowth) {
    std::mt19937 rng(7);
    IdHashMap table;
    std::map<std::uint32_t, std::uint32_t> reference;
    // Extreme and single-bit ids go in first; the loop below may draw them again, and those draws
    // must then count as repeats.
    const std::uint32_t edge[] = {0, 1, 0xFFFFFFFFu, 0x80000000u, 1u << 24};
    for (std::uint32_t id : edge) {
        EXPECT_TRUE(table.insert(id, id ^ 5).second);
        reference.emplace(id, id ^ 5);
    }
    for (int i = 0; i < 20000; ++i) {
        // Few high bits vary, so many ids share hash neighbourhoods.
        const std::uint32_t id = (i % 3 == 0) ? rng() : (rng() % 4096) << 20;
        // Like emplace, insert keeps the stored value on a repeated id, so *value must equal the
        // first value the map kept.
        const auto [value, inserted] = table.insert(id, static_cast<std::uint32_t>(i));
        const auto [it, refInserted] = reference.emplace(id, static_cast<std::uint32_t>(i));
        EXPECT_EQ(inserted, refInserted);
        EXPECT_EQ(*value, it->second);
    }
    EXPECT_EQ(table.size(), reference.size());
    for (const auto& [id, value] : reference) {
        const std::uint32_t* found = table.find(id);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, value);
    }
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t id = rng();
        EXPECT_EQ(table.find(id) != nullptr, reference.count(id) != 0);
    }
    IdHashMap empty;
    EXPECT_EQ(empty.find(0), nullptr);
    EXPECT_EQ(empty.find(12), nullptr);
}

TEST(KeyHashSet, KeepsEachKeyOnceInFirstInsertionOrder) {
    KeyHashSet set;
    std::vector<std::uint64_t> order;
    std::set<std::uint64_t> seen;
    std::mt19937_64 rng(11);
    for (int i = 0; i < 5000; ++i) {
        // High word 1 to 700 and low word 1 to 3 give at most 2100 keys over 5000 draws, so most
        // inserts are repeats that must return false.
        const std::uint64_t key = (rng() % 700 + 1) << 32 | (rng() % 3 + 1);
        const bool fresh = seen.insert(key).second;
        EXPECT_EQ(set.insert(key), fresh);
        if (fresh) order.push_back(key);
    }
    EXPECT_EQ(set.keys(), order);
}

}  // namespace
}  // namespace zelvarin
