// Knowledge of the Kotlin/Native runtime: object headers, type-info blocks and
// Kotlin strings read straight from debuggee memory, the runtime's own type-name
// function, object-header materialisation and the type-resolution chain.
//
// The decoders run over a memory-reader seam so they can be exercised without a
// debuggee. Debuggee memory is hostile: every read is bounded, address arithmetic
// is checked for wrap-around and no buffer is sized from unchecked target data.
#pragma once

#include <lldb/API/LLDB.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/hex_text.h"
#include "support/text_codec.h"

namespace lldb_debug {

// A view of target memory: `read` fills exactly `size` bytes at `address` or fails.
struct TargetMemory {
    std::function<bool(uint64_t address, void* buffer, size_t size)> read;
    uint32_t addressByteSize = 0;
};

TargetMemory ProcessMemory(lldb::SBProcess& process);

// One little-endian target word (addressByteSize bytes, 1..8); address 0 fails.
bool ReadTargetWordLe(const TargetMemory& memory, uint64_t address, uint64_t* out);
bool KonanResolveTypeinfoForObject(const TargetMemory& memory, uint64_t object, uint64_t* typeInfo, int* kind);
std::string TryKonanRuntimeTypeNameFromMemory(const TargetMemory& memory, uint64_t object, int* kind);
// The fully qualified class name of a type-info block (package and relative name).
std::string KonanClassNameFromTypeInfo(const TargetMemory& memory, uint64_t typeInfo);
// Where a string object's characters lie, derived from its count, flags and the
// target's word size: offset from the object start, length in bytes (not positive
// for a header no string has) and encoding (1: one byte per character, else UTF-16LE).
struct KotlinStringPayload {
    uint64_t offset = 0;
    int64_t bytes = 0;
    uint32_t encoding = 0;
};
// The most characters a string may claim before its header counts as corrupt.
constexpr uint32_t kMaxKotlinStringCount = 0x100000;
KotlinStringPayload KotlinStringPayloadOf(uint32_t count, uint32_t flags, uint32_t addressByteSize);
// A string's characters as its header declares them: where they lie and how many
// there are (bytes of a one-byte string, UTF-16 units otherwise). `corrupt` marks a
// header no real string has: a count beyond kMaxKotlinStringCount, or a payload that
// is negative, longer than 2 MiB or an odd number of UTF-16 bytes. A count of 0 is
// an empty string.
struct KotlinStringExtent {
    KotlinStringPayload where;
    uint32_t count = 0;
    uint64_t units = 0;
    bool corrupt = false;
};
KotlinStringExtent KotlinStringExtentOf(uint32_t count, uint32_t flags, uint32_t addressByteSize);
// Reads a string object's count and flags; false when they cannot be read.
bool ReadKotlinStringExtent(const TargetMemory& memory, uint64_t address, KotlinStringExtent* out);
// Characters [first, first + count) of a string, clipped to its length, as UTF-8,
// in one read of at most 2 * count + 4 bytes. A surrogate pair cut by the window's
// start or end is left to the neighbouring window, so consecutive windows join up
// to the whole text.
std::string KotlinStringUnitsFromMemory(const TargetMemory& memory, uint64_t address,
                                        const KotlinStringExtent& extent, uint64_t first, uint64_t count);
std::string KotlinStringFromMemory(const TargetMemory& memory, uint64_t address);
std::string KotlinStringFromMemoryLegacy(const TargetMemory& memory, uint64_t address, uint32_t count);
// Encoding 1 is Latin-1 (each byte is the code point of its character); anything
// else is UTF-16LE.
std::string KotlinStringFromMemoryDecodePayload(uint32_t encoding, const std::vector<uint8_t>& bytes);
std::string Latin1BytesToUtf8(const uint8_t* bytes, size_t length);
// UTF-16 string data goes through the shared codec (an unpaired surrogate becomes U+FFFD).
using nativescope::Utf16leBytesToUtf8;
using nativescope::Utf8AppendCodepoint;

// Process-backed forms.
bool ReadMemoryU64Le(lldb::SBProcess& process, uint64_t address, uint64_t* out);
bool KonanResolveTypeinfoForObject(lldb::SBProcess& process, uint64_t object, uint64_t* typeInfo,
                                   int* kind = nullptr);
std::string TryKonanRuntimeTypeNameFromMemory(lldb::SBProcess& process, uint64_t object, int* kind = nullptr);
std::string KotlinStringFromMemory(lldb::SBProcess& process, uint64_t address);

// Text helpers.
std::string StripExpressionStringResult(std::string text);
bool TypeLooksObjheaderPtr(const char* typeName);
// "0x"/"0X" optional, then hexadecimal; true when at least one digit was consumed.
bool ParsePointerValueText(const char* text, uint64_t* out);
// "0x"/"0X" followed by one or more hexadecimal digits and nothing else.
bool IsHexPointerText(const char* text);
std::string KonanDebugGetTypeNameExpression(uint64_t object);

// Where a variable's type name came from; kept for the timing line only.
enum class KotlinRuntimePath : int {
    Unset = 0,
    RuntimeResolveDisabled = 1,
    StaticNonObjheader = 2,
    StaticNoHeapAddr = 3,
    MemoryFqcnDirectTypeinfo = 4,
    MemoryFqcnExtraObjectMeta = 5,
    Dynamic = 6,
    EvalKonanDebugGetTypeName = 7,
    StaticFallback = 8,
};
const char* KotlinRuntimePathLabel(KotlinRuntimePath path);

struct KotlinTypeResolution {
    std::string typeName;
    KotlinRuntimePath path = KotlinRuntimePath::Unset;
    std::string summary;
};

// LLDB-facing steps.
bool SbValueUintptr(lldb::SBValue& value, uint64_t* out);
std::string TryKonanDebugGetTypeName(lldb::SBFrame& frame, uint64_t object);
std::string SbValueTypeDisplayString(lldb::SBValue& value);
// The same from the value's type when the caller already holds it.
std::string SbValueTypeDisplayString(lldb::SBValue& value, lldb::SBType& type);
lldb::SBValue PickValueForChildEnumeration(lldb::SBValue value);
lldb::SBValue KotlinMaterializeObjheaderObject(lldb::SBFrame& frame, lldb::SBValue value);
lldb::SBValue KotlinMaterializeObjheaderFromHeapAddressValue(lldb::SBFrame& frame, lldb::SBValue value);
std::string ResolveObjheaderSummary(lldb::SBFrame& frame, const char* summary, const char* value);
void FillTouchlabSummaryString(std::string* out, lldb::SBValue& value);
KotlinTypeResolution ResolveKotlinType(lldb::SBFrame& frame, lldb::SBValue& value, const std::string& staticType,
                                       bool recordPath);
// The same with the value's non-synthetic form and static type already at hand
// (a synthetic value has the static type of the value it stands for).
KotlinTypeResolution ResolveKotlinType(lldb::SBFrame& frame, lldb::SBValue& value, lldb::SBValue& nonSynthetic,
                                       lldb::SBType& staticSbType, const std::string& staticType, bool recordPath);

}  // namespace lldb_debug
