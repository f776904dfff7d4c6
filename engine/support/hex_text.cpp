/*
 * Writes numbers as lower-case hex from one digit table: trimmed, padded to sixteen digits after
 * "0x", or as a byte's two digits.
 */
#include "support/hex_text.h"

namespace lldb_debug {
namespace {
constexpr char kDigits[] = "0123456789abcdef";
}  // namespace

std::string LowerHex(uint64_t value) {
    // Sixteen nibbles hold any 64-bit value. The do-while writes "0" for zero.
    char buffer[16];
    size_t first = sizeof buffer;
    do {
        buffer[--first] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    return std::string(buffer + first, sizeof buffer - first);
}

std::string PaddedPointerText(uint64_t value) {
    std::string text = "0x";
    for (int shift = 60; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
    return text;
}

void AppendHexByte(std::string& out, uint8_t byte) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

}  // namespace lldb_debug
