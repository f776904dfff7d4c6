/*
 * Turns one scalar read from raw target bytes into the text LLDB shows for it by default.
 * ScalarLayoutSupported states which kind and size pairs are handled. AppendScalarText checks that
 * first, assembles the bytes into a 64-bit integer in the layout's byte order, then writes the
 * kind's text: true or false, a quoted character, a decimal integer, or an IEEE float through
 * AppendIeeeFloatText.
 */
#include "variables/scalar_bytes_format.h"

#include "support/hex_text.h"
#include "support/number_text.h"
#include "variables/float_text.h"

namespace lldb_debug {
namespace {

// Folds the bytes in most significant first. For little endian that walks from the last byte back,
// so bytes 0x34 0x12 with size 2 give 0x1234.
uint64_t ReadUnsigned(const uint8_t* bytes, uint32_t size, bool bigEndian) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < size; ++i) {
        const uint32_t at = bigEndian ? i : size - 1 - i;
        value = (value << 8) | bytes[at];
    }
    return value;
}

// Twenty digits hold the largest uint64_t. The sign is written separately, so a negative value is
// passed as its magnitude.
void AppendDecimal(uint64_t magnitude, bool negative, std::string* out) {
    char digits[20];
    const size_t n = WriteDecimal(magnitude, digits, sizeof digits);
    if (negative) out->push_back('-');
    out->append(digits, n);
}

// Known control bytes get short escapes, printable ASCII is written bare, and every other byte
// becomes a \x escape through AppendHexByte, e.g. '\x80'.
void AppendQuotedChar(uint8_t c, std::string* out) {
    out->push_back('\'');
    const char* escape = nullptr;
    switch (c) {
        case 0: escape = "\\0"; break;
        case 7: escape = "\\a"; break;
        case 8: escape = "\\b"; break;
        case 9: escape = "\\t"; break;
        case 10: escape = "\\n"; break;
        case 11: escape = "\\v"; break;
        case 12: escape = "\\f"; break;
        case 13: escape = "\\r"; break;
        case 27: escape = "\\e"; break;
        default: break;
    }
    if (escape != nullptr) {
        out->append(escape);
    } else if (c >= 0x20 && c < 0x7f) {
        out->push_back(static_cast<char>(c));  // quote and backslash stay bare, as LLDB shows them
    } else {
        out->append("\\x");
        AppendHexByte(*out, c);
    }
    out->push_back('\'');
}

}  // namespace

bool ScalarLayoutSupported(const ScalarLayout& layout) {
    switch (layout.kind) {
        case ScalarKind::Bool:
        case ScalarKind::Char:
            return layout.byteSize == 1;
        case ScalarKind::Signed:
        case ScalarKind::Unsigned:
            return layout.byteSize == 1 || layout.byteSize == 2 || layout.byteSize == 4 || layout.byteSize == 8;
        case ScalarKind::Float:
            return layout.byteSize == 4 || layout.byteSize == 8;
    }
    return false;
}

bool AppendScalarText(const ScalarLayout& layout, const uint8_t* bytes, std::string* out) {
    // On an unsupported layout or null pointer nothing is appended.
    if (bytes == nullptr || out == nullptr || !ScalarLayoutSupported(layout)) return false;
    const uint64_t raw = ReadUnsigned(bytes, layout.byteSize, layout.bigEndian);
    switch (layout.kind) {
        case ScalarKind::Bool:
            out->append(raw != 0 ? "true" : "false");
            return true;
        case ScalarKind::Char:
            AppendQuotedChar(static_cast<uint8_t>(raw), out);
            return true;
        case ScalarKind::Unsigned:
            AppendDecimal(raw, false, out);
            return true;
        case ScalarKind::Signed: {
            const uint32_t bits = layout.byteSize * 8;
            const uint64_t sign = uint64_t{1} << (bits - 1);
            if ((raw & sign) == 0) {
                AppendDecimal(raw, false, out);
            } else {
                // Magnitude of a negative value of `bits` bits, without overflow at the minimum.
                const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
                // Two's complement negation within the value's width. A 1-byte 0xFF gives (~0xFF &
                // 0xFF) + 1 = 1, printed as -1. A 1-byte 0x80 gives 128, printed as -128, so the
                // minimum never overflows a signed type.
                AppendDecimal(((~raw) & mask) + 1, true, out);
            }
            return true;
        }
        case ScalarKind::Float:
            if (layout.byteSize == 4) {
                // The pairs 23, 8 and 52, 11 are the fraction and exponent widths of IEEE single
                // and double precision.
                AppendIeeeFloatText(raw, 23, 8, layout.floatZeroPadding, out);
            } else {
                AppendIeeeFloatText(raw, 52, 11, layout.floatZeroPadding, out);
            }
            return true;
    }
    return false;
}

}  // namespace lldb_debug
