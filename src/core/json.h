#pragma once
// The one JSON type of the library: members keep their insertion order, and
// that order is the output order.
#include <string>

#include <nlohmann/json.hpp>

namespace zelvarin {

using Json = nlohmann::ordered_json;

// The member `key` of `parent`, made an empty object where it is missing or
// null (and `parent` made one first where it is null); a value of another
// kind is left as it is, so that indexing it throws as before. The JSON
// library turns a null value into an object or an array by setting its type
// before it allocates the storage, so a failed allocation there leaves a
// value that crashes when it is destroyed; assigning a whole new object never
// does. Nested objects are built through this, never by parent[a][b] on a
// missing a.
inline Json& objectMemberToFill(Json& parent, const std::string& key) {
    if (parent.is_null()) parent = Json::object();
    Json& member = parent[key];
    if (member.is_null()) member = Json::object();
    return member;
}

}  // namespace zelvarin
