#pragma once
// JSON values of the shapes that freeing a value must handle: flat and
// nested, arrays and objects, far deeper than any call stack would allow,
// with every kind of leaf.
#include <string>
#include <vector>

#include "core/json.h"

namespace zelvarin::test {

struct JsonTree {
    std::string shape;
    Json value;
};

std::vector<JsonTree> jsonTreesOfEveryShape();

}  // namespace zelvarin::test
