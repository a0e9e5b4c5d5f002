// .odmap bytes after one byte of switches (fuzz_support.h, takeSwitches):
// written to a file, loaded with format 1 and with detection (both must end
// alike), and the World saved to both formats and read back twice. An
// archive that reads is also written again as a Zip64 archive (every member
// with a Zip64 extra field, behind a Zip64 end record), which must read back
// to the same members.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/zip_archive.h"
#include "fuzz_support.h"

using namespace zelvarin;

namespace {

// Larger archives make the check slow and find nothing new in the reader.
constexpr std::uint64_t kZip64CheckedBytes = std::uint64_t{4} << 20;

void expectZip64ReadsBack(const std::string& path) {
    Archive archive;
    std::string error;
    if (!readZipArchive(path, archive, error)) return;
    std::uint64_t total = 0;
    for (const ZipEntry& entry : archive) total += entry.bytes.size();
    if (total > kZip64CheckedBytes) return;
    fuzz::writeInput("zip64.odmap", fuzz::zip64ArchiveBytes(archive));
    fuzz::expectArchiveReadsBack(fuzz::inputPath("zip64.odmap"), archive, "the archive written again with Zip64 fields");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const ConvertOptions options = fuzz::takeSwitches(input);
    fuzz::resetSandbox();
    fuzz::writeInput("map.odmap", input);
    expectZip64ReadsBack(fuzz::inputPath("map.odmap"));
    fuzz::exerciseMapInput(fuzz::inputPath("map.odmap"), ZV_FORMAT_ODMAP, {"map.odmap", "zip64.odmap"}, options);
    return 0;
}
