#pragma once
// How the harnesses that build their map from parts cut the input; the
// corpus generator joins the parts the same way.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zelvarin::fuzz {

// The map harnesses' inputs begin with one byte of switches (fuzz_support.h,
// takeSwitches); what follows is cut as below.
//
// The GD5 harness: map_data.json, meta.json, history.json, id_map.png,
// zelvarin_sidecar/sidecar.json, terrain.png, political.png, cores.png and
// GD5's tech tree data/json/research_template.json, in this order; every
// part after those is a sidecar blob, its name up to the first line break
// and its bytes after it, stored below zelvarin_sidecar/blobs/.
inline constexpr std::string_view kGd5PartSeparator = "\n--zelvarin-part--\n";
inline constexpr std::size_t kGd5PartCount = 9;
inline constexpr const char* kGd5PartFiles[kGd5PartCount] = {
    "map_data.json", "meta.json",     "history.json", "id_map.png",
    "zelvarin_sidecar/sidecar.json", "terrain.png", "political.png", "cores.png",
    "data/json/research_template.json"};
inline constexpr char kGd5BlobFolder[] = "zelvarin_sidecar/blobs/";

// Whether a blob name of the input may be made a file below the blob folder:
// pieces that are not empty, ".", ".." nor hold a zero byte, at most 16 of
// them, a name of at most 200 bytes. Anything else could leave the sandbox
// or fail to be made; such a blob is not written.
inline bool isWritableBlobName(std::string_view name) {
    if (name.empty() || name.size() > 200) return false;
    std::size_t pieces = 0;
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view piece = name.substr(start, end - start);
        if (piece.empty() || piece == "." || piece == ".." || piece.find('\0') != std::string_view::npos) return false;
        if (++pieces > 16) return false;
        start = end + 1;
    }
    return true;
}

// The archive-members harness: each part is one member, its name up to the
// first line break and its bytes after it; a name ending in "/" is a
// directory entry.
inline constexpr std::string_view kMemberSeparator = "\n--zelvarin-member--\n";

// A member's name line may end in kRepeatMark and a size in decimal digits
// ("data.bin\t65543"): the member then holds its bytes repeated (zero bytes
// when it has none) up to that size. Members larger than the archive
// reader's 64 KiB pieces come from a few bytes of input this way. The
// members of one input get at most kMaxRepeatedBytes so, all together.
inline constexpr char kRepeatMark = '\t';
inline constexpr std::size_t kMaxRepeatedBytes = std::size_t{1} << 23;

struct MemberLine {
    std::string_view name;
    std::size_t size = 0;  // 0: the bytes as they stand
};

inline MemberLine memberLine(std::string_view line) {
    const std::size_t mark = line.rfind(kRepeatMark);
    if (mark == std::string_view::npos || mark + 1 == line.size() || line.size() - mark > 9) return {line, 0};
    std::size_t size = 0;
    for (const char c : line.substr(mark + 1)) {  // at most 8 digits: no overflow
        if (c < '0' || c > '9') return {line, 0};
        size = size * 10 + static_cast<std::size_t>(c - '0');
    }
    return {line.substr(0, mark), size};
}

// `bytes` as they stand when `size` is 0, else repeated up to `size`.
inline std::vector<std::uint8_t> memberBytes(std::string_view bytes, std::size_t size) {
    if (size == 0) return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    std::vector<std::uint8_t> out(size, 0);
    if (!bytes.empty())
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(bytes[i % bytes.size()]);
    return out;
}

}  // namespace zelvarin::fuzz
