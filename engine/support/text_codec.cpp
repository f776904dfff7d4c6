/*
 * Converts between UTF-8 engine text and UTF-16 code units without ever failing: malformed UTF-8
 * and unpaired surrogates each become U+FFFD. Utf8ToUtf16Units checks lead and continuation bytes
 * and rejects overlong forms, surrogate code points and values past U+10FFFF. Utf16UnitsToUtf8
 * joins surrogate pairs and hands each code point to Utf8AppendCodepoint, and the little-endian
 * byte decoder reaches the same path through it.
 */
#include "support/text_codec.h"

namespace nativescope {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

// True when `count` continuation bytes follow position i inside the text.
bool HasContinuations(const std::string& text, size_t i, size_t count) {
    // i < text.size() at every call, so the subtraction cannot wrap; the test fails when fewer
    // than count bytes follow i.
    if (text.size() - i <= count) return false;
    for (size_t k = 1; k <= count; ++k) {
        if (!IsContinuation(static_cast<unsigned char>(text[i + k]))) return false;
    }
    return true;
}

}  // namespace

bool IsAllAscii(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

std::u16string Utf8ToUtf16Units(const std::string& text) {
    std::u16string units;
    units.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // Payload bits of the continuation byte at i + k; it is only called after HasContinuations
        // has checked that byte.
        auto cont = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(text[i + k]) & 0x3F); };
        if (lead < 0x80) {
            units.push_back(lead);
            i += 1;
        } else if (lead >= 0xC2 && lead <= 0xDF && HasContinuations(text, i, 1)) {
            units.push_back(static_cast<char16_t>(((lead & 0x1F) << 6) | cont(1)));
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF && HasContinuations(text, i, 2)) {
            const uint32_t cp = ((lead & 0x0Fu) << 12) | (cont(1) << 6) | cont(2);
            // Rejects overlong three-byte forms below 0x800 and surrogate values; only the lead is
            // consumed, so each following continuation byte then yields its own U+FFFD.
            if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
                units.push_back(static_cast<char16_t>(cp));
                i += 3;
            } else {
                units.push_back(kReplacement);
                i += 1;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4 && HasContinuations(text, i, 3)) {
            const uint32_t cp = ((lead & 0x07u) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
            if (cp >= 0x10000 && cp <= 0x10FFFF) {
                // Splits a supplementary code point: 0x1F600 gives v 0xF600, high unit 0xD83D and
                // low unit 0xDE00.
                const uint32_t v = cp - 0x10000;
                units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
                units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
                i += 4;
            } else {
                units.push_back(kReplacement);
                i += 1;
            }
        } else {
            units.push_back(kReplacement);
            i += 1;
        }
    }
    return units;
}

std::string Utf16UnitsToUtf8(const char16_t* units, size_t count) {
    std::string text;
    text.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t unit = units[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // A high surrogate joins only an immediately following low one: 0xD83D, 0xDE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (high && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            Utf8AppendCodepoint(text, 0x10000 + ((unit - 0xD800) << 10) + (static_cast<uint32_t>(units[i + 1]) - 0xDC00));
            ++i;
        } else if (high || low) {
            Utf8AppendCodepoint(text, kReplacement);
        } else {
            Utf8AppendCodepoint(text, unit);
        }
    }
    return text;
}

std::string Utf16leBytesToUtf8(const uint8_t* bytes, size_t length) {
    if (bytes == nullptr || length < 2) return "";
    // length / 2 drops an odd final byte; each unit takes its low byte first, so 0x41 0x00 is 'A'.
    std::u16string units(length / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return Utf16UnitsToUtf8(units.data(), units.size());
}

void Utf8AppendCodepoint(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | ((cp >> 18) & 0x07)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace nativescope
