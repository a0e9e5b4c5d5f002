#pragma once
// How the GD5 harness cuts its input into the files of a map directory; the
// corpus generator joins the files the same way.
#include <cstddef>
#include <string_view>

namespace zelvarin::fuzz {

inline constexpr std::string_view kGd5PartSeparator = "\n--zelvarin-part--\n";
inline constexpr std::size_t kGd5PartCount = 5;
inline constexpr const char* kGd5PartFiles[kGd5PartCount] = {"map_data.json", "meta.json", "history.json",
                                                            "id_map.png", "zelvarin_sidecar/sidecar.json"};

}  // namespace zelvarin::fuzz
