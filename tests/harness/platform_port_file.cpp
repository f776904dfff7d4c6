/*
 * Classifies the text of the platform's port file: blank text means not written yet, a decimal
 * number from 1 to 65535 with only surrounding whitespace is a port, and anything else is invalid.
 */
#include "platform_port_file.h"

namespace nativescope_testing {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

PortFileReading ParsePortFileText(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    PortFileReading reading;
    if (begin == end) return reading;
    reading.kind = PortFileReading::Kind::kInvalid;
    long value = 0;
    for (size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return reading;
        value = value * 10 + (c - '0');
        if (value > 65535) return reading;  // also stops long digit strings from overflowing
    }
    // Zero, including "000", is invalid because it names no listening port.
    if (value == 0) return reading;
    reading.kind = PortFileReading::Kind::kPort;
    reading.port = static_cast<int>(value);
    return reading;
}

}  // namespace nativescope_testing
