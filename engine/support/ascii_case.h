// ASCII-only case folding for type names and value texts (locale-independent).
#pragma once

#include <string>

namespace lldb_debug {

std::string AsciiLower(std::string text);
// Null gives "".
std::string AsciiLower(const char* text);
// Whether `text` contains `lowerWord` (given in lower case), ignoring ASCII case. Null text: false.
bool ContainsIgnoringCase(const char* text, const char* lowerWord);

}  // namespace lldb_debug
