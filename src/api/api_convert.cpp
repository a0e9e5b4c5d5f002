// The map entry points: detect, convert, load and save.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "api/api_boundary.h"
#include "api/dispatch.h"
#include "api/handles.h"
#include "core/switches.h"
#include "zelvarin.h"

using namespace zelvarin;

extern "C" {

ZV_API int zv_detect(const char* path) {
    if (path == nullptr) return kFormatUnknown;
    // Detection may read a whole archive; without the memory for it the
    // answer is "unknown", and detection sets no last error.
    return guardedCall(int{kFormatUnknown}, {}, [&] { return detectFormat(path); });
}

ZV_API int zv_convert(const char* input, const char* output, int format, const ConvertOptions* options,
                      zv_report** place) {
    CallReport call(place);
    return guardedCall(1, {"conversion failed: "}, [&] {
        Report* report = call.get();
        if (input == nullptr || output == nullptr || report == nullptr) {
            setLastError("zv_convert needs an input and an output path");
            return 1;
        }
        const ConvertSwitches switches = switchesFromOptions(options);
        World world;
        if (!loadWorld(input, kFormatUnknown, switches, world, *report)) return 1;
        bridgeScriptsForTarget(world, format, switches.translate_scripts != 0, *report, switches.sidecar != 0);
        return writeAndConsumeWorld(std::move(world), output, format, switches, *report) ? 0 : 1;
    });
}

ZV_API zv_world* zv_load(const char* path, int format, const ConvertOptions* options, zv_report** place) {
    CallReport call(place);
    // The prefix quotes the path; it is only read once the path is known to be there.
    const std::string_view shown = path != nullptr ? std::string_view(path) : std::string_view();
    return guardedCall<zv_world*>(nullptr, {"failed to read ", shown, ": "}, [&]() -> zv_world* {
        Report* report = call.get();
        if (path == nullptr || report == nullptr) {
            setLastError("zv_load needs a path");
            return nullptr;
        }
        std::unique_ptr<zv_world> handle = newWorldHandle();
        if (!handle) {
            setLastErrorOutOfMemory();
            return nullptr;
        }
        const ConvertSwitches switches = switchesFromOptions(options);
        if (!loadWorld(path, format, switches, handle->world, *report)) return nullptr;
        return handle.release();
    });
}

ZV_API int zv_save(const zv_world* world, const char* path, int format, const ConvertOptions* options,
                   zv_report** place) {
    CallReport call(place);
    const std::string_view shown = path != nullptr ? std::string_view(path) : std::string_view();
    return guardedCall(1, {"failed to write ", shown, ": "}, [&] {
        Report* report = call.get();
        if (world == nullptr || path == nullptr || report == nullptr) {
            setLastError("zv_save needs a world and a path");
            return 1;
        }
        const ConvertSwitches switches = switchesFromOptions(options);
        // Always a copy: bridging adds to the World, and the caller's stays as it was.
        World copy = world->world;
        bridgeScriptsForTarget(copy, format, switches.translate_scripts != 0, *report, switches.sidecar != 0);
        return writeAndConsumeWorld(std::move(copy), path, format, switches, *report) ? 0 : 1;
    });
}

}  // extern "C"
