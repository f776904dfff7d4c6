// How a Kotlin Char shows on a row: the character quoted (escaped when it is not
// printable ASCII), then its code unit in decimal.
#pragma once

#include <cstdint>
#include <string>

namespace lldb_debug {

std::string KotlinCharDisplayFromCodeUnit(uint16_t codeUnit);

}  // namespace lldb_debug
