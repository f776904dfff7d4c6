// Number text written into and read from caller buffers, without allocating,
// for code that runs where the heap may not be used (after fork()).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lldb_debug {

// Lower-case hex digits of `value`: no leading zeros, or exactly `width` digits
// when width > 0. Returns the count written, 0 when it does not fit.
size_t WriteHex(uint64_t value, int width, char* out, size_t capacity);

// Decimal digits of `value`; the count written, 0 when it does not fit.
size_t WriteDecimal(uint64_t value, char* out, size_t capacity);

// Parses lower- or upper-case hex digits at `text` (at most 16); stops at the
// first other byte. `digits` receives how many were read (0 = no number).
uint64_t ReadHex(const char* text, size_t length, size_t* digits);

}  // namespace lldb_debug
