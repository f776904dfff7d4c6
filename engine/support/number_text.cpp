/*
 * Formats unsigned 64-bit values as hex or decimal digits into caller buffers and parses hex
 * digits back, all without allocating. The writers never add a NUL: each returns its digit count,
 * or 0 when the digits do not fit, so callers place any terminator themselves.
 */
#include "support/number_text.h"

namespace lldb_debug {

size_t WriteHex(uint64_t value, int width, char* out, size_t capacity) {
    static const char kDigits[] = "0123456789abcdef";
    char digits[16];
    size_t count = 0;
    // Digits come out lowest first and are copied back in reverse; the do-while makes 0 give the
    // single digit "0".
    do {
        digits[count++] = kDigits[value & 0xf];
        value >>= 4;
    } while (value != 0 && count < sizeof digits);
    if (value != 0) return 0;
    size_t total = count;
    // A width pads with leading zeros but never truncates: WriteHex(0x2a, 4) gives "002a", while
    // WriteHex(0x12345, 4) returns 0.
    if (width > 0) {
        if (count > static_cast<size_t>(width)) return 0;
        total = static_cast<size_t>(width);
    }
    if (total > capacity) return 0;
    size_t at = 0;
    for (; at < total - count; ++at) out[at] = '0';
    while (count > 0) out[at++] = digits[--count];
    return total;
}

size_t WriteDecimal(uint64_t value, char* out, size_t capacity) {
    char digits[20];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (count > capacity) return 0;
    for (size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
    return count;
}

uint64_t ReadHex(const char* text, size_t length, size_t* digits) {
    uint64_t value = 0;
    size_t i = 0;
    // Reads at most 16 digits, so "1fG" gives 0x1f with 2 digits, and a longer run stops after its
    // 16th digit.
    for (; i < length && i < 16; ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
        value = (value << 4) | digit;
    }
    if (digits != nullptr) *digits = i;
    return value;
}
}  // namespace lldb_debug
