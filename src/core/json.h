#pragma once
// The one JSON type of the library: members keep their insertion order, and
// that order is the output order.
#include <nlohmann/json.hpp>

namespace zelvarin {

using Json = nlohmann::ordered_json;

}  // namespace zelvarin
