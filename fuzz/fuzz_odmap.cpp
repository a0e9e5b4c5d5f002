// .odmap bytes: written to a file, loaded with format 1 and with detection
// (both must end alike), and the World saved to both formats and loaded back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zelvarin::fuzz::resetSandbox();
    zelvarin::fuzz::writeInput("map.odmap", std::string_view(reinterpret_cast<const char*>(data), size));
    zelvarin::fuzz::exerciseMapInput(zelvarin::fuzz::inputPath("map.odmap"), ZV_FORMAT_ODMAP, {"map.odmap"});
    return 0;
}
