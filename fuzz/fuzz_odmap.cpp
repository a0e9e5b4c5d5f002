// .odmap bytes: written to a file, loaded with format 0 (detect) and 1, and
// each World saved to both formats and loaded back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"

using namespace zelvarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::resetSandbox();
    fuzz::writeInput("map.odmap", std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string path = fuzz::inputPath("map.odmap");
    const int detected = zv_detect(path.c_str());
    if (detected != ZV_FORMAT_UNKNOWN && detected != ZV_FORMAT_ODMAP) fuzz::fuzzFail("a file detected as GD5");
    for (const int format : {ZV_FORMAT_UNKNOWN, ZV_FORMAT_ODMAP}) {
        zv_world* world = fuzz::loadChecked(path, format);
        if (world != nullptr) {
            fuzz::saveBothAndReload(world);
            zv_world_free(world);
        }
        fuzz::checkSandbox({"map.odmap"});
    }
    return 0;
}
