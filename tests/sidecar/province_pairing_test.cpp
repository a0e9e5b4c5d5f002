/*
 * Checks pairProvincesById against a table. Each row gives the ids read, the ids carried and, for
 * each read position, the index into carried that it pairs with, or kNone. The rows pin down the
 * rules. Equal ids pair in order. When an id is carried more often than it is read, the read ones
 * take the last carried ones. Surplus read ones get nothing.
 */
#include "sidecar/province_pairing.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvarin {
namespace {

// Short alias so that the table rows stay on one line.
constexpr std::size_t kNone = kNoCarriedProvince;

struct PairingCase {
    const char* name;
    std::vector<std::int64_t> read;
    std::vector<std::int64_t> carried;
    // One entry per read id, holding an index into carried. For example, read {5, 2} with carried
    // {2, 5, 2} gives 1 for the 5 and 2 for the 2, the later of the two carried 2s.
    std::vector<std::size_t> pairs;
};

TEST(PairProvincesById, PairsTheProvincesOfOneIdInOrder) {
    const std::vector<PairingCase> cases = {
        {"ids each once, in another order", {3, 1, 2}, {1, 2, 3}, {2, 0, 1}},
        {"an id the model lacks pairs with nothing", {1, 9}, {1}, {0, kNone}},
        {"two of one id in both: first with first, second with second", {2, 1, 2}, {2, 2, 1}, {0, 2, 1}},
        {"one read of an id carried twice pairs with the last, the one written", {5, 2}, {2, 5, 2}, {1, 2}},
        {"two read of an id carried three times pair with the last two", {4, 4}, {4, 4, 4}, {1, 2}},
        {"more read than carried: the first ones pair", {7, 7, 7}, {7, 7}, {0, 1, kNone}},
        {"nothing carried", {1, 2}, {}, {kNone, kNone}},
        {"nothing read", {}, {1, 1}, {}},
    };
    for (const PairingCase& row : cases) {
        // All rows run inside one test, so the trace names the failing row.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pairProvincesById(row.read, row.carried), row.pairs);
    }
}

}  // namespace
}  // namespace zelvarin
