// A GD5 map directory made from the input: the bytes are cut at each
// kGd5PartSeparator into map_data.json, meta.json, history.json, id_map.png
// and zelvarin_sidecar/sidecar.json, in this order; files past the last
// part are not written. The directory is loaded with format 2 and with
// detection (both must end alike), and the World saved to both formats and
// loaded back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input_parts.h"
#include "fuzz_support.h"

using namespace zelvarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::resetSandbox();
    const std::vector<std::string_view> parts =
        fuzz::splitInput(std::string_view(reinterpret_cast<const char*>(data), size), fuzz::kGd5PartSeparator);
    for (std::size_t i = 0; i < parts.size() && i < fuzz::kGd5PartCount; ++i)
        fuzz::writeInput(std::string("map/") + fuzz::kGd5PartFiles[i], parts[i]);
    fuzz::exerciseMapInput(fuzz::inputPath("map"), ZV_FORMAT_GD5, {"map"});
    return 0;
}
