#pragma once
// How the harnesses that build their map from parts cut the input; the
// corpus generator joins the parts the same way.
#include <cstddef>
#include <string_view>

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

}  // namespace zelvarin::fuzz
