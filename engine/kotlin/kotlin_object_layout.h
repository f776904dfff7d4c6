// Kotlin/Native objects decoded from debuggee memory alone: the layout of a class
// (fields with offsets, runtime types and names, or the element type of an array)
// from its type-info block and extended type info, the values of one instance,
// and a short Kotlin-style one-line display. Nothing here runs code in the
// debuggee or touches LLDB; everything goes through the TargetMemory seam.
//
// Debuggee memory is hostile: every count, offset and length is checked against
// fixed bounds before anything is read or allocated, and a class that does not
// validate is simply not decoded (callers then take the slower general path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kotlin/kotlin_char_fields.h"
#include "kotlin/kotlin_object_decoding.h"

namespace lldb_debug {

// Target words of the layouts decoded here (64-bit targets only), and where an
// array's elements begin.
constexpr uint32_t kKotlinWord = 8;
constexpr uint32_t kKotlinArrayDataOffset = 16;
// `size` (at most 8) little-endian bytes as a number.
uint64_t KotlinLoadLe(const uint8_t* bytes, size_t size);

// The runtime's field and element types.
enum class KotlinRuntimeType : uint8_t {
    Invalid = 0,
    ObjectRef = 1,
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    Int64 = 5,
    Float32 = 6,
    Float64 = 7,
    NativePtr = 8,
    Boolean = 9,
    Vector128 = 10,
};

// Bytes a value of the type occupies; 0 for an unknown type.
uint32_t KotlinRuntimeTypeSize(uint8_t runtimeType);
// The Kotlin type shown for a scalar ("kotlin.Int", ...); empty for references.
const char* KotlinScalarTypeName(uint8_t runtimeType);

struct KotlinField {
    std::string name;
    uint32_t offset = 0;  // from the object's address
    uint8_t runtimeType = 0;
    bool isChar = false;  // a 16-bit field that holds a Char (the runtime records it as a Short)
};

struct KotlinClassLayout {
    uint64_t typeInfo = 0;
    std::string className;       // fully qualified, as the runtime names it
    uint32_t instanceSize = 0;   // objects: bytes of one instance, header included
    bool isArray = false;
    uint8_t elementType = 0;     // arrays: runtime type of the elements
    uint32_t elementSize = 0;
    // False where the type info has no field table (a release build, or a table
    // that fails the checks): the class is known by name only.
    bool fieldsKnown = true;
    std::vector<KotlinField> fields;

    bool IsString() const { return className == "kotlin.String"; }
    // The field of that name, or null.
    const KotlinField* FieldNamed(const std::string& name) const;
    // kotlin.Int and friends: one scalar field named value.
    bool IsBoxedScalar() const;
    // The simple name: the class name after its last dot.
    std::string ShortName() const;
};

// Limits on what a class may declare before it is believed.
constexpr uint32_t kMaxKotlinFields = 4096;
constexpr uint32_t kMaxKotlinInstanceSize = 1u << 20;
constexpr size_t kMaxKotlinFieldNameLength = 255;
// At most this many children are decoded by one request, whatever length a
// (possibly corrupt) array claims; larger arrays are read by ranges.
constexpr uint32_t kMaxKotlinChildrenPerRequest = 1u << 16;

// Reads and validates the layout of the class whose type-info block is at
// `typeInfo`. Null when the block fails the self-pointer rule or names no class;
// a named class whose extended info is absent or fails the checks is known by
// name only (fieldsKnown false), except the runtime's own arrays, whose element
// type their name gives.
std::shared_ptr<const KotlinClassLayout> ReadKotlinClassLayout(const TargetMemory& memory, uint64_t typeInfo);

// Layouts by the (tag-cleared) word an object header points at, read once per
// stop: the owner drops the cache when the debuggee has run. Failures are
// remembered too, so a bad header costs one look only. Thread-safe.
class KotlinLayoutCache {
public:
    // The layout of the class an object header word designates (directly or
    // through a meta block), or null; `typeInfoFound` tells a null for a type info
    // that names no class from a null for no type info at all.
    std::shared_ptr<const KotlinClassLayout> ForHeaderWord(const TargetMemory& memory, uint64_t headerWord,
                                                           bool* typeInfoFound = nullptr);
    size_t size() const;
    // Decides which 16-bit fields of the layouts read from now on are Chars.
    void SetCharFields(std::shared_ptr<KotlinCharFields> charFields);

private:
    struct Entry {
        std::shared_ptr<const KotlinClassLayout> layout;
        bool typeInfoFound = false;
    };
    static constexpr size_t kMaxEntries = 4096;
    mutable std::mutex mutex_;
    std::shared_ptr<KotlinCharFields> charFields_ = std::make_shared<KotlinCharFields>();
    std::map<uint64_t, Entry> byBlock_;
};

// How far a reference can be trusted.
enum class KotlinObjectState : uint8_t {
    Invalid,   // unreadable, misaligned, or its header leads to no type info
    Unnamed,   // a valid type info that memory cannot name
    Opaque,    // a named class without a field table: shown by name and address
    Corrupt,   // a string or array whose count no real one has
    Decoded,   // every part of it can be shown
};

// One object instance as read from memory: its class and its bytes (for arrays,
// the header and the length only; elements are read by range).
struct KotlinObjectSnapshot {
    uint64_t address = 0;
    KotlinObjectState state = KotlinObjectState::Invalid;
    std::shared_ptr<const KotlinClassLayout> layout;  // Opaque, Corrupt and Decoded
    std::vector<uint8_t> bytes;
    uint32_t arrayLength = 0;      // arrays: element count; strings: the header's count
    KotlinStringExtent string;     // strings
    bool throughMeta = false;  // the header points at a meta block, not at the type info

    bool valid() const { return state == KotlinObjectState::Decoded; }
};

// Kotlin objects are allocated on 8-byte boundaries; a reference off one is not believed.
constexpr uint64_t kKotlinObjectAlignment = 8;
// Arrays are indexed by Int: a larger count is corrupt.
constexpr uint32_t kMaxKotlinArrayLength = 0x7FFFFFFF;

// Reads the object at `address` in one bounded read (a second one only for
// instances larger than the first guess) and says how far it can be trusted
// (Invalid for address 0). Strings are Invalid unless `allowStrings`.
KotlinObjectSnapshot ReadKotlinObject(const TargetMemory& memory, KotlinLayoutCache& cache, uint64_t address,
                                      bool allowStrings = false);

// A decoded field or array element, ready to be shown.
struct KotlinDecodedValue {
    std::string name;
    std::string typeName;     // Kotlin scalar type, or the referenced object's class
    std::string valueText;    // Kotlin display: 42, true, 'a' 97, "text", Point(x=1, ...), null
    std::string rawText;      // references: the pointer as 0x + 16 hex digits; scalars: as valueText
    uint64_t address = 0;     // where the value lives in the debuggee
    uint8_t runtimeType = 0;
    uint64_t reference = 0;   // references: the object address (0 for null)
    bool decodedReference = false;  // null, or the referenced object decodes
    KotlinObjectState state = KotlinObjectState::Invalid;  // references: of the object
    uint32_t childCount = 0;  // fields or elements of a decoded reference
};

// Formats scalar bytes (little-endian, KotlinRuntimeTypeSize bytes) in Kotlin
// display; `asChar` shows a 16-bit value as a Char.
std::string FormatKotlinScalar(uint8_t runtimeType, const uint8_t* bytes, bool asChar);

// Display texts are cut to this many bytes, the cut marked with an ellipsis.
constexpr size_t kMaxKotlinDisplayLength = 160;
extern const char kKotlinEllipsis[];

// Builds a display and reports whether there is room for more; past
// kMaxKotlinDisplayLength it is cut (on a character boundary) and marked.
class KotlinDisplayText {
public:
    bool Append(const std::string& piece);
    bool full() const { return full_; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
    bool full_ = false;
};

// A referenced object as it appears inside another display: named, not opened
// (strings quoted, boxed scalars as their value, collections as their contents).
std::string KotlinNestedDisplay(const TargetMemory& memory, KotlinLayoutCache& cache, uint64_t reference);
// The head of a string object's text (no quotes), from a bounded read; a
// corrupt string's text says so.
std::string KotlinStringPreview(const TargetMemory& memory, const KotlinObjectSnapshot& string);
// An object shown by its fields: Point(x=3, y=-4, label="origin"), whatever its class.
std::string KotlinFieldsDisplay(const TargetMemory& memory, KotlinLayoutCache& cache,
                                const KotlinObjectSnapshot& object);
// A reference field or element as a child: the referenced object's class and display.
KotlinDecodedValue DecodeKotlinReference(const TargetMemory& memory, KotlinLayoutCache& cache, uint64_t reference);

// The short Kotlin-style display of an object: Point(x=3, y=-4, label="origin"),
// a boxed scalar's value, IntArray(size=3) [1, 2, 3], a string in quotes, or a
// collection's contents ([a, b], {k=v}).
// Referenced objects are named, not opened: Label(…), a boxed value, or a string.
std::string KotlinObjectDisplay(const TargetMemory& memory, KotlinLayoutCache& cache,
                                const KotlinObjectSnapshot& object);

// String rows: at most this many characters, a longer string cut with a marker
// and listed as consecutive slices of kKotlinStringSliceUnits characters.
constexpr uint64_t kKotlinStringRowUnits = 996;
constexpr uint64_t kKotlinStringSliceUnits = 1000;

// What a row showing the object itself displays: the object display, except that
// a string shows up to kKotlinStringRowUnits characters; for a reference that is
// not Decoded, what it is: <invalid reference 0x...>, <corrupt string: count N>,
// or a class known by name only as its name and address.
std::string KotlinReferenceDisplay(const TargetMemory& memory, KotlinLayoutCache& cache,
                                   const KotlinObjectSnapshot& object);

// Field `index` of a decoded non-array object.
KotlinDecodedValue DecodeKotlinField(const TargetMemory& memory, KotlinLayoutCache& cache,
                                     const KotlinObjectSnapshot& object, uint32_t index);
// Elements [first, first + count) of a decoded array, clipped to its length; one
// bulk read for the range (scalar arrays need nothing more).
std::vector<KotlinDecodedValue> DecodeKotlinArrayElements(const TargetMemory& memory, KotlinLayoutCache& cache,
                                                          const KotlinObjectSnapshot& array, uint32_t first,
                                                          uint32_t count);
// Children [first, end) of a decoded object (fields, or elements in one bulk
// read), at most kMaxKotlinChildrenPerRequest of them.
std::vector<KotlinDecodedValue> DecodeKotlinChildren(const TargetMemory& memory, KotlinLayoutCache& cache,
                                                     const KotlinObjectSnapshot& object, size_t first, size_t end);
// Fields or elements the object lists when expanded: for a string cut on its row,
// its slices; nothing for an object that is not Decoded.
uint32_t KotlinChildCount(const KotlinObjectSnapshot& object);

}  // namespace lldb_debug
