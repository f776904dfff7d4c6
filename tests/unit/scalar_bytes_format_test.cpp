// Scalars formatted from raw bytes must read exactly as LLDB shows the same values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "variables/float_text.h"
#include "variables/scalar_bytes_format.h"

using namespace lldb_debug;

namespace {

// Starts the output with "<" and strips it afterwards, so a passing case also shows that
// AppendScalarText appends rather than overwrites; a false return gives "unsupported".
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
    // Each little-endian case is also run reversed as big-endian; for example, 0f 27 read
    // little-endian is 0x270f, which is 9999.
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
    // Named escapes cover 0, 7 to 13 and 27 (as \e). Other bytes below 32, and bytes from 0x7f up,
    // get two lowercase hex digits. The single quote, backslash and double quote are left bare.
    for (const Case& c : cases) EXPECT_EQ(Text(ScalarKind::Char, {c.byte}), c.text) << int(c.byte);
}

TEST(ScalarBytesFormat, BoolIsTrueForAnyNonZeroByte) {
    EXPECT_EQ(Text(ScalarKind::Bool, {0}), "false");
    for (uint8_t b : {1, 2, 255}) EXPECT_EQ(Text(ScalarKind::Bool, {b}), "true");
}

std::string DoubleText(double value, uint32_t padding = 6) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::string out;
    // 52 and 11 are the fraction and exponent widths of an IEEE double; padding defaults to 6.
    AppendIeeeFloatText(bits, 52, 11, padding, &out);
    return out;
}

std::string FloatText(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &bits, 4);  // the host is little-endian here, as the debuggees
    // The four bytes go through the whole AppendScalarText path as a Float layout, while
    // DoubleText calls the IEEE formatter directly.
    return Text(ScalarKind::Float, bytes);
}

// The shortest text that round-trips the type, cut and rounded the way LLDB does.
TEST(ScalarBytesFormat, FloatsReadWithLldbsDigitsAndExponents) {
    struct Case {
        double value;
        const char* text;
    } const doubles[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {0.1, "0.10000000000000001"},
        {1.5, "1.5"},
        {-2.25, "-2.25"},
        {100.0, "100"},
        {1234567.0, "1234567"},
        {1e16, "1.0E+16"},
        {1e22, "1.0E+22"},
        {1.0 / 3, "0.33333333333333331"},
        {0.000001, "9.9999999999999995E-7"},
        {0.0001, "0.0001"},
        {5e-324, "4.9406564584124654E-324"},
        {1.7976931348623157e308, "1.7976931348623157E+308"},
        {__builtin_inf(), "+Inf"},
        {-__builtin_inf(), "-Inf"},
        {__builtin_nan(""), "NaN"},
        {-__builtin_nan(""), "NaN"},
    };
    // At padding 6, doubles print 17 significant digits with trailing zeros dropped, so 0.1 shows
    // its binary error while 1.5 stays short. 1234567 stays plain, but 1e16 and 1e-6 switch to an
    // exponent that keeps a fraction digit, as in 1.0E+16. Infinities keep their sign; both NaNs
    // print as NaN.
    for (const Case& c : doubles) EXPECT_EQ(DoubleText(c.value), c.text) << c.text;
    // Floats print 9 significant digits, so 0.1f reads 0.100000001.
    EXPECT_EQ(FloatText(0.1f), "0.100000001");
    EXPECT_EQ(FloatText(-0.0f), "-0");
    EXPECT_EQ(FloatText(3.40282347e38f), "3.40282347E+38");
    EXPECT_EQ(FloatText(1e-45f), "1.40129846E-45");
    EXPECT_EQ(FloatText(16777216.0f), "16777216");
}

// The target's padding limit decides where the exponent starts; 0 means always.
TEST(ScalarBytesFormat, FloatPaddingLimitMovesTheSwitchToAnExponent) {
    struct Case {
        double value;
        uint32_t padding;
        const char* text;
    } const cases[] = {
        {1.5, 0, "1.5E+0"},   {0.0, 0, "0.0E+0"},  {-0.0, 0, "-0.0E+0"}, {100.0, 0, "1.0E+2"},
        {100.0, 2, "100"},    {1000.0, 2, "1.0E+3"}, {0.01, 2, "0.01"},   {0.001, 2, "1.0E-3"},
        {1e16, 20, "10000000000000000"}, {123456789012345678.0, 20, "1.2345678901234568E+17"},
    };
    // At limit 2, 100 needs two padding zeros and stays plain, while 1000 needs three and
    // switches. At limit 20, 1e16 is plain, but 123456789012345678 still switches, rounded to
    // 1.2345678901234568E+17.
    for (const Case& c : cases) EXPECT_EQ(DoubleText(c.value, c.padding), c.text) << c.text << " / " << c.padding;
}

TEST(ScalarBytesFormat, RefusesLayoutsItCannotFormatExactly) {
    // 3- and 16-byte integers, a 2-byte char, a 4-byte bool and 2- or 10-byte floats are all
    // refused rather than formatted approximately.
    EXPECT_EQ(Text(ScalarKind::Signed, {1, 2, 3}), "unsupported");
    EXPECT_EQ(Text(ScalarKind::Signed, std::vector<uint8_t>(16, 0)), "unsupported");
    EXPECT_EQ(Text(ScalarKind::Char, {'a', 0}), "unsupported");
    EXPECT_EQ(Text(ScalarKind::Bool, {0, 0, 0, 0}), "unsupported");
    EXPECT_EQ(Text(ScalarKind::Float, {0, 0}), "unsupported");
    EXPECT_EQ(Text(ScalarKind::Float, std::vector<uint8_t>(10, 0)), "unsupported");
    std::string out = "kept";
    // A null byte pointer is refused even with a valid 4-byte signed layout, and the output string
    // keeps its earlier text.
    EXPECT_FALSE(AppendScalarText({ScalarKind::Signed, 4, false}, nullptr, &out));
    EXPECT_EQ(out, "kept");
}

}  // namespace
