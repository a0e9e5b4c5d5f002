// .odmap archives whose members come from the input, packed by the
// library's own zip writer so that every member arrives with a correct
// checksum and the fuzzer reaches the archive reader's handling of each
// member rather than the zip layer's refusal of damaged data. The input is
// cut at each kMemberSeparator; see fuzz_input_parts.h. Then the same steps
// as the .odmap harness.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/zip_archive.h"
#include "fuzz_input_parts.h"
#include "fuzz_support.h"

using namespace zelvarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::resetSandbox();
    Archive archive;
    for (const std::string_view part :
         fuzz::splitInput(std::string_view(reinterpret_cast<const char*>(data), size), fuzz::kMemberSeparator)) {
        const std::size_t newline = part.find('\n');
        ZipEntry entry;
        entry.name = std::string(part.substr(0, newline));
        if (newline != std::string_view::npos) {
            const std::string_view bytes = part.substr(newline + 1);
            entry.bytes.assign(bytes.begin(), bytes.end());
        }
        entry.is_dir = !entry.name.empty() && entry.name.back() == '/';
        if (entry.is_dir) entry.bytes.clear();
        entry.mtime = 315532800;  // 1980-01-01, so that the bytes do not depend on the clock
        // Names no zip can hold (a leading "/", a zero byte) are left out;
        // the raw archive harness reaches them.
        if (!entry.name.empty() && entry.name.front() == '/') continue;
        if (entry.name.find('\0') != std::string::npos) continue;
        archive.push_back(std::move(entry));
    }
    std::string error;
    if (!writeZipArchive(fuzz::inputPath("map.odmap"), archive, error)) return 0;
    fuzz::exerciseMapInput(fuzz::inputPath("map.odmap"), ZV_FORMAT_ODMAP, {"map.odmap"});
    return 0;
}
