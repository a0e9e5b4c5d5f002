/*
 * Tests the text helpers: trimming, prefix and suffix checks, ASCII-only case mapping, splitting
 * on a character or at line ends, and byte/string conversion. It also covers six-digit hex colours
 * and base64. The cases pin edge behaviour: empty input, non-ASCII bytes left alone, and exactly
 * what is accepted or refused.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace zelvarin {
namespace {

using Lines = std::vector<std::string>;

TEST(Text, Trim) {
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim(" \t\r\n\v\f"), "");
    EXPECT_EQ(trim("  two words \n"), "two words");
    // trim strips ASCII whitespace only, so the two-byte non-ASCII sequences around x are kept.
    EXPECT_EQ(trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
}

TEST(Text, PrefixAndSuffix) {
    EXPECT_TRUE(startsWith("", ""));
    EXPECT_TRUE(endsWith("", ""));
    EXPECT_TRUE(startsWith("abc", "ab"));
    EXPECT_FALSE(startsWith("ab", "abc"));
    EXPECT_TRUE(endsWith("abc", "bc"));
    EXPECT_FALSE(endsWith("bc", "abc"));
    // endsWith checks the tail, so a matching head is not enough.
    EXPECT_FALSE(endsWith("abc", "ab"));
}

TEST(Text, AsciiCaseOnly) {
    // Only a-z and A-Z change, and the bytes of a multibyte letter are kept.
    EXPECT_EQ(toUpperAscii("abZ9\xC3\xA9"), "ABZ9\xC3\xA9");
    EXPECT_EQ(toLowerAscii("ABz9\xC3\x89"), "abz9\xC3\x89");
}

TEST(Text, SplitString) {
    // Empty pieces are kept: an empty string gives one empty piece, and a trailing separator adds
    // one.
    EXPECT_EQ(splitString("", ','), (Lines{""}));
    EXPECT_EQ(splitString("a,,b,", ','), (Lines{"a", "", "b", ""}));
    EXPECT_EQ(splitString("abc", ','), (Lines{"abc"}));
}

TEST(Text, SplitLines) {
    struct Case {
        std::string text;
        Lines lines;
    };
    // Empty text gives no lines. A final line end adds no empty line, so "a\n" is one line and
    // "a\n\n" is two. Only a CR right before an LF goes with it, so "a\r\r\n" keeps one CR.
    const Case cases[] = {
        {"", {}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\n", {"a", ""}},
        {"a\n\r", {"a", ""}},
        {"\n", {""}},
        {"a\r\r\n", {"a\r"}},
        {"a\n", {"a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << testing::PrintToString(c.text);
}

TEST(Text, BytesAndStrings) {
    // Zero and 0xff bytes survive the round trip.
    const std::string s("a\0b\xff", 4);
    EXPECT_EQ(bytesToString(stringToBytes(s)), s);
}

TEST(Colour, ParseHexColor) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t value;
    };
    // The text is trimmed. After that, one optional '#' and exactly six hex digits of either case
    // are accepted, and anything else is refused.
    const Case cases[] = {
        {"#A0b1C2", true, 0xA0B1C2}, {"a0b1c2", true, 0xA0B1C2}, {"  #000000\n", true, 0},
        {"##a0b1c2", false, 0},      {"#abc", false, 0},         {"#abcdef0", false, 0},
        {"# abcdef", false, 0},      {"#abcdeg", false, 0},      {"", false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t out = 0x12345678;
        EXPECT_EQ(parseHexColor(c.text, out), c.ok) << c.text;
        // A refusal leaves out holding its earlier value.
        EXPECT_EQ(out, c.ok ? c.value : 0x12345678u) << c.text;
    }
}

TEST(Colour, FormatHexColor) {
    EXPECT_EQ(formatHexColor(0), "#000000");
    EXPECT_EQ(formatHexColor(0xA0B1C2), "#a0b1c2");
    // Only the low 24 bits are written, in lowercase.
    EXPECT_EQ(formatHexColor(0xFFA0B1C2u), "#a0b1c2");
}

TEST(Base64, EncodeWithPadding) {
    const auto enc = [](const std::string& s) { return base64Encode(stringToBytes(s)); };
    EXPECT_EQ(enc(""), "");
    // One byte encodes as two characters plus "==", two bytes as three plus "=".
    EXPECT_EQ(enc("f"), "Zg==");
    EXPECT_EQ(enc("fo"), "Zm8=");
    EXPECT_EQ(enc("foo"), "Zm9v");
    EXPECT_EQ(enc("foobar"), "Zm9vYmFy");
    // Bytes 0xFB 0xFF use '+' and '/' from the standard alphabet.
    EXPECT_EQ(base64Encode(Bytes{0xFB, 0xFF}), "+/8=");
}

TEST(Base64, DecodeIsForgiving) {
    const auto dec = [](const std::string& s) { return bytesToString(base64Decode(s)); };
    EXPECT_EQ(dec(""), "");
    // Whitespace is skipped. Decoding stops at the first padding, so "Zg==Zm9v" gives "f". A lone
    // trailing character, worth only 6 bits, is dropped. '-' and '_' are skipped rather than read
    // as digits.
    EXPECT_EQ(dec("Zm9v\nYm Fy"), "foobar");
    EXPECT_EQ(dec("Zg==Zm9v"), "f");
    EXPECT_EQ(dec("Zm9vY"), "foo");
    EXPECT_EQ(dec("Zm-9_v"), "foo");
    EXPECT_EQ(base64Decode("+/8="), (Bytes{0xFB, 0xFF}));
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    // Every one of the 256 byte values must come back.
    EXPECT_EQ(base64Decode(base64Encode(all)), all);
}

}  // namespace
}  // namespace zelvarin
