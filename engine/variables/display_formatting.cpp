/*
 * Turns LLDB's value, summary and type-name strings into the text and category a variables view
 * shows. Type tests lowercase the name and look for exact names, substrings or dotted suffixes.
 * FormatDisplayValueWith tries boolean, unsigned byte, signed byte and char readings, then the
 * summary, then an object-header summary from its callback, then the raw value, returning the
 * first non-empty result. FormatDisplayValue supplies that callback from the frame, and
 * VariableCategoryFromTypeName picks the first matching test, so test order settles names that fit
 * several.
 */
#include "variables/display_formatting.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kotlin/kotlin_char_text.h"
#include "kotlin/kotlin_object_decoding.h"
#include "support/ascii_case.h"

namespace lldb_debug {
namespace {

// Case-sensitive substring test; callers pass text already lowered by AsciiLower.
bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

bool ContainsAny(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        if (Contains(text, word)) return true;
    }
    return false;
}

bool EqualsAny(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        if (text == word) return true;
    }
    return false;
}

bool EndsWithAny(const std::string& lower, std::initializer_list<const char*> suffixes) {
    for (const char* suffix : suffixes) {
        if (TypeLowerEndsWith(lower, suffix)) return true;
    }
    return false;
}

// Passes spaces and tabs only; text must not be null.
const char* SkipBlanks(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

// Null and "" count alike, so checks on optional LLDB strings need no separate null test.
bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// -1 marks a non-hex byte, which lets the quoted-byte parser end a short escape.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// First of the candidates (walk stops at a null one, empty ones are passed over)
// that parses as an LLDB quoted byte.
bool FirstQuotedByte(std::initializer_list<const char*> candidates, uint8_t* out) {
    for (const char* text : candidates) {
        if (text == nullptr) return false;
        if (text[0] == '\0') continue;
        if (ParseLldbQuotedByte(text, out)) return true;
    }
    return false;
}

// Exact C++ names or Kotlin dotted suffixes; for example "kotlin.uint" matches by its ".uint"
// suffix.
bool IsScalarTypeName(const std::string& lower) {
    return KotlinBoxedScalarCppPrimitiveNameMatch(lower) || KotlinBoxedScalarUnsignedCppNameMatch(lower) ||
           KotlinBoxedScalarKotlinPrimitiveSuffixMatch(lower) || KotlinBoxedScalarKotlinUnsignedSuffixMatch(lower);
}

}  // namespace

bool TypeLowerEndsWith(const std::string& lower, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // The size check keeps a suffix longer than the text from matching.
    return lower.size() >= n && lower.compare(lower.size() - n, n, suffix) == 0;
}

// Any type with "bool" in it qualifies, while a parent type must contain "boolean".
bool TypeLooksBoolean(const char* t) { return !Empty(t) && Contains(AsciiLower(t), "bool"); }
bool ParentLooksBoolean(const char* p) { return !Empty(p) && Contains(AsciiLower(p), "boolean"); }

bool TypeLooksKotlinByte(const char* t) {
    if (Empty(t)) return false;
    const std::string lower = AsciiLower(t);
    // The ".byte" suffix must be preceded by more text. "kotlin.ubyte" matches none of these
    // tests, which leaves unsigned bytes to their own branch.
    return EqualsAny(lower, {"byte", "int8_t", "schar", "signed char"}) || Contains(lower, "kotlin.byte") ||
           (lower.size() > 4 && TypeLowerEndsWith(lower, ".byte"));
}

// Only "0x" or "0X" followed by zeros up to the end: "0x0000" is null, "0x0 " is not, and a bare
// "0x" also passes.
bool IsNullPointerValue(const char* v) {
    if (v == nullptr || v[0] != '0' || (v[1] != 'x' && v[1] != 'X')) return false;
    for (const char* p = v + 2; *p != '\0'; ++p) {
        if (*p != '0') return false;
    }
    return true;
}

bool IsKotlinEmptySingletonCollectionType(const char* t) { return !Empty(t) && Contains(AsciiLower(t), "emptylist"); }

bool KotlinBoxedScalarCppPrimitiveNameMatch(const std::string& lower) {
    return EqualsAny(lower, {"int", "long", "char", "bool", "byte", "short", "float", "double", "boolean", "long long"});
}

bool KotlinBoxedScalarUnsignedCppNameMatch(const std::string& lower) {
    return EqualsAny(lower, {"uint8_t", "uint16_t", "uint32_t", "uint64_t", "unsigned int", "unsigned char",
                             "unsigned long", "unsigned short", "unsigned long long"});
}

bool KotlinBoxedScalarKotlinPrimitiveSuffixMatch(const std::string& lower) {
    return EndsWithAny(lower, {".int", ".long", ".short", ".byte", ".char", ".float", ".double", ".boolean", ".bool"});
}

bool KotlinBoxedScalarKotlinUnsignedSuffixMatch(const std::string& lower) {
    return EndsWithAny(lower, {".ubyte", ".ushort", ".uint", ".ulong"});
}

// Trailing '?' marks are stripped first, so "kotlin.Int?" lowers to "kotlin.int" and matches.
bool KotlinBoxedScalarNeverExpand(const char* t) {
    if (Empty(t)) return false;
    std::string lower = AsciiLower(t);
    while (!lower.empty() && lower.back() == '?') lower.pop_back();
    return IsScalarTypeName(lower);
}

bool ScalarNameStopsExpansion(const char* staticTypeName, const char* resolvedTypeName) {
    if (KotlinBoxedScalarNeverExpand(staticTypeName)) return true;
    // The resolved name counts only when the static type is not an ObjHeader pointer.
    return !TypeLooksObjheaderPtr(staticTypeName) && KotlinBoxedScalarNeverExpand(resolvedTypeName);
}

// Accepts leading blanks, one quoted byte and an immediate closing quote; *out is written only on
// success. "'A'" gives 65, "'\x7f'" gives 127, "'\101'" gives 65 and "'\n'" gives 10.
bool ParseLldbQuotedByte(const char* text, uint8_t* out) {
    if (text == nullptr || out == nullptr) return false;
    const char* p = SkipBlanks(text);
    if (*p != '\'') return false;
    ++p;
    // An empty "''" or an unterminated quote is not a byte.
    if (*p == '\0' || *p == '\'') return false;
    unsigned value = 0;
    if (*p != '\\') {
        value = static_cast<unsigned char>(*p++);
    } else {
        ++p;
        const char letter = *p;
        if (letter == 'x' || letter == 'X') {
            // p still points at the 'x', so p[1] is the first digit; one or two hex digits are
            // read.
            const int first = HexDigit(p[1]);
            if (first < 0) return false;
            value = static_cast<unsigned>(first);
            p += 2;
            const int second = HexDigit(*p);
            if (second >= 0) {
                value = value * 16 + static_cast<unsigned>(second);
                ++p;
            }
        } else if (letter >= '0' && letter <= '7') {
            int digits = 0;
            while (digits < 3 && *p >= '0' && *p <= '7') {
                // Up to three octal digits are read, reduced mod 256: "'\777'" builds 511 and
                // yields 255.
                value = (value * 8 + static_cast<unsigned>(*p - '0')) % 256;
                ++p;
                ++digits;
            }
        } else {
            switch (letter) {
                case '\'': value = 39; break;
                case '\\': value = 92; break;
                case 'n': value = 10; break;
                case 'r': value = 13; break;
                case 't': value = 9; break;
                default: return false;
            }
            ++p;
        }
    }
    // Anything between the byte and the closing quote, as in "'ab'", fails the parse.
    if (*p != '\'') return false;
    *out = static_cast<uint8_t>(value);
    return true;
}

std::string FormatBooleanChar(const char* value, const char* parentTypeName, const char* typeName) {
    if (!TypeLooksBoolean(typeName) && !ParentLooksBoolean(parentTypeName)) return "";
    if (Empty(value)) return "";
    uint8_t byte = 0;
    // A parsed byte of zero reads as false and any other byte as true.
    if (ParseLldbQuotedByte(value, &byte)) return byte == 0 ? "false" : "true";
    const std::string text = value;
    // Only quoted text the parser rejected gets past here; unquoted values give "", so the caller
    // can then try a bare 0 or 1.
    if (text.size() < 3 || text.front() != '\'' || text.back() != '\'') return "";
    const bool isFalse = Contains(text, "\\x00") || Contains(text, "'\\0'") || (text.size() == 3 && text[1] == '0');
    return isFalse ? "false" : "true";
}

std::string FormatKotlinCharDisplay(const char* typeName, const char* name, const char* value, const char* summary) {
    if (Empty(typeName)) return "";
    const std::string lower = AsciiLower(typeName);
    // A short or int16_t counts as a char only when the variable's name mentions "char".
    const bool isChar = lower == "char" || Contains(lower, "kotlin.char") || TypeLowerEndsWith(lower, ".char") ||
                        ((lower == "short" || lower == "int16_t") && !Empty(name) && Contains(AsciiLower(name), "char"));
    if (!isChar) return "";
    // Tries the value, then the summary; a null value stops the walk, and text starting "{bool}"
    // is passed over.
    for (const char* candidate : {value, summary}) {
        if (candidate == nullptr) break;
        if (candidate[0] == '\0') continue;
        const char* text = SkipBlanks(candidate);
        if (std::strncmp(text, "{bool}", 6) == 0) continue;
        uint8_t byte = 0;
        if (*text == '\'' && ParseLldbQuotedByte(text, &byte)) return KotlinCharDisplayFromCodeUnit(byte);
        char* end = nullptr;
        // strtol reads a leading decimal number, so "65 'A'" gives 65; negatives and values above
        // 65535 fall through to the next candidate.
        const long number = std::strtol(text, &end, 10);
        if (end != text && number >= 0 && number <= 65535) {
            return KotlinCharDisplayFromCodeUnit(static_cast<uint16_t>(number));
        }
    }
    return "";
}

std::string FormatDisplayValueWith(const FormatDisplayValueParams& p,
                                   const std::function<std::string(const char*, const char*)>& objheaderSummary) {
    if (TypeLooksBoolean(p.typeName) || ParentLooksBoolean(p.parentTypeName)) {
        std::string text = FormatBooleanChar(p.value, p.parentTypeName, p.typeName);
        if (!text.empty()) return text;
        if (p.value != nullptr) {
            const char* v = SkipBlanks(p.value);
            // A bare "0" or "1", optionally followed by a space, when no quoted form was found.
            if ((v[0] == '0' || v[0] == '1') && (v[1] == '\0' || v[1] == ' ')) return v[0] == '0' ? "false" : "true";
        }
    }
    const std::string lowerType = AsciiLower(p.typeName);
    uint8_t byte = 0;
    if (lowerType == "unsigned char" || lowerType == "uint8_t" || Contains(lowerType, "kotlin.ubyte") ||
        TypeLowerEndsWith(lowerType, ".ubyte")) {
        // The summary is tried before the value for both byte readings.
        if (FirstQuotedByte({p.summary, p.value}, &byte)) return KotlinCharDisplayFromCodeUnit(byte);
    }
    if (TypeLooksKotlinByte(p.typeName) && FirstQuotedByte({p.summary, p.value}, &byte)) {
        // The byte is reinterpreted as signed, so "'\xff'" shows -1.
        return std::to_string(static_cast<int>(static_cast<int8_t>(byte)));
    }
    std::string charText = FormatKotlinCharDisplay(p.typeName, p.name, p.value, p.summary);
    if (!charText.empty()) return charText;
    // From here on, a non-empty summary wins over the object-header lookup and the raw value.
    if (!Empty(p.summary)) return p.summary;
    // The lookup runs for ObjHeader pointer types or any value starting "0x"; an empty answer
    // falls through to the raw value.
    if (TypeLooksObjheaderPtr(p.typeName) || (p.value != nullptr && std::strncmp(p.value, "0x", 2) == 0)) {
        std::string text = objheaderSummary(p.summary, p.value);
        if (!text.empty()) return text;
    }
    return p.value != nullptr ? p.value : "";
}

std::string FormatDisplayValue(const FormatDisplayValueParams& p) {
    return FormatDisplayValueWith(p, [&p](const char* summary, const char* value) {
        // Without a frame the lookup gives "", so the raw value is shown.
        if (p.frame == nullptr) return std::string();
        return ResolveObjheaderSummary(*p.frame, summary, value);
    });
}

VariableCategory VariableCategoryFromTypeName(const char* typeName, const char* value) {
    if (Empty(typeName)) return VariableCategory::Other;
    const std::string t = AsciiLower(typeName);
    // Value tests come before every name test: an ObjHeader whose value mentions "sequence" is a
    // Sequence, and an all-zero hex value is NullPointer whatever the type.
    if (value != nullptr) {
        if (Contains(t, "objheader") && Contains(AsciiLower(value), "sequence")) return VariableCategory::Sequence;
        // value[2] != '\0' keeps a bare "0x" from counting as null.
        if (value[0] == '0' && (value[1] == 'x' || value[1] == 'X') && value[2] != '\0' && IsNullPointerValue(value)) {
            return VariableCategory::NullPointer;
        }
    }
    using C = VariableCategory;
    // Substring tests run in a fixed order, so a name holding words from several lists takes the
    // earliest; for example "stringbuilder" is String.
    if (ContainsAny(t, {"string", "charsequence"})) return C::String;
    if (ContainsAny(t, {"array", "intarray", "longarray", "bytearray", "chararray", "floatarray", "doublearray",
                        "booleanarray"})) {
        return C::Array;
    }
    if (ContainsAny(t, {"list", "arraylist", "linkedlist", "mutablelist"})) return C::List;
    if (ContainsAny(t, {"set", "hashset", "linkedhashset", "treeset", "mutableset"})) return C::Set;
    if (ContainsAny(t, {"map", "hashmap", "linkedhashmap", "treemap", "mutablemap"})) return C::Map;
    if (Contains(t, "sequence")) return C::Sequence;
    if (ContainsAny(t, {"pair", "triple"})) return C::Tuple;
    if (ContainsAny(t, {"intrange", "longrange", "charrange", "uintrange"})) return C::Range;
    if (Contains(t, "result") && Contains(t, "kotlin")) return C::Result;
    if (Contains(t, "enum")) return C::Enum;
    if (ContainsAny(t, {"function", "kfunction"})) return C::Function;
    if (ContainsAny(t, {"throwable", "exception", "error"})) return C::Throwable;
    if (Contains(t, "lazy")) return C::Lazy;
    // Only an exact "unit" or a ".unit" part matches, so a name like "community" is left to the
    // later tests.
    if (t == "unit" || Contains(t, ".unit")) return C::Unit;
    if (Contains(t, "regex")) return C::Regex;
    if (IsScalarTypeName(t)) return C::Primitive;
    // rfind at 0 tests the prefix: any dotted name outside "kotlin." that matched nothing above is
    // a user type.
    if (t.rfind("kotlin.", 0) != 0 && Contains(t, ".")) return C::UserType;
    return C::Other;
}

}  // namespace lldb_debug
