// Lower-case hexadecimal text for addresses, bytes and ids.
#pragma once

#include <cstdint>
#include <string>

namespace lldb_debug {

// The digits only, no leading zeros ("0" for 0).
std::string LowerHex(uint64_t value);
// "0x" and all sixteen digits, the way pointers are shown in rows.
std::string PaddedPointerText(uint64_t value);
// Two digits.
void AppendHexByte(std::string& out, uint8_t byte);

}  // namespace lldb_debug
