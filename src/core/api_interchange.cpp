// The interchange entry points: a World as JSON text and back.
#include <string>

#include "core/handles.h"
#include "zelvarin.h"

using namespace zelvarin;

extern "C" {

// The interchange document is not part of this build yet.

ZV_API char* zv_world_to_json(const zv_world* world) {
    if (world == nullptr) return copyForCaller("{}");
    setLastError("could not serialise the model: the interchange document is not available in this build");
    return nullptr;
}

ZV_API zv_world* zv_world_from_json(const char* text, zv_report** place) {
    CallReport call(place);
    if (text == nullptr || call.get() == nullptr) {
        setLastError("zv_world_from_json needs a document");
        return nullptr;
    }
    setLastError("could not parse the model: the interchange document is not available in this build");
    return nullptr;
}

}  // extern "C"
