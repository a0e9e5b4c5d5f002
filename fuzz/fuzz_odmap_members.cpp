// .odmap archives whose members come from the input (after one byte of
// switches, fuzz_support.h takeSwitches), packed by the
// library's own zip writer so that every member arrives with a correct
// checksum and the fuzzer reaches the archive reader's handling of each
// member rather than the zip layer's refusal of damaged data. The input is
// cut at each kMemberSeparator; see fuzz_input_parts.h (a member's name line
// may ask for its bytes repeated to a size, so that a small input makes
// members larger than the reader's 64 KiB pieces). The archive the writer
// made must read back as it was written; then the same steps as the .odmap
// harness.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/zip_archive.h"
#include "fuzz_input_parts.h"
#include "fuzz_support.h"

using namespace zelvarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const ConvertOptions options = fuzz::takeSwitches(input);
    fuzz::resetSandbox();
    Archive archive;
    std::size_t repeatable = fuzz::kMaxRepeatedBytes;
    for (const std::string_view part :
         fuzz::splitInput(input, fuzz::kMemberSeparator)) {
        const std::size_t newline = part.find('\n');
        ZipEntry entry;
        fuzz::MemberLine line = fuzz::memberLine(part.substr(0, newline));
        line.size = std::min(line.size, repeatable);
        repeatable -= line.size;
        entry.name = std::string(line.name);
        const std::string_view bytes = newline == std::string_view::npos ? std::string_view() : part.substr(newline + 1);
        entry.bytes = fuzz::memberBytes(bytes, line.size);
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
    // What the library's writer made, its reader must give back.
    fuzz::expectArchiveReadsBack(fuzz::inputPath("map.odmap"), archive, "an archive the writer made");
    fuzz::exerciseMapInput(fuzz::inputPath("map.odmap"), ZV_FORMAT_ODMAP, {"map.odmap"}, options);
    return 0;
}
