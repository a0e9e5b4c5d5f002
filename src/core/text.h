#pragma once
// Byte-string helpers. Texts are bytes: UTF-8 passes through unchanged and
// every test works on single bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "core/world.h"

namespace zelvarin {

std::string trim(const std::string& text);
bool startsWith(const std::string& text, const std::string& prefix);
bool endsWith(const std::string& text, const std::string& suffix);
std::string toUpperAscii(const std::string& text);
std::string toLowerAscii(const std::string& text);
// n separators give n + 1 pieces, empty ones kept.
std::vector<std::string> splitString(const std::string& text, char separator);
// Lines split at "\n", one trailing "\r" removed from each; no empty last line.
std::vector<std::string> splitLines(const std::string& text);
std::string bytesToString(const Bytes& bytes);
Bytes stringToBytes(const std::string& text);

// "#RRGGBB" or "RRGGBB" (either case, white space around); `out` is left as
// it was on false.
bool parseHexColor(const std::string& text, std::uint32_t& out);
// "#rrggbb" from the low 24 bits.
std::string formatHexColor(std::uint32_t color);

std::string base64Encode(const Bytes& bytes);
// Never fails: bytes outside the alphabet are skipped, the first "=" ends it.
Bytes base64Decode(const std::string& text);

}  // namespace zelvarin
