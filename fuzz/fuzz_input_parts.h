#pragma once
// How the harnesses that build their map from parts cut the input; the
// corpus generator joins the parts the same way.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zelvarin::fuzz {

// The GD5 harness: map_data.json, meta.json, history.json, id_map.png and
// zelvarin_sidecar/sidecar.json, in this order.
inline constexpr std::string_view kGd5PartSeparator = "\n--zelvarin-part--\n";
inline constexpr std::size_t kGd5PartCount = 5;
inline constexpr const char* kGd5PartFiles[kGd5PartCount] = {"map_data.json", "meta.json", "history.json",
                                                            "id_map.png", "zelvarin_sidecar/sidecar.json"};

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
