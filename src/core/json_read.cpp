/*
 * Converts JSON values and members to fixed C++ types. Each read function looks its key up through
 * member, which lets the library raise its own error for a non-object, then hands a present member
 * to the matching as function. The integer conversions pass through toInteger and the clamps.
 * findMember and findMemberOfKind are lookups that return nullptr instead of throwing.
 */
#include "core/json_read.h"

#include <cmath>
#include <limits>

#include "core/numbers.h"

namespace zelvarin {
namespace {

// Compares in 64 bits: clampSigned<std::int32_t>(5000000000) gives 2147483647, and -5000000000
// gives -2147483648.
template <class Int>
Int clampSigned(std::int64_t v) {
    if (v < static_cast<std::int64_t>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (v > static_cast<std::int64_t>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

// Only the upper bound can be crossed: 18446744073709551615 as std::int64_t gives
// 9223372036854775807.
template <class Int>
Int clampUnsigned(std::uint64_t v) {
    if (v > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

// Each numeric kind gets its own range handling. Booleans become 1 or 0 only when acceptBoolean is
// set, which asInt32 asks for and asInt64 does not.
template <class Int>
Int toInteger(const Json& v, bool acceptBoolean) {
    switch (v.type()) {
        case Json::value_t::number_integer: return clampSigned<Int>(v.get_ref<const Json::number_integer_t&>());
        case Json::value_t::number_unsigned: return clampUnsigned<Int>(v.get_ref<const Json::number_unsigned_t&>());
        case Json::value_t::number_float: return truncateToInt<Int>(v.get_ref<const Json::number_float_t&>());
        case Json::value_t::boolean:
            if (acceptBoolean) return v.get_ref<const Json::boolean_t&>() ? 1 : 0;
            break;
        default: break;
    }
    // The wrong kind: let the library raise its own error for this type.
    return v.get<Int>();
}

// The member named `key`, nullptr when absent; a non-object raises the
// library's own error for value().
template <class T>
const Json* member(const Json& object, const char* key, const T& fallback) {
    // The fallback only picks the type value() is called at; it is never returned from here.
    if (!object.is_object()) {
        (void)object.value(key, fallback);  // throws type error 306
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

// Unsigned values are cast from full width, so 18446744073709551615 gives -1.
std::int64_t integerAsInt64(const Json& value) {
    if (value.is_number_unsigned()) return static_cast<std::int64_t>(value.get<std::uint64_t>());
    return value.get<std::int64_t>();
}

std::int32_t asInt32(const Json& value) { return toInteger<std::int32_t>(value, true); }
std::int64_t asInt64(const Json& value) { return toInteger<std::int64_t>(value, false); }

double asDouble(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer:
            return static_cast<double>(value.get_ref<const Json::number_integer_t&>());
        case Json::value_t::number_unsigned:
            return static_cast<double>(value.get_ref<const Json::number_unsigned_t&>());
        case Json::value_t::number_float: return value.get_ref<const Json::number_float_t&>();
        default: return value.get<double>();  // throws type error 302
    }
}

bool asBool(const Json& value) { return value.get<bool>(); }
std::string asString(const Json& value) { return value.get<std::string>(); }

// Only an absent member gives the fallback. A present one, even null, goes through the as function
// and throws if its kind does not convert.
std::int32_t readInt32(const Json& object, const char* key, std::int32_t fallback) {
    const Json* v = member(object, key, fallback);
    return v == nullptr ? fallback : asInt32(*v);
}

std::int64_t readInt64(const Json& object, const char* key, std::int64_t fallback) {
    const Json* v = member(object, key, fallback);
    return v == nullptr ? fallback : asInt64(*v);
}

double readDouble(const Json& object, const char* key, double fallback) {
    const Json* v = member(object, key, fallback);
    return v == nullptr ? fallback : asDouble(*v);
}

bool readBool(const Json& object, const char* key, bool fallback) {
    const Json* v = member(object, key, fallback);
    return v == nullptr ? fallback : asBool(*v);
}

std::string readString(const Json& object, const char* key, const std::string& fallback) {
    const Json* v = member(object, key, fallback);
    return v == nullptr ? fallback : asString(*v);
}

// Unlike member, a non-object gives nullptr rather than an error.
const Json* findMember(const Json& value, const std::string& key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

// Kinds are compared exactly, so number_integer misses a non-negative integer, which the library's
// parser stores as number_unsigned.
const Json* findMemberOfKind(const Json& value, const std::string& key, Json::value_t kind) {
    const Json* member = findMember(value, key);
    return member != nullptr && member->type() == kind ? member : nullptr;
}

}  // namespace zelvarin
