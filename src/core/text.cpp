/*
 * Self-contained text helpers: ASCII trimming, case changes and splitting, conversion between
 * Bytes and std::string, #rrggbb colours, and standard base64 with '=' padding.
 */
#include "core/text.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace zelvarin {

namespace {

// The cast keeps bytes of 0x80 and above from reaching std::isspace as negative values; what
// counts as space follows the current C locale.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the value 0 to 15 of one hex digit in either case, or -1 for any other character, which
// callers treat as a rejection.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Text of only spaces gives an empty string; inner spaces stay.
std::string trim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return suffix.size() <= text.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Only a to z change, by the fixed distance 32; UTF-8 bytes pass through.
std::string toUpperAscii(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return out;
}

std::string toLowerAscii(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

// n separators give n+1 pieces, empty ones kept: "a,,b" gives "a", "", "b", and empty text gives
// one empty piece.
std::vector<std::string> splitString(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string current;
    for (char c : text) {
        if (c == separator) {
            pieces.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    pieces.push_back(std::move(current));
    return pieces;
}

// A final newline adds no empty line, and empty text gives none; "a\r\n\nb" gives "a", "", "b".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            if (!current.empty() && current.back() == '\r') current.pop_back();
            lines.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        if (current.back() == '\r') current.pop_back();
        lines.push_back(std::move(current));
    }
    return lines;
}

std::string bytesToString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes stringToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Accepts exactly six hex digits after trimming and an optional '#': " #FFa000 " sets out to
// 0xFFA000. On any failure, out is unchanged.
bool parseHexColor(const std::string& text, std::uint32_t& out) {
    std::string t = trim(text);
    if (t.empty()) return false;
    if (t[0] == '#') t.erase(0, 1);
    if (t.size() != 6) return false;
    std::uint32_t value = 0;
    for (char c : t) {
        const int d = hexDigit(c);
        if (d < 0) return false;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    out = value;
    return true;
}

// Only the low 24 bits print, in lower case: 0x12FFA000 gives "#ffa000". The buffer fits '#', six
// digits and the terminator.
std::string formatHexColor(std::uint32_t color) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%06x", static_cast<unsigned>(color & 0xFFFFFFu));
    return buffer;
}

std::string base64Encode(const Bytes& bytes) {
    std::string out;
    out.reserve(4 * ((bytes.size() + 2) / 3));
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back(kBase64Alphabet[v & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // One leftover byte gives two characters and "==" (0x4D gives "TQ=="); two leftover bytes give
    // three characters and "=".
    if (rest == 1) {
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

// Decoding is lenient: characters outside the alphabet, such as line breaks, are skipped, the
// first '=' ends the input, and missing padding is accepted.
Bytes base64Decode(const std::string& text) {
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
        return t;
    }();
    Bytes out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t accumulator = 0;
    int pending = 0;
    for (char c : text) {
        if (c == '=') break;
        const int v = table[static_cast<unsigned char>(c)];
        if (v < 0) continue;
        // Masking to 24 bits bounds the value; at most 13 unread bits are needed. For "TQ", 19
        // then 16 give 1232 with 12 bits pending, so the byte 1232 >> 4 = 0x4D is written.
        accumulator = ((accumulator << 6) | static_cast<std::uint32_t>(v)) & 0xFFFFFFu;
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out.push_back(static_cast<std::uint8_t>((accumulator >> pending) & 0xFF));
        }
    }
    return out;
}

}  // namespace zelvarin
