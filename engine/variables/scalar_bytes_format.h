// Text of one scalar read from target memory, exactly as LLDB shows the same value
// with its default format (SBValue::GetValue). Only the kinds whose text is known
// byte for byte are covered; callers ask LLDB for anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lldb_debug {

enum class ScalarKind {
    Bool,      // "false" for 0, "true" for anything else
    Char,      // one byte, quoted: 'A', '\n', '\x80'
    Signed,    // two's complement, decimal
    Unsigned,  // decimal
    Float,     // IEEE single (4 bytes) or double (8 bytes), as LLDB's float format shows it
};

struct ScalarLayout {
    ScalarKind kind = ScalarKind::Signed;
    uint32_t byteSize = 0;  // 1, 2, 4 or 8 (1 for Bool and Char, 4 or 8 for Float)
    bool bigEndian = false;
    uint32_t floatZeroPadding = 6;  // zeros a Float writes out before it switches to an exponent
};

// Whether values of this layout can be formatted at all.
bool ScalarLayoutSupported(const ScalarLayout& layout);

// Appends the text of the element at `bytes` (layout.byteSize bytes) to `out`.
// False, with `out` unchanged, when the layout is not supported.
bool AppendScalarText(const ScalarLayout& layout, const uint8_t* bytes, std::string* out);

}  // namespace lldb_debug
