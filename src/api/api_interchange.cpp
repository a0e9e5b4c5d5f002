// The interchange entry points: a World as JSON text and back.
#include <memory>

#include "api/api_boundary.h"
#include "api/handles.h"
#include "core/interchange.h"
#include "core/json_parse.h"
#include "zelvarin.h"

using namespace zelvarin;

extern "C" {

ZV_API char* zv_world_to_json(const zv_world* world) {
    if (world == nullptr) return copyForCaller("{}");
    return guardedCall<char*>(nullptr, {"could not serialise the model: "}, [&] {
        // One space per level, UTF-8 written as it is; invalid UTF-8 throws.
        // The copy for the caller fails without a throw, leaving the last error.
        return copyForCaller(worldToJson(world->world).dump(1));
    });
}

ZV_API zv_world* zv_world_from_json(const char* text, zv_report** place) {
    CallReport call(place);
    return guardedCall<zv_world*>(nullptr, {"could not parse the model: "}, [&]() -> zv_world* {
        Report* report = call.get();
        if (text == nullptr || report == nullptr) {
            setLastError("zv_world_from_json needs a document");
            return nullptr;
        }
        std::unique_ptr<zv_world> handle = newWorldHandle();
        if (!handle) {
            setLastErrorOutOfMemory();
            return nullptr;
        }
        const Json document = parseJson(text);
        // false: not an object; the Report says so and the last error stays.
        if (!worldFromJson(document, handle->world, *report)) return nullptr;
        return handle.release();
    });
}

}  // extern "C"
