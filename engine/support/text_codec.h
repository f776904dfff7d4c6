// The one codec between engine text (UTF-8) and UTF-16: the units of Java strings and
// the UTF-16 data of Kotlin strings read from debuggee memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nativescope {

bool IsAllAscii(const std::string& text);

// Decodes every byte; each malformed lead or sequence yields U+FFFD and consumes
// exactly one byte. Embedded NUL bytes are kept as U+0000.
std::u16string Utf8ToUtf16Units(const std::string& text);

// Encodes UTF-16 units as UTF-8. Surrogate pairs become one four-byte sequence,
// U+0000 becomes a NUL byte, and an unpaired surrogate becomes U+FFFD, so the
// result is always valid UTF-8 and any well-formed Java string round-trips.
std::string Utf16UnitsToUtf8(const char16_t* units, size_t count);

// The same over little-endian byte pairs; a final odd byte is dropped.
std::string Utf16leBytesToUtf8(const uint8_t* bytes, size_t length);

// Appends one code point (at most 0x10FFFF) in the standard UTF-8 bit layout.
void Utf8AppendCodepoint(std::string& out, uint32_t codepoint);

}  // namespace nativescope
