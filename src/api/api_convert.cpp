// The map entry points: detect, convert, load and save.
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "api/dispatch.h"
#include "api/handles.h"
#include "core/switches.h"
#include "zelvarin.h"

using namespace zelvarin;

extern "C" {

ZV_API int zv_detect(const char* path) {
    if (path == nullptr) return kFormatUnknown;
    try {
        return detectFormat(path);
    } catch (const std::exception&) {
        return kFormatUnknown;
    }
}

ZV_API int zv_convert(const char* input, const char* output, int format, const ConvertOptions* options,
                      zv_report** place) {
    CallReport call(place);
    Report* report = call.get();
    if (input == nullptr || output == nullptr || report == nullptr) {
        setLastError("zv_convert needs an input and an output path");
        return 1;
    }
    const ConvertSwitches switches = switchesFromOptions(options);
    try {
        World world;
        if (!loadWorld(input, kFormatUnknown, switches, world, *report)) return 1;
        bridgeScriptsForTarget(world, format, switches.translate_scripts != 0, *report);
        return writeWorld(std::move(world), output, format, switches, *report) ? 0 : 1;
    } catch (const std::exception& e) {
        setLastError(std::string("conversion failed: ") + e.what());
        return 1;
    }
}

ZV_API zv_world* zv_load(const char* path, int format, const ConvertOptions* options, zv_report** place) {
    CallReport call(place);
    Report* report = call.get();
    if (path == nullptr || report == nullptr) {
        setLastError("zv_load needs a path");
        return nullptr;
    }
    std::unique_ptr<zv_world> handle(new (std::nothrow) zv_world);
    if (!handle) {
        setLastError("out of memory");
        return nullptr;
    }
    const ConvertSwitches switches = switchesFromOptions(options);
    try {
        if (!loadWorld(path, format, switches, handle->world, *report)) return nullptr;
    } catch (const std::exception& e) {
        setLastError(std::string("failed to read ") + path + ": " + e.what());
        return nullptr;
    }
    return handle.release();
}

ZV_API int zv_save(const zv_world* world, const char* path, int format, const ConvertOptions* options,
                   zv_report** place) {
    CallReport call(place);
    Report* report = call.get();
    if (world == nullptr || path == nullptr || report == nullptr) {
        setLastError("zv_save needs a world and a path");
        return 1;
    }
    const ConvertSwitches switches = switchesFromOptions(options);
    try {
        // Always a copy: bridging adds to the World, and the caller's stays as it was.
        World copy = world->world;
        bridgeScriptsForTarget(copy, format, switches.translate_scripts != 0, *report);
        return writeWorld(std::move(copy), path, format, switches, *report) ? 0 : 1;
    } catch (const std::exception& e) {
        setLastError(std::string("failed to write ") + path + ": " + e.what());
        return 1;
    }
}

}  // extern "C"
