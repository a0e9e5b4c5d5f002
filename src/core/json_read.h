#pragma once
// Strict reads of JSON members and values.
//
// They behave like the JSON library's value-with-default access at the
// field's type, with the library's own errors and messages:
// - reading a member of a value that is not an object throws type error 306
//   ("cannot use value() with array", ...);
// - an absent member gives the default;
// - a present member of a kind that does not convert throws type error 302
//   ("type must be number, but is string", ...). Texts need strings, flags
//   need booleans, numbers take any JSON number; the 32-bit integer reads
//   also take true and false as 1 and 0, the 64-bit and floating reads do not.
//
// One deliberate difference: a number is never converted in a way the
// language leaves undefined or that wraps. A float is cut toward zero, a
// value outside the target's range clamps to its lowest or highest value,
// and a NaN (possible only in values built in code) reads as 0.
#include <cstdint>
#include <string>

#include "core/json.h"

namespace zelvarin {

// A JSON integer (signed or unsigned) as a 64-bit signed number; an unsigned
// value beyond the signed range wraps, the same way wherever ids are tied
// to each other (the countryIds of a map's nations and provinces).
std::int64_t integerAsInt64(const Json& value);

// Member reads: `object` must be a JSON object (else 306).
std::int32_t readInt32(const Json& object, const char* key, std::int32_t fallback);
std::int64_t readInt64(const Json& object, const char* key, std::int64_t fallback);
double readDouble(const Json& object, const char* key, double fallback);
bool readBool(const Json& object, const char* key, bool fallback);
std::string readString(const Json& object, const char* key, const std::string& fallback);

// The same conversions for a value already in hand (an array element):
// the wrong kind throws type error 302.
std::int32_t asInt32(const Json& value);
std::int64_t asInt64(const Json& value);
double asDouble(const Json& value);
bool asBool(const Json& value);
std::string asString(const Json& value);

// Lenient lookups that never throw: the first member called `key` when
// `value` is an object that has one (of the given kind), else nullptr.
const Json* findMember(const Json& value, const std::string& key);
const Json* findMemberOfKind(const Json& value, const std::string& key, Json::value_t kind);

}  // namespace zelvarin
