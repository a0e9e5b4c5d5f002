// A GD5 map directory made from the input: after one byte of switches
// (fuzz_support.h, takeSwitches), the bytes are cut at each
// kGd5PartSeparator into the files of kGd5PartFiles (map_data.json,
// meta.json, history.json, id_map.png, the sidecar document, terrain.png,
// political.png, cores.png and a tech tree), in this order, and then into
// sidecar blobs (fuzz_input_parts.h); files past the last part are not
// written. The directory is loaded with format 2 and with detection (both
// must end alike), and the World saved to both formats and read back twice.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_input_parts.h"
#include "fuzz_support.h"

using namespace zelvarin;

namespace {

// A blob below in/map/zelvarin_sidecar/blobs/, when its name can be made a
// file there: a name another blob already made a file (or a folder) of is
// passed over.
void writeBlob(std::string_view part) {
    const std::size_t newline = part.find('\n');
    const std::string_view name = part.substr(0, newline);
    if (!fuzz::isWritableBlobName(name)) return;
    const std::string_view bytes = newline == std::string_view::npos ? std::string_view() : part.substr(newline + 1);
    const std::filesystem::path path = fuzz::inputPath(std::string("map/") + fuzz::kGd5BlobFolder + std::string(name));
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec || std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const ConvertOptions options = fuzz::takeSwitches(input);
    fuzz::resetSandbox();
    const std::vector<std::string_view> parts = fuzz::splitInput(input, fuzz::kGd5PartSeparator);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i < fuzz::kGd5PartCount) {
            fuzz::writeInput(std::string("map/") + fuzz::kGd5PartFiles[i], parts[i]);
        } else {
            writeBlob(parts[i]);
        }
    }
    fuzz::exerciseMapInput(fuzz::inputPath("map"), ZV_FORMAT_GD5, {"map"}, options);
    return 0;
}
