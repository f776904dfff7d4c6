// How a Kotlin Char shows on a row, from its UTF-16 code unit.
#include "kotlin/kotlin_char_text.h"

#include <cstdio>

namespace lldb_debug {

std::string KotlinCharDisplayFromCodeUnit(uint16_t c) {
    std::string body;
    char buffer[16];
    if (c >= 0x20 && c <= 0x7E) {
        if (c == '\'') {
            body = "\\'";
        } else if (c == '\\') {
            body = "\\\\";
        } else {
            body = std::string(1, static_cast<char>(c));
        }
    } else if (c <= 0xFF) {
        std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(c));
        body = buffer;
    } else {
        std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
        body = buffer;
    }
    return "'" + body + "' " + std::to_string(c);
}

}  // namespace lldb_debug
