// Scalars formatted from raw bytes must read exactly as LLDB shows the same values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scalar_bytes_format.h"

using namespace lldb_debug;

namespace {

std::string Text(ScalarKind kind, std::vector<uint8_t> bytes, bool bigEndian = false) {
    std::string out = "<";
    const ScalarLayout layout{kind, static_cast<uint32_t>(bytes.size()), bigEndian};
    if (!AppendScalarText(layout, bytes.data(), &out)) return "unsupported";
    return out.substr(1);
}

TEST(ScalarBytesFormat, IntegersInEveryWidthAndByteOrder) {
    struct Case {
        ScalarKind kind;
        std::vector<uint8_t> bytes;  // little-endian
        const char* text;
    } const cases[] = {
        {ScalarKind::Signed, {0x00}, "0"},
        {ScalarKind::Signed, {0xff}, "-1"},
        {ScalarKind::Signed, {0x80}, "-128"},
        {ScalarKind::Signed, {0x00, 0x80}, "-32768"},
        {ScalarKind::Signed, {0xff, 0x7f}, "32767"},
        {ScalarKind::Unsigned, {0xff, 0xff}, "65535"},
        {ScalarKind::Signed, {0x00, 0x00, 0x00, 0x80}, "-2147483648"},
        {ScalarKind::Signed, {0xff, 0xff, 0xff, 0x7f}, "2147483647"},
        {ScalarKind::Signed, {0x0f, 0x27, 0x00, 0x00}, "9999"},
        {ScalarKind::Unsigned, {0xff, 0xff, 0xff, 0xff}, "4294967295"},
        {ScalarKind::Signed, {0, 0, 0, 0, 0, 0, 0, 0x80}, "-9223372036854775808"},
        {ScalarKind::Signed, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}, "9223372036854775807"},
        {ScalarKind::Signed, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "-1"},
        {ScalarKind::Unsigned, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "18446744073709551615"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.kind, c.bytes), c.text);
        const std::vector<uint8_t> reversed(c.bytes.rbegin(), c.bytes.rend());
        EXPECT_EQ(Text(c.kind, reversed, true), c.text) << "big-endian";
    }
}

TEST(ScalarBytesFormat, CharsAreQuotedWithLldbEscapes) {
    struct Case {
        uint8_t byte;
        const char* text;
    } const cases[] = {
        {0, "'\\0'"},    {1, "'\\x01'"},  {7, "'\\a'"},    {8, "'\\b'"},   {9, "'\\t'"},  {10, "'\\n'"},
        {11, "'\\v'"},   {12, "'\\f'"},   {13, "'\\r'"},   {14, "'\\x0e'"}, {27, "'\\e'"}, {31, "'\\x1f'"},
        {' ', "' '"},    {'\'', "'''"},   {'\\', "'\\'"},  {'"', "'\"'"},  {'A', "'A'"},  {'~', "'~'"},
        {0x7f, "'\\x7f'"}, {0x80, "'\\x80'"}, {0xc8, "'\\xc8'"}, {0xfe, "'\\xfe'"}, {0xff, "'\\xff'"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(ScalarKind::Char, {c.byte}), c.text) << int(c.byte);
}

TEST(ScalarBytesFormat, BoolIsTrueForAnyNonZeroByte) {
    EXPECT_EQ(Text(ScalarKind::Bool, {0}), "false");
    for (uint8_t b : {1, 2, 255}) EXPECT_EQ(Text(ScalarKind::Bool, {b}), "true");
}

TEST(ScalarBytesFormat, RefusesLayoutsItCannotFormatExactly) {
    EXPECT_EQ(Text(ScalarKind::Signed, {1, 2, 3}), "unsupported");
    EXPECT_EQ(Text(ScalarKind::Signed, std::vector<uint8_t>(16, 0)), "unsupported");
    EXPECT_EQ(Text(ScalarKind::Char, {'a', 0}), "unsupported");
    EXPECT_EQ(Text(ScalarKind::Bool, {0, 0, 0, 0}), "unsupported");
    std::string out = "kept";
    EXPECT_FALSE(AppendScalarText({ScalarKind::Signed, 4, false}, nullptr, &out));
    EXPECT_EQ(out, "kept");
}

}  // namespace
