// Kotlin collections shown as their contents, decoded from debuggee memory alone:
// ArrayList, HashMap (LinkedHashMap is the same class), HashSet (LinkedHashSet
// likewise) and ArrayDeque. Fields are found by name in the class layout; a
// collection whose fields are missing or implausible is not recognised and keeps
// its plain field listing. Every view also lists its raw fields as a last child.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kotlin/kotlin_object_layout.h"

namespace lldb_debug {

enum class KotlinCollectionKind : uint8_t { None, List, Deque, Map, Set };

// Where a collection's contents lie. Lists and deques: `size` elements of the
// object array `elements` (of length `capacity`) from `start`, a deque wrapping
// around its end. Maps and sets: the hash slots [0, slots) of `elements` (keys)
// and `values` (0 for a set) whose presence entry is non-negative, in slot order.
struct KotlinCollectionView {
    KotlinCollectionKind kind = KotlinCollectionKind::None;
    uint64_t elements = 0;
    uint32_t capacity = 0;
    uint32_t start = 0;
    uint32_t size = 0;
    uint64_t values = 0;
    uint64_t presence = 0;
    uint32_t slots = 0;
    bool valid() const { return kind != KotlinCollectionKind::None; }
};

// The child id index of a view's raw fields: beyond any element index, so an id
// keeps naming the raw fields when the number of elements changes.
constexpr int32_t kKotlinRawChildIndex = 2147483647;
constexpr char kKotlinRawChildName[] = "[raw]";
constexpr char kKotlinMapEntryType[] = "kotlin.collections.Map.Entry";

// The view of a decoded object, or an invalid view when the object is no
// recognised collection (or does not validate).
KotlinCollectionView KotlinCollectionOf(const TargetMemory& memory, KotlinLayoutCache& cache,
                                        const KotlinObjectSnapshot& object);

// The one-line display of a collection: [a, b, c] or {k=v, ...}, the first
// elements only and cut like every other display. `depth` counts the collections
// around it; deeper ones are shown as [...] without being read.
std::string KotlinCollectionDisplay(const TargetMemory& memory, KotlinLayoutCache& cache,
                                    const KotlinCollectionView& view, int depth = 0);

// A collection as a row or child shows it: the class with its size as the type
// text (kotlin.collections.ArrayList (size=3)), the contents as the value, and
// as many children as it lists (the contents and [raw]). False, leaving `out`
// alone, for an object that is no recognised collection.
bool DecodeKotlinCollection(const TargetMemory& memory, KotlinLayoutCache& cache, const KotlinObjectSnapshot& object,
                            KotlinDecodedValue* out);

// A listed child of a collection, and where its id leads.
struct KotlinCollectionChild {
    enum Kind { Element, Entry, Raw } kind = Element;
    KotlinDecodedValue value;
    int32_t index = 0;  // the child's id index: its position, or kKotlinRawChildIndex
    uint32_t slot = 0;  // Entry: the hash slot
};

// Children [first, end) of the listing: the elements or entries in order, then
// [raw]. At most kMaxKotlinChildrenPerRequest of them.
std::vector<KotlinCollectionChild> KotlinCollectionChildren(const TargetMemory& memory, KotlinLayoutCache& cache,
                                                            const KotlinObjectSnapshot& object,
                                                            const KotlinCollectionView& view, size_t first, size_t end);
// The child an id index names, read afresh.
bool KotlinCollectionChildAt(const TargetMemory& memory, KotlinLayoutCache& cache, const KotlinObjectSnapshot& object,
                             const KotlinCollectionView& view, int32_t index, KotlinCollectionChild* out);
// The two children of a map entry: key, then value.
std::vector<KotlinDecodedValue> KotlinMapEntryParts(const TargetMemory& memory, KotlinLayoutCache& cache,
                                                    const KotlinCollectionView& view, uint32_t slot);

}  // namespace lldb_debug
