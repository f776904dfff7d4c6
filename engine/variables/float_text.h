// Text of an IEEE float or double exactly as LLDB's default float format shows it:
// LLVM's APFloat::toString with the shortest precision that still round-trips the
// type (9 digits for float, 17 for double), the target's limit of zeros written
// out before switching to an exponent, and trailing zeros dropped.
#pragma once

#include <cstdint>
#include <string>

namespace lldb_debug {

// `bits` holds the value's raw bits (the low 32 for a float); `mantissaBits` is
// 23 or 52, `exponentBits` 8 or 11. Appends the text to `out`.
void AppendIeeeFloatText(uint64_t bits, uint32_t mantissaBits, uint32_t exponentBits, uint32_t maxZeroPadding,
                         std::string* out);

}  // namespace lldb_debug
