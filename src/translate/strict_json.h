#pragma once
// Strict member reads: a missing member gives the default, a member of the
// wrong kind raises the JSON library's type error (302), and reading from a
// value that is not an object raises its error 306.
#include <string>

#include "core/json.h"

namespace zelvarin::strict {

inline std::string text(const Json& object, const char* key, const std::string& fallback) {
    return object.value(key, fallback);
}

inline bool flag(const Json& object, const char* key, bool fallback) { return object.value(key, fallback); }

// Numbers only: the library's own conversion would also take a boolean.
inline double number(const Json& object, const char* key, double fallback) {
    if (!object.is_object()) return object.value(key, fallback);  // raises 306
    const auto found = object.find(key);
    if (found == object.end()) return fallback;
    if (!found->is_number()) {
        throw Json::type_error::create(302, std::string("type must be number, but is ") + found->type_name(),
                                       &*found);
    }
    return found->get<double>();
}

}  // namespace zelvarin::strict
