/*
 * Checks that a province id is split into bytes, lowest first, to give both its GD5 key string and
 * its map colour. Only the low 24 bits count, so larger ids and -1 fold onto smaller keys.
 */
#include "gd5/gd5_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zelvarin {
namespace {

TEST(Gd5Layout, ProvinceKeyAndColourAreTheIdLowByteFirst) {
    struct Case {
        std::int64_t id;
        const char* key;
        const char* color;
    };
    // 258 is 0x000102, giving (2, 1, 0). 0x123456 splits into 86, 52 and 18. -1 has every bit set,
    // so its low three bytes are all 255.
    const Case cases[] = {
        {258, "(2, 1, 0)", "[2,1,0]"},
        {0, "(0, 0, 0)", "[0,0,0]"},
        {0xFFFFFF, "(255, 255, 255)", "[255,255,255]"},
        {0x123456, "(86, 52, 18)", "[86,52,18]"},
        // Only 24 bits travel: these share a key and a colour with 5.
        {(std::int64_t{1} << 24) + 5, "(5, 0, 0)", "[5,0,0]"},
        {(std::int64_t{1} << 40) + 5, "(5, 0, 0)", "[5,0,0]"},
        {-1, "(255, 255, 255)", "[255,255,255]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gd5ProvinceKey(c.id), c.key) << c.id;
        EXPECT_EQ(gd5MapColor(c.id).dump(), c.color) << c.id;
    }
}

}  // namespace
}  // namespace zelvarin
