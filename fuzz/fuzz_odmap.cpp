// .odmap bytes: written to a file, loaded with format 0 (detect) and 1, and
// each World saved to both formats and loaded back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zelvarin::fuzz::resetSandbox();
    zelvarin::fuzz::writeInput("map.odmap", std::string_view(reinterpret_cast<const char*>(data), size));
    zelvarin::fuzz::exerciseOdmapInput();
    return 0;
}
