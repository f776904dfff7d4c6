/*
 * Lower-cases and searches text by ASCII rules only, changing just 'A' to 'Z'.
 */
#include "support/ascii_case.h"

#include <cstring>

namespace lldb_debug {
namespace {
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string AsciiLower(std::string text) {
    for (char& c : text) c = LowerChar(c);
    return text;
}

std::string AsciiLower(const char* text) { return AsciiLower(std::string(text != nullptr ? text : "")); }

// An empty lowerWord matches any non-empty text. Upper-case letters in lowerWord never match.
bool ContainsIgnoringCase(const char* text, const char* lowerWord) {
    if (text == nullptr) return false;
    const size_t n = std::strlen(lowerWord);
    for (const char* p = text; *p != '\0'; ++p) {
        size_t i = 0;
        while (i < n && p[i] != '\0' && LowerChar(p[i]) == lowerWord[i]) ++i;
        if (i == n) return true;
    }
    return false;
}

}  // namespace lldb_debug
