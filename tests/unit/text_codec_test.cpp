/*
 * Checks the nativescope text conversions: UTF-8 bytes to UTF-16 units, UTF-16 units to UTF-8,
 * little-endian UTF-16 bytes to UTF-8, and the ASCII check. Two parameterised tables each pair one
 * input with its exact expected output. A round trip then covers every Unicode scalar value. A
 * last table runs each little-endian byte case through both the byte decoder and the unit encoder
 * to show they agree. In every malformed case here, the bad input turns into U+FFFD rather than an
 * error.
 */
#include "support/text_codec.h"

#include <gtest/gtest.h>

#include <vector>

using nativescope::IsAllAscii;
using nativescope::Utf16UnitsToUtf8;
using nativescope::Utf8ToUtf16Units;

namespace {

struct DecodeCase {
    const char* label;
    std::string bytes;
    std::u16string units;
};

class Utf8Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decoding, GivesExpectedUnits) {
    EXPECT_EQ(Utf8ToUtf16Units(GetParam().bytes), GetParam().units) << GetParam().label;
}

// One U+FFFD unit; the decoding table builds its expected outputs from it, one per rejected byte.
const std::u16string R(1, u'\uFFFD');

// Each byte of an invalid or truncated sequence becomes its own U+FFFD, so the overlong E0 80 80
// gives three. A bad continuation byte is decoded afresh rather than swallowed, so C3 then ( gives
// U+FFFD then (. The literal "a\x80" "b" is split so that b is not read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Decoding,
    ::testing::Values(
        DecodeCase{"two-byte e-acute", "caf\xC3\xA9", u"caf\u00E9"},
        DecodeCase{"four-byte emoji", "\xF0\x9F\x98\x80", u"\U0001F600"},
        DecodeCase{"lone 0xFF", "\xFF", R},
        DecodeCase{"overlong 3-byte NUL", std::string("\xE0\x80\x80", 3), R + R + R},
        DecodeCase{"encoded surrogate", "\xED\xA0\x80", R + R + R},
        DecodeCase{"truncated 2-byte at end", "ab\xC3", u"ab" + R},
        DecodeCase{"truncated 3-byte at end", "\xE2\x82", R + R},
        DecodeCase{"truncated 4-byte at end", "\xF0\x9F\x98", R + R + R},
        DecodeCase{"overlong lead C0", "\xC0\xAF", R + R},
        DecodeCase{"lead above F4", "\xF5\x80\x80\x80", R + R + R + R},
        DecodeCase{"code point above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        DecodeCase{"stray continuation", "a\x80" "b", u"a" + R + u"b"},
        DecodeCase{"bad continuation keeps next byte", "\xC3(", R + u"("},
        DecodeCase{"three-byte euro", "\xE2\x82\xAC", u"\u20AC"},
        DecodeCase{"embedded NUL kept", std::string("a\0\xC3\xA9", 4), std::u16string(u"a\0\u00E9", 3)}));

TEST(Utf8Ascii, DetectsHighBytesAnywhere) {
    // Built with an explicit length so the embedded NUL is kept; a NUL counts as ASCII.
    EXPECT_TRUE(IsAllAscii(std::string("abc\0def", 7)));
    EXPECT_FALSE(IsAllAscii("abc\x80"));
    EXPECT_TRUE(IsAllAscii(""));
}

struct EncodeCase {
    const char* label;
    std::u16string units;
    std::string bytes;
};

class Utf16Encoding : public ::testing::TestWithParam<EncodeCase> {};

// Passes the units as a pointer and a count, the form Utf16UnitsToUtf8 takes.
std::string Encode(const std::u16string& units) { return Utf16UnitsToUtf8(units.data(), units.size()); }

TEST_P(Utf16Encoding, GivesValidUtf8) { EXPECT_EQ(Encode(GetParam().units), GetParam().bytes) << GetParam().label; }

// The UTF-8 encoding of U+FFFD.
const std::string kReplacementBytes = "\xEF\xBF\xBD";

// Each unpaired surrogate becomes U+FFFD and the unit after it is still decoded, so two highs then
// a low give U+FFFD followed by the pair of the second high and the low. U+0000 is written as a
// single zero byte.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf16Encoding,
    ::testing::Values(
        EncodeCase{"ascii", u"abc", "abc"},
        EncodeCase{"U+0000 is a NUL byte, not C0 80", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        EncodeCase{"two-byte", u"caf\u00E9", "caf\xC3\xA9"},
        EncodeCase{"three-byte", u"\u20AC\uFFFF", "\xE2\x82\xAC\xEF\xBF\xBF"},
        EncodeCase{"surrogate pair is one four-byte sequence", u"abc\U0001F600", "abc\xF0\x9F\x98\x80"},
        EncodeCase{"highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        EncodeCase{"unpaired high at end", std::u16string(u"a") + char16_t(0xD83D), "a" + kReplacementBytes},
        EncodeCase{"unpaired low", std::u16string(1, char16_t(0xDE00)) + u"b", kReplacementBytes + "b"},
        EncodeCase{"high followed by non-surrogate keeps it",
                   std::u16string(1, char16_t(0xD83D)) + u"x", kReplacementBytes + "x"},
        EncodeCase{"two highs then a low pair the second",
                   std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
                   kReplacementBytes + "\xF0\x9F\x98\x80"},
        EncodeCase{"reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)},
                   kReplacementBytes + kReplacementBytes}));

// Every well-formed sequence of code points survives UTF-16 -> UTF-8 -> UTF-16,
// and each UTF-8 result decodes without a replacement character.
TEST(Utf16RoundTrip, EveryCodePointSurvives) {
    std::u16string all;
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Skips the surrogate range, which holds no scalar values, leaving 0x110000 - 0x800 =
        // 1,112,064 code points.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        if (cp < 0x10000) {
            all.push_back(static_cast<char16_t>(cp));
        } else {
            // For U+1F600, cp - 0x10000 = 0xF600; its top ten bits, 0x3D, give the high unit
            // 0xD83D and its low ten bits, 0x200, give the low unit 0xDE00.
            all.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    // One comparison covers both directions, since a wrong or replaced unit anywhere would make
    // the decoded units differ.
    EXPECT_EQ(Utf8ToUtf16Units(Encode(all)), all);
}

}  // namespace

namespace {

// Kotlin string data read from memory is little-endian UTF-16 and takes the same
// path as Java text: an unpaired surrogate is U+FFFD there too, and a final odd
// byte (a truncated read) is dropped.
TEST(Utf16LittleEndian, KotlinPayloadsDecodeLikeJavaUnits) {
    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
        std::string text;
    } table[] = {
        {"pair", {0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
        {"high then letter", {0x3D, 0xD8, 'A', 0}, "\xEF\xBF\xBD" "A"},
        {"lone low", {0x00, 0xDE}, "\xEF\xBF\xBD"},
        {"high cut by the odd byte", {'a', 0, 0x3D, 0xD8, 0x00}, "a\xEF\xBF\xBD"},
        {"odd byte dropped", {'a', 0, 'b'}, "a"},
        {"one byte", {'a'}, ""},
        {"NUL unit kept", {'a', 0, 0, 0, 'b', 0}, std::string("a\0b", 3)},
    };
    for (const auto& c : table) {
        EXPECT_EQ(nativescope::Utf16leBytesToUtf8(c.bytes.data(), c.bytes.size()), c.text) << c.label;
        std::u16string units;
        // Builds the units by hand, low byte first, and stops before an odd final byte, so the
        // unit encoder must give the same text as the byte decoder.
        for (size_t i = 0; i + 1 < c.bytes.size(); i += 2) {
            units.push_back(static_cast<char16_t>(c.bytes[i] | (c.bytes[i + 1] << 8)));
        }
        EXPECT_EQ(Utf16UnitsToUtf8(units.data(), units.size()), c.text) << c.label;
    }
    // A null pointer yields an empty string even with a nonzero length.
    EXPECT_EQ(nativescope::Utf16leBytesToUtf8(nullptr, 4), "");
}

}  // namespace
