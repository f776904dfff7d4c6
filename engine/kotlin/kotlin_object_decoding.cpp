/*
 * Reads Kotlin/Native runtime data straight from a process's memory, with LLDB as the fallback for
 * what memory cannot settle. A TargetMemory holds a reader and the word size, and every read goes
 * through its bounds-checked helpers. Type-info resolution follows the object header to a
 * self-pointing block, either directly or through one more block; the class name is read from that
 * block, and the name strings are decoded in either of the two string layouts. The LLDB-facing
 * helpers pull pointer values out of SBValues and choose which value to enumerate; they evaluate
 * expressions in the app only when the runtime's debug functions are present. ResolveKotlinType
 * tries memory, then the dynamic type, then evaluation, and the first source that gives a name
 * decides.
 */
#include "kotlin/kotlin_object_decoding.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "kotlin/konan_debug_functions.h"
#include "support/ascii_case.h"
#include "support/env_switches.h"
#include "support/log.h"

namespace lldb_debug {
namespace {

// Kotlin string limit: current-layout payload bytes.
constexpr int64_t kMaxPayloadBytes = 0x200000;
// Offsets of the package-name and relative-name pointer fields inside a type info, used unless the
// KONAN_TI_OFFSET_* environment numbers override them.
constexpr uint64_t kDefaultPackageNameOffset = 72;
constexpr uint64_t kDefaultRelativeNameOffset = 80;

// Flags no current-layout string carries: the string is laid out as an array of UTF-16 units.
bool IsLegacyStringFlags(uint32_t flags) { return (flags & 0xFFC) != 0 || flags > 0x1FFF; }

// Where the UTF-16 units of an array-shaped string start.
uint64_t LegacyStringDataOffset(uint32_t addressByteSize) {
    // Worked numbers: with 8-byte words, (16+3)/8*8 = 16, and 16 is even, so units start at 16;
    // with 4-byte words, (8+3)/4*4 = 8. The second step rounds an odd result up to the next even
    // byte.
    const uint64_t dataOffset = (2 * addressByteSize + 3) / addressByteSize * addressByteSize;
    return dataOffset + (dataOffset & 1);
}

// address + offset, failing instead of wrapping around the address space.
bool OffsetAddress(uint64_t address, uint64_t offset, uint64_t* out) {
    // The check comes before the addition, so an overflowing sum is never formed.
    if (address > UINT64_MAX - offset) return false;
    *out = address + offset;
    return true;
}

// Reads `size` bytes at address+offset. It fails when there is no reader, when the sum wraps, or
// when the last byte (at+size-1) would lie past UINT64_MAX. A zero size skips the end check and is
// left to the reader.
bool ReadBytesAt(const TargetMemory& memory, uint64_t address, uint64_t offset, void* buffer, size_t size) {
    uint64_t at = 0;
    if (!memory.read || !OffsetAddress(address, offset, &at)) return false;
    if (size > 0 && at > UINT64_MAX - (size - 1)) return false;
    return memory.read(at, buffer, size);
}

// Builds a value low byte first, so {0x34, 0x12} gives 0x1234. Callers keep `size` at 8 or less,
// since larger shifts would leave the 64-bit range.
uint64_t LittleEndian(const uint8_t* bytes, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

// True when the word at `block`, with its two low bits cleared, equals `block` itself. Type-info
// resolution uses this to recognise a type info, whose first word points back at it.
bool IsSelfPointer(const TargetMemory& memory, uint64_t block) {
    uint64_t word = 0;
    return ReadTargetWordLe(memory, block, &word) && (word & ~uint64_t{3}) == block;
}

std::string OrEmpty(const char* text) { return text != nullptr ? text : ""; }

bool EvaluationSucceeded(lldb::SBValue& result) { return result.IsValid() && !result.GetError().Fail(); }

}  // namespace

// An invalid process yields a memory with no reader, and every read helper then fails. The reader
// holds its own copy of the SBProcess handle and accepts only complete reads with no error.
// Zero-size reads succeed without touching the process.
TargetMemory ProcessMemory(lldb::SBProcess& process) {
    TargetMemory memory;
    if (!process.IsValid()) return memory;
    memory.addressByteSize = process.GetAddressByteSize();
    memory.read = [process](uint64_t address, void* buffer, size_t size) mutable {
        if (size == 0) return true;
        lldb::SBError error;
        const size_t got = process.ReadMemory(address, buffer, size, error);
        return got == size && !error.Fail();
    };
    return memory;
}

bool ReadTargetWordLe(const TargetMemory& memory, uint64_t address, uint64_t* out) {
    const uint32_t bs = memory.addressByteSize;
    // Only word sizes of 1 to 8 bytes fit the buffer. Address 0 is refused, so a null reference
    // never reaches the reader.
    if (address == 0 || out == nullptr || bs < 1 || bs > 8) return false;
    uint8_t bytes[8] = {};
    if (!ReadBytesAt(memory, address, 0, bytes, bs)) return false;
    *out = LittleEndian(bytes, bs);
    return true;
}

// The header word with its two low bits masked off must be a pointer. A header of 0 to 3 is none.
bool KonanResolveTypeinfoForObject(const TargetMemory& memory, uint64_t object, uint64_t* typeInfo, int* kind) {
    if (!memory.read || object == 0) return false;
    uint64_t header = 0;
    if (!ReadTargetWordLe(memory, object, &header) || header <= 3) return false;
    const uint64_t t1 = header & ~uint64_t{3};
    uint64_t first = 0;
    if (!ReadTargetWordLe(memory, t1, &first)) return false;
    // The block the header points at refers to itself, so it is the type info; kind 0.
    if ((first & ~uint64_t{3}) == t1) {
        if (typeInfo != nullptr) *typeInfo = t1;
        if (kind != nullptr) *kind = 0;
        return true;
    }
    // Otherwise the block's first word must lead, through a second hop, to a block that refers to
    // itself. That block is the type info; kind 1. Anything else does not validate.
    if (first <= 3) return false;
    const uint64_t t2 = first & ~uint64_t{3};
    if (!IsSelfPointer(memory, t2)) return false;
    if (typeInfo != nullptr) *typeInfo = t2;
    if (kind != nullptr) *kind = 1;
    return true;
}

std::string TryKonanRuntimeTypeNameFromMemory(const TargetMemory& memory, uint64_t object, int* kind) {
    if (!LldbKotlinMemoryFqcnEnabled()) return "";
    // Name reading supports only 8-byte targets, and the environment switch can turn it off
    // entirely.
    if (!memory.read || object == 0 || memory.addressByteSize != 8) return "";
    uint64_t typeInfo = 0;
    int found = 0;
    if (!KonanResolveTypeinfoForObject(memory, object, &typeInfo, &found)) return "";
    // The kind is reported once resolution succeeds, even if the name then reads as empty.
    if (kind != nullptr) *kind = found;
    return KonanClassNameFromTypeInfo(memory, typeInfo);
}

// Reads the two string pointers stored in the type info and joins them with a dot: package
// "kotlin.collections" and relative name "ArrayList" give "kotlin.collections.ArrayList". A null
// or unreadable part is left out, so a class without a package is named by its relative name
// alone.
std::string KonanClassNameFromTypeInfo(const TargetMemory& memory, uint64_t typeInfo) {
    if (!memory.read || typeInfo == 0 || memory.addressByteSize != 8) return "";
    const uint64_t packageOffset = EnvNumber("KONAN_TI_OFFSET_PACKAGE_NAME", kDefaultPackageNameOffset);
    const uint64_t relativeOffset = EnvNumber("KONAN_TI_OFFSET_RELATIVE_NAME", kDefaultRelativeNameOffset);
    uint64_t packageField = 0;
    uint64_t relativeField = 0;
    uint64_t packagePtr = 0;
    uint64_t relativePtr = 0;
    if (!OffsetAddress(typeInfo, packageOffset, &packageField) ||
        !OffsetAddress(typeInfo, relativeOffset, &relativeField) ||
        !ReadTargetWordLe(memory, packageField, &packagePtr) || !ReadTargetWordLe(memory, relativeField, &relativePtr)) {
        return "";
    }
    const std::string package = packagePtr != 0 ? KotlinStringFromMemory(memory, packagePtr) : "";
    const std::string relative = relativePtr != 0 ? KotlinStringFromMemory(memory, relativePtr) : "";
    if (!package.empty() && !relative.empty()) return package + "." + relative;
    if (!package.empty()) return package;
    return relative;
}

KotlinStringPayload KotlinStringPayloadOf(uint32_t count, uint32_t flags, uint32_t addressByteSize) {
    const uint32_t bs = addressByteSize;
    if (bs == 0) return {};
    // The older layout keeps plain UTF-16 units after the header, with no one-byte encoding.
    if (IsLegacyStringFlags(flags)) return {LegacyStringDataOffset(bs), 2 * static_cast<int64_t>(count), 0};
    // Current layout, traced: with 8-byte words the payload starts at (8+11)&~1 = 18 and
    // dataOffset is 16, so count 3 with flags 0 gives 6+16-18 = 4 bytes. Flag bit 1 removes one
    // more byte, and bits 12 and up select the encoding.
    const int64_t payloadOffset = (bs + 11) & ~1u;
    const int64_t dataOffset = (2 * bs + 3) / bs * bs;
    const int64_t bytes = 2 * static_cast<int64_t>(count) + dataOffset - payloadOffset - ((flags >> 1) & 1);
    return {static_cast<uint64_t>(payloadOffset), bytes, flags >> 12};
}

KotlinStringExtent KotlinStringExtentOf(uint32_t count, uint32_t flags, uint32_t addressByteSize) {
    KotlinStringExtent extent;
    extent.count = count;
    // A zero count is a valid empty string: its extent has no units and is not corrupt.
    if (count == 0) return extent;
    extent.where = KotlinStringPayloadOf(count, flags, addressByteSize);
    const int64_t bytes = extent.where.bytes;
    const bool oneByte = extent.where.encoding == 1;
    // A small count can give negative bytes (count 1 with flag bit 1 on 8-byte words gives 2-2-1 =
    // -1), and such an extent is marked corrupt rather than read. A two-byte payload with an odd
    // length is also corrupt.
    if (count > kMaxKotlinStringCount || bytes < 0 || bytes > kMaxPayloadBytes || (!oneByte && bytes % 2 != 0)) {
        extent.corrupt = true;
        return extent;
    }
    // Encoding 1 stores one byte per unit; every other encoding value stores two.
    extent.units = oneByte ? static_cast<uint64_t>(bytes) : static_cast<uint64_t>(bytes) / 2;
    return extent;
}

bool ReadKotlinStringExtent(const TargetMemory& memory, uint64_t address, KotlinStringExtent* out) {
    const uint32_t bs = memory.addressByteSize;
    // Accepts only 4- and 8-byte targets, because the string header offsets below are built from
    // the word size.
    if (address == 0 || !memory.read || (bs != 4 && bs != 8)) return false;
    uint8_t count[4] = {};
    uint8_t flags[2] = {};
    if (!ReadBytesAt(memory, address, bs, count, sizeof count)) return false;
    // An older-layout empty string may end right after its count.
    if (!ReadBytesAt(memory, address, bs + 8, flags, sizeof flags) && LittleEndian(count, 4) != 0) return false;
    *out = KotlinStringExtentOf(static_cast<uint32_t>(LittleEndian(count, 4)),
                                static_cast<uint32_t>(LittleEndian(flags, 2)), bs);
    // True even for a corrupt extent: callers must check `corrupt` before reading any units.
    return true;
}

// Returns units [first, first+count), clipped to the extent. The result is empty for a corrupt
// extent, a start past the end or a zero count. One-byte payloads are read directly; two-byte
// payloads are adjusted so that a surrogate pair is never split.
std::string KotlinStringUnitsFromMemory(const TargetMemory& memory, uint64_t address,
                                        const KotlinStringExtent& extent, uint64_t first, uint64_t count) {
    if (extent.corrupt || first >= extent.units || count == 0) return "";
    // count is clipped to units-first before it is added, so `end` cannot overflow or pass the
    // extent.
    uint64_t end = first + std::min<uint64_t>(count, extent.units - first);
    const bool oneByte = extent.where.encoding == 1;
    if (oneByte) {
        std::vector<uint8_t> bytes(static_cast<size_t>(end - first), 0);
        if (!ReadBytesAt(memory, address, extent.where.offset + first, bytes.data(), bytes.size())) return "";
        return Latin1BytesToUtf8(bytes.data(), bytes.size());
    }
    // One unit either side, to see whether a surrogate pair crosses either edge.
    const uint64_t readFirst = first > 0 ? first - 1 : 0;
    // The extra unit on each side lets the edges be tested without a second read.
    const uint64_t readEnd = std::min<uint64_t>(end + 1, extent.units);
    std::vector<uint8_t> bytes(static_cast<size_t>(2 * (readEnd - readFirst)), 0);
    if (!ReadBytesAt(memory, address, extent.where.offset + 2 * readFirst, bytes.data(), bytes.size())) return "";
    auto unitAt = [&](uint64_t index) {
        const size_t at = static_cast<size_t>(2 * (index - readFirst));
        return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    };
    auto high = [](uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    auto low = [](uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    // A slice that starts on the low half of a pair skips it, and the slice before takes the whole
    // pair: with a pair at units 3 and 4, [0,4) grows to [0,5) and [4,8) starts at 5, so each
    // character shows exactly once.
    if (first > 0 && low(unitAt(first)) && high(unitAt(first - 1))) ++first;
    if (end < readEnd && high(unitAt(end - 1)) && low(unitAt(end))) ++end;
    // A one-unit slice that held only a low surrogate ends up empty here.
    if (first >= end) return "";
    return Utf16leBytesToUtf8(bytes.data() + 2 * (first - readFirst), static_cast<size_t>(2 * (end - first)));
}

std::string KotlinStringFromMemory(const TargetMemory& memory, uint64_t address) {
    const uint32_t bs = memory.addressByteSize;
    if (address == 0 || !memory.read || (bs != 4 && bs != 8)) return "";
    uint8_t countBytes[4] = {};
    if (!ReadBytesAt(memory, address, bs, countBytes, sizeof countBytes)) return "";
    const uint32_t count = static_cast<uint32_t>(LittleEndian(countBytes, 4));
    // A zero count returns "" just as a failed read does; callers cannot tell an empty string from
    // a failure.
    if (count < 1 || count > kMaxKotlinStringCount) return "";
    uint8_t flagBytes[2] = {};
    if (!ReadBytesAt(memory, address, bs + 8, flagBytes, sizeof flagBytes)) return "";
    const uint32_t flags = static_cast<uint32_t>(LittleEndian(flagBytes, 2));
    if (IsLegacyStringFlags(flags)) return KotlinStringFromMemoryLegacy(memory, address, count);

    const KotlinStringPayload where = KotlinStringPayloadOf(count, flags, bs);
    // Rejects a non-positive length and payloads over the byte limit before the buffer is
    // allocated.
    if (where.bytes <= 0 || where.bytes > kMaxPayloadBytes) return "";
    std::vector<uint8_t> payload(static_cast<size_t>(where.bytes), 0);
    if (!ReadBytesAt(memory, address, where.offset, payload.data(), payload.size())) return "";
    return KotlinStringFromMemoryDecodePayload(where.encoding, payload);
}

std::string KotlinStringFromMemoryLegacy(const TargetMemory& memory, uint64_t address, uint32_t count) {
    const uint32_t bs = memory.addressByteSize;
    if (address == 0 || !memory.read || (bs != 4 && bs != 8) || count < 1 || count > kMaxKotlinStringCount) {
        return "";
    }
    // Two bytes for each counted unit, read from the legacy data offset.
    std::vector<uint8_t> units(2 * static_cast<size_t>(count), 0);
    if (!ReadBytesAt(memory, address, LegacyStringDataOffset(bs), units.data(), units.size())) return "";
    return Utf16leBytesToUtf8(units.data(), units.size());
}

std::string KotlinStringFromMemoryDecodePayload(uint32_t encoding, const std::vector<uint8_t>& bytes) {
    // Encoding 1 is Latin-1. Every other value is taken as UTF-16LE, which must have an even
    // length.
    if (encoding == 1) return Latin1BytesToUtf8(bytes.data(), bytes.size());
    if (bytes.size() % 2 != 0) return "";
    return Utf16leBytesToUtf8(bytes.data(), bytes.size());
}

std::string Latin1BytesToUtf8(const uint8_t* bytes, size_t length) {
    std::string out;
    out.reserve(length);
    // Each byte is its own code point from 0 to 255, so bytes from 0x80 up take two UTF-8 bytes;
    // the reserve is only a lower bound.
    for (size_t i = 0; i < length; ++i) Utf8AppendCodepoint(out, bytes[i]);
    return out;
}

bool ReadMemoryU64Le(lldb::SBProcess& process, uint64_t address, uint64_t* out) {
    if (address == 0 || !process.IsValid()) return false;
    // Despite its name, this reads one word of the process's own address size, which on a 4-byte
    // target is 4 bytes zero-extended.
    return ReadTargetWordLe(ProcessMemory(process), address, out);
}

bool KonanResolveTypeinfoForObject(lldb::SBProcess& process, uint64_t object, uint64_t* typeInfo, int* kind) {
    if (!process.IsValid() || object == 0) return false;
    // Each SBProcess overload builds a fresh memory view per call. Callers making many reads can
    // build one view and use the TargetMemory overloads instead.
    return KonanResolveTypeinfoForObject(ProcessMemory(process), object, typeInfo, kind);
}

std::string TryKonanRuntimeTypeNameFromMemory(lldb::SBProcess& process, uint64_t object, int* kind) {
    if (!process.IsValid() || object == 0) return "";
    return TryKonanRuntimeTypeNameFromMemory(ProcessMemory(process), object, kind);
}

std::string KotlinStringFromMemory(lldb::SBProcess& process, uint64_t address) {
    if (!process.IsValid() || address == 0) return "";
    return KotlinStringFromMemory(ProcessMemory(process), address);
}

std::string StripExpressionStringResult(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    // Strips trailing CR/LF first, then one pair of surrounding quotes: "\"Foo\"\n" becomes Foo.
    // Escapes inside are left as they are.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

// A case-insensitive substring test, so "ObjHeader *" and "struct ObjHeader" both match.
bool TypeLooksObjheaderPtr(const char* typeName) { return ContainsIgnoringCase(typeName, "objheader"); }

bool ParsePointerValueText(const char* text, uint64_t* out) {
    if (text == nullptr || text[0] == '\0') return false;
    const char* digits = text;
    // The 0x prefix is optional, and the digits are always read as hex.
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits += 2;
    char* end = nullptr;
    // strtoull stops at the first non-hex character, so any trailing text is ignored. Only a
    // string with no leading hex digit (such as "0x" alone) fails.
    const unsigned long long value = std::strtoull(digits, &end, 16);
    if (end == digits) return false;
    *out = value;
    return true;
}

// Stricter than ParsePointerValueText: the whole string must be 0x followed by at least one hex
// digit.
bool IsHexPointerText(const char* text) {
    if (text == nullptr || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    const char* p = text + 2;
    if (*p == '\0') return false;
    for (; *p != '\0'; ++p) {
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

std::string KonanDebugGetTypeNameExpression(uint64_t object) {
    // A C expression that passes the address to the runtime's type-name function and reads the
    // result as a C string.
    return "(const char *)Konan_DebugGetTypeName((void *)(uintptr_t)0x" + LowerHex(object) + ")";
}

const char* KotlinRuntimePathLabel(KotlinRuntimePath path) {
    switch (path) {
        case KotlinRuntimePath::Unset: return "unset";
        case KotlinRuntimePath::RuntimeResolveDisabled: return "runtime_resolve_disabled";
        case KotlinRuntimePath::StaticNonObjheader: return "static_non_objheader";
        case KotlinRuntimePath::StaticNoHeapAddr: return "static_no_heap_addr";
        case KotlinRuntimePath::MemoryFqcnDirectTypeinfo: return "memory_fqcn_direct_typeinfo";
        case KotlinRuntimePath::MemoryFqcnExtraObjectMeta: return "memory_fqcn_extra_object_meta";
        case KotlinRuntimePath::Dynamic: return "dynamic";
        case KotlinRuntimePath::EvalKonanDebugGetTypeName: return "eval_konan_debug_gettypename";
        case KotlinRuntimePath::StaticFallback: return "static_fallback";
    }
    // Reached only for a value outside the enumerators.
    return "unset";
}

// ---- LLDB-facing steps ----

bool SbValueUintptr(lldb::SBValue& value, uint64_t* out) {
    // Reads from the non-synthetic value so that a synthetic provider cannot replace the pointer.
    lldb::SBValue ns = value.GetNonSyntheticValue();
    if (!ns.IsValid()) ns = value;
    const uint64_t direct = ns.GetValueAsUnsigned(0);
    // GetValueAsUnsigned returns 0 both for a null pointer and on failure, so a zero result falls
    // back to parsing the value text. Text of "0x0" parses and returns true with 0.
    if (direct != 0) {
        *out = direct;
        return true;
    }
    return ParsePointerValueText(ns.GetValue(), out);
}

std::string TryKonanDebugGetTypeName(lldb::SBFrame& frame, uint64_t object) {
    // Evaluation runs code in the app, so it is attempted only when the runtime's debug functions
    // are present.
    if (object == 0 || !KonanDebugFunctionsPresent(frame)) return "";
    lldb::SBValue result = frame.EvaluateExpression(KonanDebugGetTypeNameExpression(object).c_str());
    if (!EvaluationSucceeded(result)) return "";
    const char* summary = result.GetSummary();
    // The summary is preferred because a char* result usually carries its text there, quoted. The
    // value text is the fallback.
    if (summary != nullptr && summary[0] != '\0') return StripExpressionStringResult(summary);
    const char* text = result.GetValue();
    if (text != nullptr && text[0] != '\0') return StripExpressionStringResult(text);
    return "";
}

std::string SbValueTypeDisplayString(lldb::SBValue& value) {
    lldb::SBType type = value.GetType();
    return SbValueTypeDisplayString(value, type);
}

std::string SbValueTypeDisplayString(lldb::SBValue& value, lldb::SBType& type) {
    // An invalid type gives no names, so no separate validity check is needed.
    const char* display = type.GetDisplayTypeName();
    if (display != nullptr && display[0] != '\0') return display;
    const char* name = type.GetName();
    if (name != nullptr && name[0] != '\0') return name;
    return OrEmpty(value.GetTypeName());
}

// Prefers the non-synthetic value when it has children and the synthetic view has none or fewer.
// Example: synthetic 0 and raw 3 picks the raw value; synthetic 5 and raw 3 keeps the synthetic
// one.
lldb::SBValue PickValueForChildEnumeration(lldb::SBValue value) {
    if (!value.IsValid()) return value;
    lldb::SBValue ns = value.GetNonSyntheticValue();
    if (ns.IsValid()) {
        const uint32_t nsCount = ns.GetNumChildren();
        if (nsCount != 0) {
            const uint32_t count = value.GetNumChildren();
            if (count == 0 || count < nsCount) return ns;
        }
    }
    return value;
}

namespace {
bool HasEnumerableChildren(lldb::SBValue value) { return PickValueForChildEnumeration(value).GetNumChildren() != 0; }

bool IsPointer(lldb::SBValue& value) {
    lldb::SBType type = value.GetType();
    return type.IsValid() && type.IsPointerType();
}

// The pointee of a pointer-typed value when that dereference works, else the value.
lldb::SBValue DerefIfPointer(lldb::SBValue value) {
    if (IsPointer(value)) {
        lldb::SBValue deref = value.Dereference();
        if (deref.IsValid()) return deref;
    }
    return value;
}
}  // namespace

lldb::SBValue KotlinMaterializeObjheaderObject(lldb::SBFrame& frame, lldb::SBValue value) {
    // A non-pointer value gives an invalid SBValue.
    if (!value.IsValid() || !IsPointer(value)) return lldb::SBValue();
    lldb::SBValue deref = value.Dereference();
    // A pointer that is not a header type is simply dereferenced.
    if (!TypeLooksObjheaderPtr(value.GetTypeName())) return deref;
    if (deref.IsValid() && HasEnumerableChildren(deref)) return deref;
    const char* text = value.GetValue();
    // Re-evaluation needs the pointer as hex text, because that text is pasted into the
    // expression.
    if (text == nullptr || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return deref;
    if (!KonanDebugFunctionsPresent(frame)) return deref;
    // Casting to ObjHeader* in the app lets the runtime-aware formatters supply the object's
    // children.
    lldb::SBValue m = frame.EvaluateExpression((std::string("(ObjHeader*)") + text).c_str());
    if (!EvaluationSucceeded(m)) return deref;
    lldb::SBValue object = DerefIfPointer(m);
    if (HasEnumerableChildren(object)) return object;
    if (HasEnumerableChildren(m)) return DerefIfPointer(m);
    return deref;
}

lldb::SBValue KotlinMaterializeObjheaderFromHeapAddressValue(lldb::SBFrame& frame, lldb::SBValue value) {
    uint64_t address = 0;
    // The value carries a heap address rather than a typed pointer; null or unreadable gives an
    // invalid SBValue.
    if (!value.IsValid() || !SbValueUintptr(value, &address) || address == 0) return lldb::SBValue();
    if (!KonanDebugFunctionsPresent(frame)) return lldb::SBValue();
    lldb::SBValue result = frame.EvaluateExpression(("(ObjHeader*)(uintptr_t)0x" + LowerHex(address)).c_str());
    if (!EvaluationSucceeded(result)) return lldb::SBValue();
    return KotlinMaterializeObjheaderObject(frame, result);
}

std::string ResolveObjheaderSummary(lldb::SBFrame& frame, const char* summary, const char* value) {
    // An existing summary always wins; evaluation is only the fallback.
    if (summary != nullptr && summary[0] != '\0') return summary;
    if (!IsHexPointerText(value) || !KonanDebugFunctionsPresent(frame)) return "";
    lldb::SBValue result = frame.EvaluateExpression((std::string("(ObjHeader*)") + value).c_str());
    if (!EvaluationSucceeded(result)) return "";
    return OrEmpty(result.GetSummary());
}

void FillTouchlabSummaryString(std::string* out, lldb::SBValue& value) {
    if (out == nullptr) return;
    lldb::SBValue ns = value.GetNonSyntheticValue();
    if (!ns.IsValid()) ns = value;
    const char* summary = ns.GetSummary();
    // Leaves `out` untouched when there is no summary.
    if (summary != nullptr && summary[0] != '\0') *out = summary;
}

namespace {

std::string DynamicTypeName(lldb::SBValue& value) {
    // eDynamicCanRunTarget lets LLDB run code in the app to find the dynamic type.
    lldb::SBValue dynamic = value.GetDynamicValue(lldb::eDynamicCanRunTarget);
    return dynamic.IsValid() ? SbValueTypeDisplayString(dynamic) : "";
}

// A dynamic type decides only when it names something other than the header type.
bool DynamicTypeQualifies(const std::string& name, const std::string& staticType) {
    // Unlike TypeLooksObjheaderPtr, this test is case-sensitive.
    return !name.empty() && name.find("ObjHeader") == std::string::npos && name != staticType;
}

// The lines of the diagnostic mode: every source is tried and timed, whatever the
// earlier ones gave; the choice is the chain's own.
class TypeResolveTrace {
public:
    TypeResolveTrace(lldb::SBValue& value, uint64_t address, const std::string& staticType) {
        const char* name = value.GetName();
        LogWrite("[KOTLIN_TYPE_RESOLVE] var=%s addr=0x%llx static=%s\n", name != nullptr ? name : "?",
                 static_cast<unsigned long long>(address), staticType.c_str());
    }

    void Memory(bool typeInfoValid, const std::string& name, double checkMs, double nameMs) {
        LogWrite("  [1] memory: typeInfoValid=%d typeName=%s | valid_check_ms=%.3f name_read_ms=%.3f total_ms=%.3f\n",
                 typeInfoValid ? 1 : 0, name.empty() ? "(empty)" : name.c_str(), checkMs, nameMs, checkMs + nameMs);
    }

    // The summary is shown, not kept.
    void Summary(lldb::SBValue& ns) {
        Stopwatch watch;
        const char* summary = ns.GetSummary();
        const double ms = watch.ElapsedMs();
        std::string shown = summary != nullptr ? summary : "(null)";
        // Long summaries are cut to 120 characters so that a log line stays readable.
        if (summary != nullptr && shown.size() > 120) shown = shown.substr(0, 120) + "...";
        LogWrite("  [2] touchlab GetSummary: len=%zu text=%s | ms=%.3f (value summary, not used for type pick)\n",
                 summary != nullptr ? std::strlen(summary) : size_t{0}, shown.c_str(), ms);
    }

    void Dynamic(const std::string& name, double ms) {
        LogWrite("  [3] dynamic: type=%s | ms=%.3f\n", name.empty() ? "(empty/invalid)" : name.c_str(), ms);
    }

    void Evaluated(const std::string& name, double ms) {
        LogWrite("  [4] eval Konan_DebugGetTypeName: %s | ms=%.3f\n", name.empty() ? "(empty)" : name.c_str(), ms);
    }

    void Chosen(const std::string& name) {
        // wall_ starts when the trace is built, so this reports the time for the whole chain.
        LogWrite("  -> chosen=%s (wall_total_ms=%.3f)\n", name.c_str(), wall_.ElapsedMs());
        LogFlush();
    }

private:
    Stopwatch wall_;
};

// The runtime sources of an object's type name in priority order: its type info in
// memory, LLDB's dynamic type, then evaluating Konan_DebugGetTypeName. The first that
// names a type decides and the rest are not tried, except under a trace.
KotlinTypeResolution RunKotlinTypeChain(lldb::SBFrame& frame, lldb::SBValue& value, lldb::SBValue& ns,
                                        const TargetMemory& memory, uint64_t address, const std::string& staticType,
                                        TypeResolveTrace* trace) {
    KotlinTypeResolution result;
    // Without a decision the static type stands, tagged StaticFallback.
    result.typeName = staticType;
    result.path = KotlinRuntimePath::StaticFallback;
    bool decided = false;
    // Only the first source to name a type sets the result; later calls are ignored, so tracing
    // can run every source without changing the choice.
    auto decide = [&](std::string name, KotlinRuntimePath path) {
        if (decided) return;
        result.typeName = std::move(name);
        result.path = path;
        decided = true;
    };
    Stopwatch watch(trace != nullptr);

    // Validation and name reading are timed separately; the name is read only from a header that
    // leads to a type info.
    const bool typeInfoValid = KonanResolveTypeinfoForObject(memory, address, nullptr, nullptr);
    const double checkMs = watch.LapMs();
    int kind = -1;
    std::string memoryName;
    if (typeInfoValid) memoryName = TryKonanRuntimeTypeNameFromMemory(memory, address, &kind);
    if (trace != nullptr) trace->Memory(typeInfoValid, memoryName, checkMs, watch.LapMs());
    // The summary goes with the row; a trace only shows it.
    if (trace != nullptr) {
        trace->Summary(ns);
    } else {
        // Outside a trace the value's summary is kept for the row whatever source decides the
        // type.
        FillTouchlabSummaryString(&result.summary, value);
    }
    if (!memoryName.empty()) {
        // Kind 0 found the type info directly from the header; kind 1 went through one more block.
        decide(std::move(memoryName), kind == 0 ? KotlinRuntimePath::MemoryFqcnDirectTypeinfo
                                                : KotlinRuntimePath::MemoryFqcnExtraObjectMeta);
    }
    // An early return keeps LLDB's dynamic-type lookup, which may run code, from running once
    // memory has answered.
    if (decided && trace == nullptr) return result;

    // Discards the lap time since the last reading, so the next lap times only the dynamic lookup.
    watch.LapMs();
    std::string dynamicName = DynamicTypeName(value);
    if (trace != nullptr) trace->Dynamic(dynamicName, watch.LapMs());
    // A dynamic type that only repeats the static type or names the header type does not decide.
    if (DynamicTypeQualifies(dynamicName, staticType)) decide(std::move(dynamicName), KotlinRuntimePath::Dynamic);
    if (decided && trace == nullptr) return result;

    watch.LapMs();
    // The runtime is asked only about an object whose header led to a type info:
    // on anything else the call would read garbage inside the app.
    std::string evaluated = typeInfoValid ? TryKonanDebugGetTypeName(frame, address) : std::string();
    if (trace != nullptr) trace->Evaluated(evaluated, watch.LapMs());
    // The evaluated name is the last resort; if even that is empty, the static type is kept.
    if (!evaluated.empty()) decide(std::move(evaluated), KotlinRuntimePath::EvalKonanDebugGetTypeName);

    if (trace != nullptr) trace->Chosen(result.typeName);
    return result;
}

KotlinTypeResolution ChooseKotlinType(lldb::SBFrame& frame, lldb::SBValue& value, lldb::SBValue& ns,
                                      lldb::SBType& type, const std::string& staticType) {
    KotlinTypeResolution result;
    result.typeName = staticType;
    // With runtime types switched off, the static type is used as it stands.
    if (!LldbKotlinRuntimeTypeEnabled()) {
        result.path = KotlinRuntimePath::RuntimeResolveDisabled;
        return result;
    }
    // An object reference is a type whose name, or whose pointee's name, mentions the object
    // header.
    bool objectReference = TypeLooksObjheaderPtr(staticType.c_str());
    if (!objectReference) {
        if (type.IsPointerType()) {
            lldb::SBType pointee = type.GetPointeeType();
            objectReference = pointee.IsValid() && TypeLooksObjheaderPtr(pointee.GetName());
        }
    }
    if (!objectReference) {
        result.path = KotlinRuntimePath::StaticNonObjheader;
        return result;
    }
    lldb::SBProcess process = frame.GetThread().GetProcess();
    uint64_t address = 0;
    // The address comes from the non-synthetic value; a null or unreadable one leaves the static
    // type.
    if (!process.IsValid() || !SbValueUintptr(ns, &address) || address == 0) {
        result.path = KotlinRuntimePath::StaticNoHeapAddr;
        return result;
    }
    // One memory view for the whole chain: the process handle and word size are fetched once.
    const TargetMemory memory = ProcessMemory(process);
    // With the resolve log channel on, every source is tried and timed; the choice stays the same.
    if (LogChannelOn(LogChannel::KotlinTypeResolve)) {
        TypeResolveTrace trace(value, address, staticType);
        return RunKotlinTypeChain(frame, value, ns, memory, address, staticType, &trace);
    }
    return RunKotlinTypeChain(frame, value, ns, memory, address, staticType, nullptr);
}

}  // namespace

KotlinTypeResolution ResolveKotlinType(lldb::SBFrame& frame, lldb::SBValue& value, const std::string& staticType,
                                       bool recordPath) {
    // Falls back to the value itself when it has no non-synthetic form.
    lldb::SBValue ns = value.GetNonSyntheticValue();
    if (!ns.IsValid()) ns = value;
    lldb::SBType type = ns.GetType();
    return ResolveKotlinType(frame, value, ns, type, staticType, recordPath);
}

KotlinTypeResolution ResolveKotlinType(lldb::SBFrame& frame, lldb::SBValue& value, lldb::SBValue& nonSynthetic,
                                       lldb::SBType& staticSbType, const std::string& staticType, bool recordPath) {
    KotlinTypeResolution result = ChooseKotlinType(frame, value, nonSynthetic, staticSbType, staticType);
    // Without recordPath the chosen name is kept but the path is reset to Unset.
    if (!recordPath) result.path = KotlinRuntimePath::Unset;
    return result;
}

}  // namespace lldb_debug
