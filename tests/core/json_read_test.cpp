/*
 * Tests the readers that take a member by key with a default, and the as- converters of a single
 * value. Numbers clamp to the target integer range, floats truncate toward zero, NaN becomes 0,
 * and booleans read as 1 or 0 for int32. A missing member yields the default only when the
 * container is an object. Every wrong kind must throw the exact message that the library's value()
 * or get() gives at the same type.
 */
#include "core/json_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace zelvarin {
namespace {

// The values sit inside, at and past the int32 and int64 limits, with one of each other kind, so
// each reader meets both its clamping edges and its wrong kinds.
const Json kObject = Json::parse(R"({
  "int": -7, "big": 1099511627776, "neg_big": -1099511627776,
  "huge_unsigned": 18446744073709551615, "float": 3.9, "neg_float": -3.9,
  "float_big": 1e20, "float_small": -1e20, "two_31": 2147483648.0,
  "two_63": 9223372036854775808.0, "yes": true, "no": false,
  "text": "hi", "null": null, "array": [1], "object": {}
})");

// Returns what read throws, or "<no error>".
std::string failure(const std::function<void()>& read) {
    try {
        read();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(JsonRead, Int32ConversionsClamp) {
    struct Case {
        const char* key;
        std::int32_t expected;
    };
    // 3.9 and -3.9 both move toward zero; big, huge_unsigned and float_big clamp to the maximum,
    // while neg_big and float_small clamp to the minimum.
    const Case cases[] = {
        {"int", -7},
        {"big", std::numeric_limits<std::int32_t>::max()},
        {"neg_big", std::numeric_limits<std::int32_t>::min()},
        {"huge_unsigned", std::numeric_limits<std::int32_t>::max()},
        {"float", 3},
        {"neg_float", -3},
        {"float_big", std::numeric_limits<std::int32_t>::max()},
        {"float_small", std::numeric_limits<std::int32_t>::min()},
        {"two_31", std::numeric_limits<std::int32_t>::max()},  // the first float past the range
        {"yes", 1},
        {"no", 0},
        {"absent", 42},
    };
    // 42 comes back only for "absent"; every present key yields its converted value.
    for (const Case& c : cases) EXPECT_EQ(readInt32(kObject, c.key, 42), c.expected) << c.key;
}

TEST(JsonRead, Int64ConversionsClamp) {
    struct Case {
        const char* key;
        std::int64_t expected;
    };
    // Here two_31 fits and reads exactly, while two_63, one past the int64 maximum, clamps like
    // huge_unsigned.
    const Case cases[] = {
        {"int", -7},
        {"big", 1099511627776},
        {"huge_unsigned", std::numeric_limits<std::int64_t>::max()},
        {"float", 3},
        {"neg_float", -3},
        {"float_big", std::numeric_limits<std::int64_t>::max()},
        {"float_small", std::numeric_limits<std::int64_t>::min()},
        {"two_31", 2147483648},
        {"two_63", std::numeric_limits<std::int64_t>::max()},  // the first float past the range
        {"absent", 42},
    };
    for (const Case& c : cases) EXPECT_EQ(readInt64(kObject, c.key, 42), c.expected) << c.key;
}

TEST(JsonRead, LimitsAndNanInValuesBuiltInCode) {
    // NaN lies on neither side of the range and reads as 0 in both widths.
    EXPECT_EQ(asInt32(Json(std::nan(""))), 0);
    EXPECT_EQ(asInt64(Json(std::nan(""))), 0);
    // Infinities clamp to the limit of their sign.
    EXPECT_EQ(asInt64(Json(std::numeric_limits<double>::infinity())), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(asInt32(Json(-std::numeric_limits<double>::infinity())), std::numeric_limits<std::int32_t>::min());
    // A fraction just above the maximum truncates to it, and one just below the minimum lands on
    // the minimum; neither wraps round.
    EXPECT_EQ(asInt32(Json(2147483647.9)), 2147483647);
    EXPECT_EQ(asInt32(Json(-2147483648.9)), std::numeric_limits<std::int32_t>::min());
    // The exact int64 minimum passes unchanged.
    EXPECT_EQ(asInt64(Json(-9223372036854775807LL - 1)), std::numeric_limits<std::int64_t>::min());
}

TEST(JsonRead, OtherKinds) {
    // readDouble takes integers as well, -7 becoming -7.0; the bool and string readers take their
    // own kind or fall back to the default.
    EXPECT_EQ(readDouble(kObject, "int", 0.5), -7.0);
    EXPECT_EQ(readDouble(kObject, "float", 0.5), 3.9);
    EXPECT_EQ(readDouble(kObject, "absent", 0.5), 0.5);
    EXPECT_TRUE(readBool(kObject, "yes", false));
    EXPECT_TRUE(readBool(kObject, "absent", true));
    EXPECT_EQ(readString(kObject, "text", "d"), "hi");
    EXPECT_EQ(readString(kObject, "absent", "d"), "d");
}

// Wrong kinds fail exactly as the library's value() does at the same type.
TEST(JsonRead, WrongKindsRaiseTheLibrarysErrors) {
    struct Case {
        const char* name;
        std::function<void()> ours;
        std::function<void()> library;
        const char* message;
    };
    const Json& o = kObject;
    // Each case pairs our reader with the library call at the same type and gives the text both
    // must throw: 302 for a value of the wrong kind, 306 for a member asked of a non-object.
    const Case cases[] = {
        {"int32 from text", [&] { readInt32(o, "text", 0); }, [&] { (void)o.value("text", std::int32_t{0}); },
         "[json.exception.type_error.302] type must be number, but is string"},
        {"int32 from null", [&] { readInt32(o, "null", 0); }, [&] { (void)o.value("null", std::int32_t{0}); },
         "[json.exception.type_error.302] type must be number, but is null"},
        {"int64 from flag", [&] { readInt64(o, "yes", 0); }, [&] { (void)o.value("yes", std::int64_t{0}); },
         "[json.exception.type_error.302] type must be number, but is boolean"},
        {"double from flag", [&] { readDouble(o, "yes", 0); }, [&] { (void)o.value("yes", 0.0); },
         "[json.exception.type_error.302] type must be number, but is boolean"},
        {"double from array", [&] { readDouble(o, "array", 0); }, [&] { (void)o.value("array", 0.0); },
         "[json.exception.type_error.302] type must be number, but is array"},
        {"bool from number", [&] { readBool(o, "int", false); }, [&] { (void)o.value("int", false); },
         "[json.exception.type_error.302] type must be boolean, but is number"},
        {"string from object", [&] { readString(o, "object", ""); },
         [&] { (void)o.value("object", std::string()); },
         "[json.exception.type_error.302] type must be string, but is object"},
        {"member of an array", [&] { readString(o["array"], "x", ""); },
         [&] { (void)o["array"].value("x", std::string()); },
         "[json.exception.type_error.306] cannot use value() with array"},
        {"member of a number", [&] { readInt64(o["int"], "x", 0); },
         [&] { (void)o["int"].value("x", std::int64_t{0}); },
         "[json.exception.type_error.306] cannot use value() with number"},
        {"member of null", [&] { readBool(o["null"], "x", false); }, [&] { (void)o["null"].value("x", false); },
         "[json.exception.type_error.306] cannot use value() with null"},
        {"element text as int64", [&] { asInt64(Json("1")); }, [&] { (void)Json("1").get<std::int64_t>(); },
         "[json.exception.type_error.302] type must be number, but is string"},
        {"element number as string", [&] { asString(Json(1)); }, [&] { (void)Json(1).get<std::string>(); },
         "[json.exception.type_error.302] type must be string, but is number"},
    };
    for (const Case& c : cases) {
        // Checking the library against the literal as well means that a change in its wording
        // fails both checks, not just ours.
        EXPECT_EQ(failure(c.ours), c.message) << c.name;
        EXPECT_EQ(failure(c.library), c.message) << c.name;
    }
}

TEST(JsonRead, AbsentMemberOfANonObjectStillFails) {
    // The default does not cover a container of the wrong kind: an absent key in an array or in
    // null still throws type_error.
    EXPECT_THROW(readInt32(Json::array(), "absent", 1), Json::type_error);
    EXPECT_THROW(readString(Json(), "absent", ""), Json::type_error);
}

}  // namespace
}  // namespace zelvarin
