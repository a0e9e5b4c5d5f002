// The interchange entry points: a World as JSON text and back.
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "api/handles.h"
#include "core/interchange.h"
#include "core/json_parse.h"
#include "zelvarin.h"

using namespace zelvarin;

extern "C" {

ZV_API char* zv_world_to_json(const zv_world* world) {
    if (world == nullptr) return copyForCaller("{}");
    std::string text;
    try {
        // One space per level, UTF-8 written as it is; invalid UTF-8 throws.
        text = worldToJson(world->world).dump(1);
    } catch (const std::exception& e) {
        try {
            setLastError(std::string("could not serialise the model: ") + e.what());
        } catch (const std::exception&) {
            // No memory even for the message: the NULL result has to say it.
        }
        return nullptr;
    }
    return copyForCaller(text);
}

ZV_API zv_world* zv_world_from_json(const char* text, zv_report** place) {
    CallReport call(place);
    Report* report = call.get();
    if (text == nullptr || report == nullptr) {
        setLastError("zv_world_from_json needs a document");
        return nullptr;
    }
    std::unique_ptr<zv_world> handle(new (std::nothrow) zv_world);
    if (!handle) {
        setLastError("out of memory");
        return nullptr;
    }
    try {
        const Json document = parseJson(text);
        // false: not an object; the Report says so and the last error stays.
        if (!worldFromJson(document, handle->world, *report)) return nullptr;
    } catch (const std::exception& e) {
        try {
            setLastError(std::string("could not parse the model: ") + e.what());
        } catch (const std::exception&) {
        }
        return nullptr;
    }
    return handle.release();
}

}  // extern "C"
