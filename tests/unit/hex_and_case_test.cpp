/*
 * Checks the hex formatting helpers and the ASCII case helpers against tables of inputs and
 * expected text. The cases cover unpadded lowercase digits, sixteen-digit 0x-prefixed pointer
 * text, two-digit bytes appended to a string, folding of ASCII letters only, and case-insensitive
 * substring search that treats null and empty text as no match.
 */
#include <gtest/gtest.h>

#include "support/ascii_case.h"
#include "support/hex_text.h"

using namespace lldb_debug;

namespace {

TEST(HexText, DigitsPaddingAndBytes) {
    const struct {
        uint64_t value;
        const char* digits;
        const char* padded;
    } table[] = {
        {0, "0", "0x0000000000000000"},
        {0xA, "a", "0x000000000000000a"},
        {0x7ffe1234abcd, "7ffe1234abcd", "0x00007ffe1234abcd"},
        {UINT64_MAX, "ffffffffffffffff", "0xffffffffffffffff"},
    };
    for (const auto& c : table) {
        EXPECT_EQ(LowerHex(c.value), c.digits);
        EXPECT_EQ(PaddedPointerText(c.value), c.padded);
    }
    std::string bytes;
    // Each byte appends exactly two lowercase digits and keeps its leading zero, so the four bytes
    // give eight characters.
    for (uint8_t b : {0x00, 0x0F, 0xA0, 0xFF}) AppendHexByte(bytes, b);
    EXPECT_EQ(bytes, "000fa0ff");
}

TEST(AsciiCase, FoldsAsciiOnlyAndFindsWordsAnywhere) {
    EXPECT_EQ(AsciiLower("ObjHeader *"), "objheader *");
    EXPECT_EQ(AsciiLower(static_cast<const char*>(nullptr)), "");
    // Bytes of UTF-8 text are never folded, whatever the host locale says.
    EXPECT_EQ(AsciiLower("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9");

    const struct {
        const char* text;
        bool found;
    } table[] = {
        {"ObjHeader *", true}, {"struct OBJHEADER", true}, {"objheade", false},
        {"ObjHead", false},    {"", false},                {nullptr, false},
    };
    for (const auto& c : table) {
        EXPECT_EQ(ContainsIgnoringCase(c.text, "objheader"), c.found) << (c.text ? c.text : "(null)");
    }
}

}  // namespace
