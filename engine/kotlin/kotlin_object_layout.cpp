/*
 * Decodes Kotlin/Native objects straight from target memory into class layouts, snapshots,
 * one-line display text and child rows. ReadKotlinObject reads an object's head and hands its
 * header word to KotlinLayoutCache::ForHeaderWord. That cache builds layouts with
 * ReadKotlinClassLayout from the type-info block and its extended info, and keeps one entry per
 * block, failures included. The resulting snapshot feeds the display functions and
 * DecodeKotlinChildren, which sends strings to slice decoding, arrays to element decoding and
 * other objects to field decoding. Every read passes through ReadExact, which rejects address 0
 * and ranges that wrap, and KotlinDisplayText bounds every row.
 */
#include "kotlin/kotlin_object_layout.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kotlin/kotlin_char_text.h"
#include "kotlin/kotlin_collections.h"
#include "support/hex_text.h"

namespace lldb_debug {

// Byte i is shifted to bits 8*i, so {0x34, 0x12} with size 2 gives 0x1234; callers pass sizes of 1
// to 8.
uint64_t KotlinLoadLe(const uint8_t* bytes, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

namespace {

// Decoding is limited to targets whose address size equals this word; ReadKotlinClassLayout and
// ReadKotlinObject return nothing for any other size.
constexpr uint32_t kWord = kKotlinWord;
// Type-info block: +8 extended info, +20 instance size.
constexpr uint32_t kTypeInfoPrefix = 24;
// Extended info as read below: field count at +0, then pointers to the offset table (+8), the
// runtime-type table (+16) and the name-pointer table (+24).
constexpr uint32_t kExtendedInfoPrefix = 32;
// Arrays: +8 element count, elements from +16.
constexpr uint32_t kArrayLengthOffset = 8;
// Also the end of the smallest head that still holds an array's or string's count at +8.
constexpr uint32_t kArrayDataOffset = kKotlinArrayDataOffset;
// First read of an instance: enough for most objects, strings' heads and array heads.
constexpr size_t kFirstObjectRead = 64;
// The smallest page a target maps memory in.
constexpr uint64_t kMinPageSize = 4096;
// Bulk element reads are split into pieces of at most this many bytes.
constexpr size_t kMaxBulkRead = 1u << 20;
// Field names are read in aligned pieces so that no read crosses a page it does not need.
constexpr size_t kNameChunk = 64;
// Elements shown on an array's row.
constexpr uint32_t kArrayPreviewElements = 8;
constexpr auto& kEllipsis = kKotlinEllipsis;

constexpr auto& LoadLe = KotlinLoadLe;

// True when [address, address + size) does not wrap past UINT64_MAX: UINT64_MAX with size 1 fits,
// with size 2 it does not; a size of 0 always fits.
bool Fits(uint64_t address, uint64_t size) { return size == 0 || address <= UINT64_MAX - (size - 1); }

// A zero-size read succeeds without calling the reader, but only at a nonzero address.
bool ReadExact(const TargetMemory& memory, uint64_t address, void* buffer, size_t size) {
    if (!memory.read || address == 0 || !Fits(address, size)) return false;
    return size == 0 || memory.read(address, buffer, size);
}

// The vector is sized to `size` before the read, so callers may index it even when the read fails.
bool ReadVector(const TargetMemory& memory, uint64_t address, size_t size, std::vector<uint8_t>* out) {
    out->assign(size, 0);
    return ReadExact(memory, address, out->data(), size);
}

// A NUL-terminated name of 1..kMaxKotlinFieldNameLength bytes, or false.
bool ReadFieldName(const TargetMemory& memory, uint64_t address, std::string* out) {
    out->clear();
    uint64_t at = address;
    // Keeps reading while the collected name is not yet over the limit; a name that reaches past
    // it without a NUL fails at the end of the loop.
    while (out->size() <= kMaxKotlinFieldNameLength) {
        // Each chunk runs to the next 64-byte boundary: at 0x1030 (offset 48 into its chunk) only
        // 16 bytes are read. Pages are multiples of 64 bytes, so no read crosses into a page the
        // name does not reach.
        const size_t chunk = kNameChunk - static_cast<size_t>(at % kNameChunk);
        char buffer[kNameChunk];
        if (!ReadExact(memory, at, buffer, chunk)) return false;
        const void* nul = std::memchr(buffer, '\0', chunk);
        if (nul != nullptr) {
            out->append(buffer, static_cast<const char*>(nul) - buffer);
            // A NUL at the first byte gives an empty name, which fails.
            return !out->empty() && out->size() <= kMaxKotlinFieldNameLength;
        }
        out->append(buffer, chunk);
        at += chunk;
    }
    return false;
}

// Runtime type codes 2 through 10 inclusive count as scalar for boxed-value detection.
bool IsScalarRuntimeType(uint8_t type) { return type >= 2 && type <= 10; }

// A string is given an array-shaped layout of 2-byte Int16 units and no fields; its characters are
// decoded by the KotlinString functions, not through this layout's element type.
std::shared_ptr<KotlinClassLayout> StringLayout(uint64_t typeInfo, std::string name) {
    auto layout = std::make_shared<KotlinClassLayout>();
    layout->typeInfo = typeInfo;
    layout->className = std::move(name);
    layout->isArray = true;
    layout->elementType = static_cast<uint8_t>(KotlinRuntimeType::Int16);
    layout->elementSize = 2;
    return layout;
}

std::string DecimalSigned(int64_t value) { return std::to_string(value); }

// Kotlin's Float/Double.toString: plain notation for 1e-3 <= |x| < 1e7, else
// d.dddE±n; always at least one digit after the point.
template <typename T>
std::string KotlinFloatText(T value) {
    // Worked cases: 1234.5 gives "1.2345e+03", digits "12345", exponent 3, so "1234.5". 0.00125
    // gives exponent -3, so "0." + "00" + "125". 1e6 pads "1" with six zeros to "1000000.0". 1e7
    // leaves the plain range and becomes "1.0E7".
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char buffer[64];
    // to_chars with no precision writes the shortest digits that read back to the same value.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, result.ptr);
    std::string sign;
    if (sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const size_t e = sci.find('e');
    std::string digits = sci.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    // atoi accepts the sign after 'e', so "+03" gives 3 and "-03" gives -3.
    const int exponent = std::atoi(sci.c_str() + e + 1);
    const T magnitude = std::fabs(value);
    if (magnitude >= static_cast<T>(1e-3) && magnitude < static_cast<T>(1e7)) {
        std::string out;
        if (exponent >= 0) {
            std::string whole = digits.substr(0, std::min<size_t>(digits.size(), exponent + 1));
            whole.append(static_cast<size_t>(exponent + 1) - whole.size(), '0');
            std::string fraction = digits.size() > static_cast<size_t>(exponent + 1) ? digits.substr(exponent + 1) : "0";
            out = whole + "." + fraction;
        } else {
            out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        }
        return sign + out;
    }
    std::string mantissa = digits.substr(0, 1) + "." + (digits.size() > 1 ? digits.substr(1) : "0");
    return sign + mantissa + "E" + std::to_string(exponent);
}

// For example, "<corrupt string: count 5000000>".
std::string CorruptText(const char* what, uint64_t count) {
    return std::string("<corrupt ") + what + ": count " + std::to_string(count) + ">";
}

// At most `units` characters of a string, a cut marked by an ellipsis.
std::string StringText(const TargetMemory& memory, const KotlinObjectSnapshot& s, uint64_t units) {
    // Reads only the first `units` code units, so the cost of a row does not grow with the
    // string's length.
    if (s.string.corrupt) return CorruptText("string", s.string.count);
    std::string text = KotlinStringUnitsFromMemory(memory, s.address, s.string, 0, units);
    if (s.string.units > units) text += kEllipsis;
    return text;
}

// The same in quotes; a corrupt string is not quoted.
std::string QuotedString(const TargetMemory& memory, const KotlinObjectSnapshot& s, uint64_t units) {
    if (s.string.corrupt) return CorruptText("string", s.string.count);
    return "\"" + StringText(memory, s, units) + "\"";
}

// The one-line text of a reference that is not Decoded.
std::string UndecodedText(const KotlinObjectSnapshot& object, bool shortName) {
    // Corrupt and Opaque are only set once a layout exists, so layout is non-null in those cases.
    // Unnamed means a type info was found but no layout was built. Any other state falls to the
    // invalid-reference text.
    switch (object.state) {
        case KotlinObjectState::Corrupt:
            return CorruptText(object.layout->IsString() ? "string" : "array", object.arrayLength);
        case KotlinObjectState::Opaque:
            return (shortName ? object.layout->ShortName() : object.layout->className) + "@" +
                   LowerHex(object.address);
        case KotlinObjectState::Unnamed: return "<unnamed object " + PaddedPointerText(object.address) + ">";
        default: break;
    }
    return "<invalid reference " + PaddedPointerText(object.address) + ">";
}

// Element types of the runtime's own array classes, for type infos without a field table.
uint8_t ArrayElementTypeOfClass(const std::string& name) {
    static const struct {
        const char* name;
        KotlinRuntimeType type;
    } kArrays[] = {
        {"kotlin.Array", KotlinRuntimeType::ObjectRef},     {"kotlin.ByteArray", KotlinRuntimeType::Int8},
        {"kotlin.ShortArray", KotlinRuntimeType::Int16},    {"kotlin.CharArray", KotlinRuntimeType::Int16},
        {"kotlin.IntArray", KotlinRuntimeType::Int32},      {"kotlin.LongArray", KotlinRuntimeType::Int64},
        {"kotlin.FloatArray", KotlinRuntimeType::Float32},  {"kotlin.DoubleArray", KotlinRuntimeType::Float64},
        {"kotlin.BooleanArray", KotlinRuntimeType::Boolean},
    };
    for (const auto& array : kArrays) {
        if (name == array.name) return static_cast<uint8_t>(array.type);
    }
    return 0;
}

}  // namespace

// Bounded by kMaxKotlinDisplayLength code units, with an ellipsis when the string is longer.
std::string KotlinStringPreview(const TargetMemory& memory, const KotlinObjectSnapshot& s) {
    return StringText(memory, s, kMaxKotlinDisplayLength);
}

namespace {

// Selects character display for Int16 values in these two runtime classes; in other classes a
// field's own isChar mark does the same job.
bool IsCharClass(const KotlinClassLayout& layout) {
    return layout.className == "kotlin.Char" || layout.className == "kotlin.CharArray";
}

// Null when the runtime type has no size or the field runs past the bytes held: offset 20 with an
// 8-byte type against 24 bytes gives null.
const uint8_t* FieldBytes(const KotlinObjectSnapshot& object, const KotlinField& field) {
    const uint32_t size = KotlinRuntimeTypeSize(field.runtimeType);
    if (size == 0 || static_cast<uint64_t>(field.offset) + size > object.bytes.size()) return nullptr;
    return object.bytes.data() + field.offset;
}

}  // namespace

// A one-level summary of a referenced object, used inside another object's row. Ordinary objects
// show only "Name()" or "Name(…)", and collections are shown at depth 1. Nested references
// therefore cannot recurse without bound.
std::string KotlinNestedDisplay(const TargetMemory& memory, KotlinLayoutCache& cache, uint64_t reference) {
    if (reference == 0) return "null";
    const KotlinObjectSnapshot nested = ReadKotlinObject(memory, cache, reference, true);
    if (!nested.valid()) return UndecodedText(nested, true);
    const KotlinClassLayout& layout = *nested.layout;
    if (layout.IsString()) return QuotedString(memory, nested, kMaxKotlinDisplayLength);
    if (layout.IsBoxedScalar()) return KotlinObjectDisplay(memory, cache, nested);
    if (layout.isArray) return layout.ShortName() + "(size=" + std::to_string(nested.arrayLength) + ")";
    const KotlinCollectionView collection = KotlinCollectionOf(memory, cache, nested);
    if (collection.valid()) return KotlinCollectionDisplay(memory, cache, collection, 1);
    return layout.ShortName() + (layout.fields.empty() ? "()" : "(" + std::string(kKotlinEllipsis) + ")");
}

// A null reference counts as decoded, with type kotlin.Any? and text "null". For a non-null one,
// collections get the first chance to fill the value; everything else gets its text from
// KotlinReferenceDisplay and its child count from KotlinChildCount.
KotlinDecodedValue DecodeKotlinReference(const TargetMemory& memory, KotlinLayoutCache& cache, uint64_t reference) {
    KotlinDecodedValue out;
    out.runtimeType = static_cast<uint8_t>(KotlinRuntimeType::ObjectRef);
    out.reference = reference;
    out.rawText = PaddedPointerText(reference);
    if (reference == 0) {
        out.typeName = "kotlin.Any?";
        out.valueText = "null";
        out.decodedReference = true;
        return out;
    }
    const KotlinObjectSnapshot object = ReadKotlinObject(memory, cache, reference, true);
    out.state = object.state;
    out.decodedReference = object.valid();
    // Without a layout (unreadable memory or an unnamed type), the type falls back to kotlin.Any?.
    out.typeName = object.layout != nullptr ? object.layout->className : "kotlin.Any?";
    if (object.valid() && DecodeKotlinCollection(memory, cache, object, &out)) return out;
    out.valueText = KotlinReferenceDisplay(memory, cache, object);
    out.childCount = KotlinChildCount(object);
    return out;
}

namespace {

// Slices [first, last) of a string cut on its row, read in one go; each slice
// lists kKotlinStringSliceUnits characters.
std::vector<KotlinDecodedValue> DecodeStringSlices(const TargetMemory& memory, const KotlinObjectSnapshot& s,
                                                   size_t first, size_t last) {
    // Slice i covers units [i*S, min((i+1)*S, units)), where S is kKotlinStringSliceUnits. With
    // first = 2 and last = 4 the window is [2S, min(4S, units)).
    std::vector<KotlinDecodedValue> out;
    const uint64_t from = first * kKotlinStringSliceUnits;
    const uint64_t to = std::min<uint64_t>(last * kKotlinStringSliceUnits, s.string.units);
    if (from >= to) return out;
    // One read for the window, then the slices are decoded from it as from memory.
    const bool oneByte = s.string.where.encoding == 1;
    const uint64_t unitBytes = oneByte ? 1 : 2;
    // The window reaches one unit past each end, clipped to the string. This lets each slice's
    // decoding see the unit beside its edges to settle a cut surrogate pair; the slices themselves
    // never overlap.
    const uint64_t readFrom = from > 0 ? from - 1 : 0;
    const uint64_t readTo = std::min<uint64_t>(to + 1, s.string.units);
    const uint64_t base = s.address + s.string.where.offset + unitBytes * readFrom;
    std::vector<uint8_t> window;
    if (!ReadVector(memory, base, static_cast<size_t>(unitBytes * (readTo - readFrom)), &window)) return out;
    TargetMemory local;
    local.addressByteSize = memory.addressByteSize;
    local.read = [&](uint64_t address, void* buffer, size_t size) {
        if (address < base || address - base + size > window.size()) return false;
        std::memcpy(buffer, window.data() + (address - base), size);
        return true;
    };
    for (size_t i = first; i < last; ++i) {
        const uint64_t start = i * kKotlinStringSliceUnits;
        const uint64_t end = std::min<uint64_t>(start + kKotlinStringSliceUnits, s.string.units);
        KotlinDecodedValue slice;
        slice.name = "[" + std::to_string(start) + ".." + std::to_string(end - 1) + "]";
        slice.typeName = "kotlin.String";
        slice.valueText =
            "\"" + KotlinStringUnitsFromMemory(local, s.address, s.string, start, end - start) + "\"";
        slice.rawText = slice.valueText;
        // The row's address is that of the slice's first code unit in target memory.
        slice.address = s.address + s.string.where.offset + unitBytes * start;
        out.push_back(std::move(slice));
    }
    return out;
}

// An Int16 value shown as a character is typed kotlin.Char; everything else takes its scalar type
// name, which is empty for non-scalar codes.
void DecodeScalar(uint8_t runtimeType, const uint8_t* bytes, bool asChar, KotlinDecodedValue* out) {
    out->runtimeType = runtimeType;
    out->typeName = asChar && runtimeType == static_cast<uint8_t>(KotlinRuntimeType::Int16)
                        ? "kotlin.Char"
                        : KotlinScalarTypeName(runtimeType);
    out->valueText = FormatKotlinScalar(runtimeType, bytes, asChar);
    out->rawText = out->valueText;
}

}  // namespace

// A single UTF-8 character of three bytes. It is appended after a cut, so cut text can exceed its
// limit by these bytes.
const char kKotlinEllipsis[] = "\xE2\x80\xA6";

// Once full, every further piece is refused. On overflow, the text is cut back to a lead byte:
// bytes whose top bits are 10 (masked 0xC0 == 0x80) continue a character, so the cut drops the
// whole split character. The ellipsis is then added and false is returned so callers stop
// appending.
bool KotlinDisplayText::Append(const std::string& piece) {
    if (full_) return false;
    text_ += piece;
    if (text_.size() > kMaxKotlinDisplayLength) {
        size_t cut = kMaxKotlinDisplayLength;
        while (cut > 0 && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) --cut;
        text_.resize(cut);
        text_ += kKotlinEllipsis;
        full_ = true;
    }
    return !full_;
}

// Sizes in bytes as stored in an object or array. Invalid and unknown codes give 0, which
// FieldBytes and the layout checks treat as an unusable type.
uint32_t KotlinRuntimeTypeSize(uint8_t runtimeType) {
    switch (static_cast<KotlinRuntimeType>(runtimeType)) {
        case KotlinRuntimeType::ObjectRef: return 8;
        case KotlinRuntimeType::Int8: return 1;
        case KotlinRuntimeType::Int16: return 2;
        case KotlinRuntimeType::Int32: return 4;
        case KotlinRuntimeType::Int64: return 8;
        case KotlinRuntimeType::Float32: return 4;
        case KotlinRuntimeType::Float64: return 8;
        case KotlinRuntimeType::NativePtr: return 8;
        case KotlinRuntimeType::Boolean: return 1;
        case KotlinRuntimeType::Vector128: return 16;
        case KotlinRuntimeType::Invalid: break;
    }
    return 0;
}

// Empty for ObjectRef and unknown codes.
const char* KotlinScalarTypeName(uint8_t runtimeType) {
    switch (static_cast<KotlinRuntimeType>(runtimeType)) {
        case KotlinRuntimeType::Int8: return "kotlin.Byte";
        case KotlinRuntimeType::Int16: return "kotlin.Short";
        case KotlinRuntimeType::Int32: return "kotlin.Int";
        case KotlinRuntimeType::Int64: return "kotlin.Long";
        case KotlinRuntimeType::Float32: return "kotlin.Float";
        case KotlinRuntimeType::Float64: return "kotlin.Double";
        case KotlinRuntimeType::NativePtr: return "kotlin.native.internal.NativePtr";
        case KotlinRuntimeType::Boolean: return "kotlin.Boolean";
        case KotlinRuntimeType::Vector128: return "kotlin.native.Vector128";
        default: break;
    }
    return "";
}

// A non-array class in the "kotlin." package (rfind at 0 is a prefix test) whose only field is a
// scalar named "value".
bool KotlinClassLayout::IsBoxedScalar() const {
    return !isArray && fields.size() == 1 && fields[0].name == "value" && IsScalarRuntimeType(fields[0].runtimeType) &&
           className.rfind("kotlin.", 0) == 0;
}

// Returns the first field with that name, or null.
const KotlinField* KotlinClassLayout::FieldNamed(const std::string& name) const {
    for (const KotlinField& field : fields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

// The part after the last dot: "kotlin.collections.ArrayList" gives "ArrayList"; a name without
// dots is returned whole.
std::string KotlinClassLayout::ShortName() const {
    const size_t dot = className.rfind('.');
    return dot == std::string::npos ? className : className.substr(dot + 1);
}

// Returns null when the block is not a type info or has no name. Otherwise every inconsistency in
// the extended info degrades to a name-only layout instead of a partly filled one, so any fields
// returned were all checked.
std::shared_ptr<const KotlinClassLayout> ReadKotlinClassLayout(const TargetMemory& memory, uint64_t typeInfo) {
    if (memory.addressByteSize != kWord || typeInfo == 0) return nullptr;
    uint8_t block[kTypeInfoPrefix];
    if (!ReadExact(memory, typeInfo, block, sizeof block)) return nullptr;
    // A type-info block's first word, low two bits cleared, is its own address; ForHeaderWord
    // relies on the same test to tell type infos from meta blocks.
    if ((LoadLe(block, 8) & ~uint64_t{3}) != typeInfo) return nullptr;
    std::string name = KonanClassNameFromTypeInfo(memory, typeInfo);
    if (name.empty()) return nullptr;
    // Strings keep their own decoder; their class is recognised by name alone.
    if (name == "kotlin.String") return StringLayout(typeInfo, std::move(name));

    const uint64_t extended = LoadLe(block + 8, 8);
    const int32_t instanceSize = static_cast<int32_t>(LoadLe(block + 20, 4));
    // Named, fields unknown. Without any table (a release build) the runtime's
    // arrays are still known by their element type; a table that contradicts
    // itself is believed in nothing.
    auto byNameOnly = [&](bool noTable = false) {
        auto named = std::make_shared<KotlinClassLayout>();
        named->typeInfo = typeInfo;
        named->className = name;
        named->fieldsKnown = false;
        // The class-name table is consulted only when there is no extended info at all. It is
        // believed only when the instance size is minus that element's size: kotlin.IntArray with
        // instance size -4 matches Int32's 4 bytes.
        const uint8_t elementType = noTable ? ArrayElementTypeOfClass(name) : 0;
        if (elementType != 0 && instanceSize < 0 &&
            KotlinRuntimeTypeSize(elementType) == -static_cast<int64_t>(instanceSize)) {
            named->isArray = true;
            named->fieldsKnown = true;
            named->elementType = elementType;
            named->elementSize = KotlinRuntimeTypeSize(elementType);
        }
        return named;
    };
    // No extended info: a name and possibly a runtime array, but no fields.
    if (extended == 0) return byNameOnly(true);
    // An instance size of 0 gives no usable shape, so fields are not read.
    if (instanceSize == 0) return byNameOnly();
    uint8_t ext[kExtendedInfoPrefix];
    // An unreadable extended block gives a name only.
    if (!ReadExact(memory, extended, ext, sizeof ext)) return byNameOnly();
    const int32_t fieldsCount = static_cast<int32_t>(LoadLe(ext, 4));

    auto layout = std::make_shared<KotlinClassLayout>();
    layout->typeInfo = typeInfo;
    layout->className = name;
    // Arrays hold minus the element size (-1..-16) in the instance size and minus the element's
    // runtime type (-1..-10) in the field count. A field count of -k gives element type k, whose
    // table size must equal the element size.
    if (instanceSize < 0) {
        // Arrays: minus the element size, and minus the element's runtime type.
        if (instanceSize < -16 || fieldsCount >= 0 || fieldsCount < -10) return byNameOnly();
        const uint8_t elementType = static_cast<uint8_t>(-fieldsCount);
        const uint32_t elementSize = static_cast<uint32_t>(-instanceSize);
        if (KotlinRuntimeTypeSize(elementType) != elementSize) return byNameOnly();
        layout->isArray = true;
        layout->elementType = elementType;
        layout->elementSize = elementSize;
        return layout;
    }
    // An instance must at least hold its header word and stay within kMaxKotlinInstanceSize; the
    // field count must be 0..kMaxKotlinFields.
    if (static_cast<uint32_t>(instanceSize) < kWord || static_cast<uint32_t>(instanceSize) > kMaxKotlinInstanceSize ||
        fieldsCount < 0 || static_cast<uint32_t>(fieldsCount) > kMaxKotlinFields) {
        return byNameOnly();
    }
    layout->instanceSize = static_cast<uint32_t>(instanceSize);
    const uint32_t n = static_cast<uint32_t>(fieldsCount);
    // A class with no fields still gets a complete layout with its instance size.
    if (n == 0) return layout;
    std::vector<uint8_t> offsets, types, names;
    // Three parallel tables: n 4-byte offsets, n 1-byte runtime types and n word-sized pointers to
    // NUL-terminated names.
    if (!ReadVector(memory, LoadLe(ext + 8, 8), 4 * size_t{n}, &offsets) ||
        !ReadVector(memory, LoadLe(ext + 16, 8), n, &types) ||
        !ReadVector(memory, LoadLe(ext + 24, 8), kWord * size_t{n}, &names)) {
        return byNameOnly();
    }
    layout->fields.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        KotlinField field;
        const int32_t offset = static_cast<int32_t>(LoadLe(offsets.data() + 4 * i, 4));
        field.runtimeType = types[i];
        const uint32_t size = KotlinRuntimeTypeSize(field.runtimeType);
        // Each field must lie after the header word and end within the instance. With instance
        // size 24, an 8-byte field at 16 fits (16 + 8 = 24) but one at 20 does not.
        if (size == 0 || offset < static_cast<int32_t>(kWord) ||
            static_cast<uint64_t>(offset) + size > layout->instanceSize) {
            return byNameOnly();
        }
        field.offset = static_cast<uint32_t>(offset);
        // One unreadable name drops the whole field table.
        if (!ReadFieldName(memory, LoadLe(names.data() + kWord * i, kWord), &field.name)) return byNameOnly();
        layout->fields.push_back(std::move(field));
    }
    return layout;
}

// The header word's low two bits are masked off; a word of 0..3 points nowhere. Results are cached
// per block, failures included, so a bad header is resolved once until the cache is cleared.
std::shared_ptr<const KotlinClassLayout> KotlinLayoutCache::ForHeaderWord(const TargetMemory& memory,
                                                                          uint64_t headerWord, bool* typeInfoFound) {
    if (typeInfoFound != nullptr) *typeInfoFound = false;
    if (headerWord <= 3) return nullptr;
    const uint64_t block = headerWord & ~uint64_t{3};
    // Type infos and meta blocks hold pointers: one off a word boundary is neither.
    if (block % kWord != 0) return nullptr;
    {
        // The lock covers only the map. Reads below run unlocked, so two threads missing on one
        // block may both build an entry, and the later store wins.
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = byBlock_.find(block);
        if (it != byBlock_.end()) {
            if (typeInfoFound != nullptr) *typeInfoFound = it->second.typeInfoFound;
            return it->second.layout;
        }
    }
    Entry entry;
    uint64_t first = 0;
    // A block whose first word points back to itself is a type info. Any other first word above 3
    // is taken as the address of a type info, which must pass the same self-reference test.
    if (ReadTargetWordLe(memory, block, &first)) {
        if ((first & ~uint64_t{3}) == block) {
            entry.typeInfoFound = true;
            entry.layout = ReadKotlinClassLayout(memory, block);
        } else if (first > 3) {
            // A meta block: its first word leads to the type-info block. Its own first
            // word is looked at once, so a header that leads nowhere costs one read.
            const uint64_t typeInfo = first & ~uint64_t{3};
            uint64_t self = 0;
            entry.typeInfoFound = ReadTargetWordLe(memory, typeInfo, &self) && (self & ~uint64_t{3}) == typeInfo;
            if (entry.typeInfoFound) entry.layout = ReadKotlinClassLayout(memory, typeInfo);
        }
    }
    // The char-field marker is copied out under the lock so that Mark runs without holding it.
    std::shared_ptr<KotlinCharFields> charFields;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        charFields = charFields_;
    }
    const auto isInt16 = [](const KotlinField& f) {
        return f.runtimeType == static_cast<uint8_t>(KotlinRuntimeType::Int16);
    };
    // Marking works on a copy because cached layouts are shared as const; only layouts with Int16
    // fields are copied.
    if (entry.layout != nullptr && charFields != nullptr &&
        std::any_of(entry.layout->fields.begin(), entry.layout->fields.end(), isInt16)) {
        auto marked = std::make_shared<KotlinClassLayout>(*entry.layout);
        charFields->Mark(*marked);
        entry.layout = std::move(marked);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // At kMaxEntries the whole map is dropped, not single entries; layouts still held by snapshots
    // stay alive through their shared pointers.
    if (byBlock_.size() >= kMaxEntries) byBlock_.clear();
    byBlock_[block] = entry;
    if (typeInfoFound != nullptr) *typeInfoFound = entry.typeInfoFound;
    return entry.layout;
}

// Only layouts built after this call are marked; entries already cached keep what they had.
void KotlinLayoutCache::SetCharFields(std::shared_ptr<KotlinCharFields> charFields) {
    std::lock_guard<std::mutex> lock(mutex_);
    charFields_ = std::move(charFields);
}

size_t KotlinLayoutCache::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return byBlock_.size();
}

// Fails, with the default state, for address 0, a foreign word size or an address off
// kKotlinObjectAlignment. Strings are refused unless allowStrings is set, and a string's
// characters are never read here.
KotlinObjectSnapshot ReadKotlinObject(const TargetMemory& memory, KotlinLayoutCache& cache, uint64_t address,
                                      bool allowStrings) {
    KotlinObjectSnapshot object;
    object.address = address;
    if (address == 0 || memory.addressByteSize != kWord || address % kKotlinObjectAlignment != 0) return object;
    std::vector<uint8_t> bytes;
    // The first read guesses; near the end of a mapping a smaller head still works.
    // Mappings are whole pages, so a first read that fails inside one page means
    // the address is in none, and it is not asked again.
    if (!ReadVector(memory, address, kFirstObjectRead, &bytes)) {
        // If the 64-byte read lies within one page and failed, that page is unmapped. At page
        // offset 0 the object gives up. At offset 4064 (4064 + 64 > 4096) it retries with just the
        // header word, then with a head up to the array data.
        if (address % kMinPageSize + kFirstObjectRead <= kMinPageSize) return object;
        if (!ReadVector(memory, address, kWord, &bytes)) return object;
        std::vector<uint8_t> head;
        if (ReadVector(memory, address, kArrayDataOffset, &head)) bytes = std::move(head);
    }
    const uint64_t header = LoadLe(bytes.data(), kWord);
    bool typeInfoFound = false;
    std::shared_ptr<const KotlinClassLayout> layout = cache.ForHeaderWord(memory, header, &typeInfoFound);
    // Unnamed when a type info was found but no layout was built; an unknown header keeps the
    // default state.
    if (layout == nullptr) {
        if (typeInfoFound) object.state = KotlinObjectState::Unnamed;
        return object;
    }
    if (layout->IsString() && !allowStrings) return object;
    KotlinObjectState state = KotlinObjectState::Decoded;
    if (layout->IsString()) {
        // Count and flags are in the first read unless the object ends a mapping.
        if (bytes.size() >= kArrayDataOffset + 2) {
            object.string = KotlinStringExtentOf(static_cast<uint32_t>(LoadLe(bytes.data() + kArrayLengthOffset, 4)),
                                                 static_cast<uint32_t>(LoadLe(bytes.data() + kArrayDataOffset, 2)),
                                                 kWord);
        } else if (!ReadKotlinStringExtent(memory, address, &object.string)) {
            return object;
        }
        object.arrayLength = object.string.count;
        if (object.string.corrupt) state = KotlinObjectState::Corrupt;
    } else if (layout->isArray) {
        // Without the length word the array cannot be sized, so it is rejected.
        if (bytes.size() < kArrayDataOffset) return object;
        object.arrayLength = static_cast<uint32_t>(LoadLe(bytes.data() + kArrayLengthOffset, 4));
        const uint64_t dataBytes = static_cast<uint64_t>(object.arrayLength) * layout->elementSize;
        // Corrupt when the length is over kMaxKotlinArrayLength or the data would wrap the address
        // space; the snapshot is still returned so its count can be reported.
        if (object.arrayLength > kMaxKotlinArrayLength || !Fits(address, kArrayDataOffset + dataBytes)) {
            state = KotlinObjectState::Corrupt;
        }
    } else if (!layout->fieldsKnown) {
        state = KotlinObjectState::Opaque;
    } else if (bytes.size() < layout->instanceSize) {
        // Fields may lie past the first read; a failed full read rejects the object.
        if (!ReadVector(memory, address, layout->instanceSize, &bytes)) return object;
    } else {
        // Trimmed so FieldBytes bounds every field against the true instance size.
        bytes.resize(layout->instanceSize);
    }
    object.state = state;
    // True when the header led through a meta block rather than straight to the type info.
    object.throughMeta = (header & ~uint64_t{3}) != layout->typeInfo;
    object.layout = std::move(layout);
    object.bytes = std::move(bytes);
    return object;
}

std::string FormatKotlinScalar(uint8_t runtimeType, const uint8_t* bytes, bool asChar) {
    // A null pointer, which FieldBytes returns for a missing field, gives empty text.
    if (bytes == nullptr) return "";
    switch (static_cast<KotlinRuntimeType>(runtimeType)) {
        case KotlinRuntimeType::Int8: return DecimalSigned(static_cast<int8_t>(bytes[0]));
        case KotlinRuntimeType::Int16: {
            const uint16_t unit = static_cast<uint16_t>(LoadLe(bytes, 2));
            return asChar ? KotlinCharDisplayFromCodeUnit(unit) : DecimalSigned(static_cast<int16_t>(unit));
        }
        case KotlinRuntimeType::Int32: return DecimalSigned(static_cast<int32_t>(LoadLe(bytes, 4)));
        case KotlinRuntimeType::Int64: return DecimalSigned(static_cast<int64_t>(LoadLe(bytes, 8)));
        case KotlinRuntimeType::Float32: {
            float value;
            std::memcpy(&value, bytes, 4);
            return KotlinFloatText(value);
        }
        case KotlinRuntimeType::Float64: {
            double value;
            std::memcpy(&value, bytes, 8);
            return KotlinFloatText(value);
        }
        case KotlinRuntimeType::NativePtr: return PaddedPointerText(LoadLe(bytes, 8));
        case KotlinRuntimeType::Boolean: return bytes[0] != 0 ? "true" : "false";
        case KotlinRuntimeType::Vector128: {
            char buffer[40];
            // The high 8 bytes are printed first, so the 16 little-endian bytes read as one
            // 128-bit hex number of 34 characters.
            std::snprintf(buffer, sizeof buffer, "0x%016" PRIx64 "%016" PRIx64, LoadLe(bytes + 8, 8), LoadLe(bytes, 8));
            return buffer;
        }
        default: break;
    }
    return "";
}

std::string KotlinObjectDisplay(const TargetMemory& memory, KotlinLayoutCache& cache,
                                const KotlinObjectSnapshot& object) {
    // An undecoded snapshot gives empty text; KotlinReferenceDisplay is the form that describes
    // one.
    if (!object.valid()) return "";
    const KotlinClassLayout& layout = *object.layout;
    if (layout.IsString()) return QuotedString(memory, object, kMaxKotlinDisplayLength);
    if (layout.IsBoxedScalar()) {
        return FormatKotlinScalar(layout.fields[0].runtimeType, FieldBytes(object, layout.fields[0]),
                                  IsCharClass(layout));
    }
    if (!layout.isArray) {
        const KotlinCollectionView collection = KotlinCollectionOf(memory, cache, object);
        return collection.valid() ? KotlinCollectionDisplay(memory, cache, collection)
                                  : KotlinFieldsDisplay(memory, cache, object);
    }
    KotlinDisplayText text;
    text.Append(layout.ShortName() + "(size=" + std::to_string(object.arrayLength) + ") [");
    // The first elements in one read; referenced objects are named, not opened (collections show their contents).
    const uint32_t size = layout.elementSize;
    uint32_t shown = std::min(object.arrayLength, kArrayPreviewElements);
    std::vector<uint8_t> bytes;
    // Up to eight elements come from a single read. If that read fails, none are shown but the
    // size is kept: "IntArray(size=3) [" then "…]".
    if (shown > 0 && !ReadVector(memory, object.address + kArrayDataOffset, size_t{shown} * size, &bytes)) shown = 0;
    const bool references = layout.elementType == static_cast<uint8_t>(KotlinRuntimeType::ObjectRef);
    for (uint32_t i = 0; i < shown; ++i) {
        const uint8_t* element = bytes.data() + size_t{i} * size;
        const std::string value = references ? KotlinNestedDisplay(memory, cache, LoadLe(element, kWord))
                                             : FormatKotlinScalar(layout.elementType, element, IsCharClass(layout));
        // A false return means the row filled up and already ends in an ellipsis, so the closing
        // bracket is not added.
        if (!text.Append((i == 0 ? "" : ", ") + value)) return text.text();
    }
    // With length 20, eight elements are shown, then ", …]".
    text.Append(object.arrayLength > shown ? std::string(shown > 0 ? ", " : "") + kKotlinEllipsis + "]" : "]");
    return text.text();
}

std::string KotlinFieldsDisplay(const TargetMemory& memory, KotlinLayoutCache& cache,
                                const KotlinObjectSnapshot& object) {
    // Invalid snapshots and arrays go back to KotlinObjectDisplay.
    if (!object.valid() || object.layout->isArray) return KotlinObjectDisplay(memory, cache, object);
    const KotlinClassLayout& layout = *object.layout;
    KotlinDisplayText text;
    text.Append(layout.ShortName() + "(");
    for (size_t i = 0; i < layout.fields.size(); ++i) {
        const KotlinField& field = layout.fields[i];
        std::string value;
        if (field.runtimeType == static_cast<uint8_t>(KotlinRuntimeType::ObjectRef)) {
            const uint8_t* bytes = FieldBytes(object, field);
            // A reference field outside the held bytes shows "?"; a missing scalar shows empty
            // text.
            value = bytes != nullptr ? KotlinNestedDisplay(memory, cache, LoadLe(bytes, kWord)) : "?";
        } else {
            value = FormatKotlinScalar(field.runtimeType, FieldBytes(object, field), field.isChar);
        }
        if (!text.Append((i == 0 ? "" : ", ") + field.name + "=" + value)) return text.text();
    }
    text.Append(")");
    return text.text();
}

std::string KotlinReferenceDisplay(const TargetMemory& memory, KotlinLayoutCache& cache,
                                  const KotlinObjectSnapshot& object) {
    if (!object.valid()) return UndecodedText(object, false);
    // A string referenced from a row shows only kKotlinStringRowUnits units; its children carry
    // the rest.
    if (object.layout->IsString()) return QuotedString(memory, object, kKotlinStringRowUnits);
    return KotlinObjectDisplay(memory, cache, object);
}

KotlinDecodedValue DecodeKotlinField(const TargetMemory& memory, KotlinLayoutCache& cache,
                                     const KotlinObjectSnapshot& object, uint32_t index) {
    KotlinDecodedValue out;
    // Returns an empty value for invalid snapshots, arrays, out-of-range indices and fields
    // outside the held bytes.
    if (!object.valid() || object.layout->isArray || index >= object.layout->fields.size()) return out;
    const KotlinField& field = object.layout->fields[index];
    const uint8_t* bytes = FieldBytes(object, field);
    if (bytes == nullptr) return out;
    if (field.runtimeType == static_cast<uint8_t>(KotlinRuntimeType::ObjectRef)) {
        out = DecodeKotlinReference(memory, cache, LoadLe(bytes, kWord));
    } else {
        // Character display applies when the field itself is marked or the whole class is a Char
        // class.
        DecodeScalar(field.runtimeType, bytes, field.isChar || IsCharClass(*object.layout), &out);
    }
    out.name = field.name;
    out.address = object.address + field.offset;
    return out;
}

// Strings are refused here because DecodeStringSlices handles them. The range is clipped to the
// array's length.
std::vector<KotlinDecodedValue> DecodeKotlinArrayElements(const TargetMemory& memory, KotlinLayoutCache& cache,
                                                          const KotlinObjectSnapshot& array, uint32_t first,
                                                          uint32_t count) {
    std::vector<KotlinDecodedValue> out;
    if (!array.valid() || !array.layout->isArray || array.layout->IsString() || first >= array.arrayLength) return out;
    const uint32_t n = std::min(count, array.arrayLength - first);
    const uint32_t size = array.layout->elementSize;
    const uint64_t start = array.address + kArrayDataOffset + static_cast<uint64_t>(first) * size;
    const bool asChar = IsCharClass(*array.layout);
    const bool references = array.layout->elementType == static_cast<uint8_t>(KotlinRuntimeType::ObjectRef);
    // Pieces of whole elements, each read in one go.
    const uint32_t perPiece = static_cast<uint32_t>(kMaxBulkRead / size);
    std::vector<uint8_t> piece;
    out.reserve(n);
    for (uint32_t done = 0; done < n;) {
        const uint32_t take = std::min(perPiece, n - done);
        const uint64_t at = start + static_cast<uint64_t>(done) * size;
        if (!ReadVector(memory, at, static_cast<size_t>(take) * size, &piece)) break;
        for (uint32_t k = 0; k < take; ++k) {
            const uint8_t* bytes = piece.data() + static_cast<size_t>(k) * size;
            KotlinDecodedValue element;
            if (references) {
                element = DecodeKotlinReference(memory, cache, LoadLe(bytes, kWord));
            } else {
                DecodeScalar(array.layout->elementType, bytes, asChar, &element);
            }
            // Names use the absolute index, so a request starting at 100 yields "[100]", "[101]"
            // and so on.
            element.name = "[" + std::to_string(first + done + k) + "]";
            element.address = at + static_cast<uint64_t>(k) * size;
            out.push_back(std::move(element));
        }
        done += take;
    }
    return out;
}

// Invalid snapshots have zero children, so the early return keeps layout from being dereferenced.
// The range [first, end) is clipped to the child count and to kMaxKotlinChildrenPerRequest.
std::vector<KotlinDecodedValue> DecodeKotlinChildren(const TargetMemory& memory, KotlinLayoutCache& cache,
                                                     const KotlinObjectSnapshot& object, size_t first, size_t end) {
    const uint32_t count = KotlinChildCount(object);
    std::vector<KotlinDecodedValue> out;
    if (first >= count || end <= first) return out;
    const size_t bounded = std::min<size_t>(end, first + kMaxKotlinChildrenPerRequest);
    const uint32_t last = static_cast<uint32_t>(std::min<size_t>(bounded, count));
    if (object.layout->IsString()) return DecodeStringSlices(memory, object, first, last);
    if (object.layout->isArray) {
        return DecodeKotlinArrayElements(memory, cache, object, static_cast<uint32_t>(first),
                                         last - static_cast<uint32_t>(first));
    }
    for (uint32_t i = static_cast<uint32_t>(first); i < last; ++i) {
        out.push_back(DecodeKotlinField(memory, cache, object, i));
    }
    return out;
}

// A string that fits on its row has no children. A longer one is divided into slices by ceiling
// division, so 2.5 slices' worth of units gives 3. Arrays count elements; other objects count
// fields, which is 0 for an opaque class.
uint32_t KotlinChildCount(const KotlinObjectSnapshot& object) {
    if (!object.valid()) return 0;
    if (object.layout->IsString()) {
        const uint64_t units = object.string.units;
        if (units <= kKotlinStringRowUnits) return 0;
        return static_cast<uint32_t>((units + kKotlinStringSliceUnits - 1) / kKotlinStringSliceUnits);
    }
    if (object.layout->isArray) return object.arrayLength;
    return static_cast<uint32_t>(object.layout->fields.size());
}

}  // namespace lldb_debug
