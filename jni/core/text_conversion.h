// The one codec between engine text (UTF-8) and the UTF-16 units of Java strings.
#pragma once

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

}  // namespace nativescope
