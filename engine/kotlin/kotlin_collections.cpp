/*
 * Recognises four Kotlin collection classes by exact class name and reads their contents directly
 * from the debuggee's memory. KotlinCollectionOf checks each class's fields against its layout and
 * builds a KotlinCollectionView: element array, start, size and capacity, plus slot count, value
 * array and presence array for hashed kinds. Every other public entry point takes that view.
 * KotlinCollectionDisplay renders a bounded preview, recursing into nested collections, and
 * DecodeKotlinCollection sizes a row from it. KotlinCollectionChildren and KotlinCollectionChildAt
 * page through children, with one extra raw-fields child after the elements, and
 * KotlinMapEntryParts splits a map entry that EntryChild recorded by slot.
 */
#include "kotlin/kotlin_collections.h"

#include <algorithm>

#include "support/hex_text.h"

namespace lldb_debug {
namespace {

constexpr uint32_t kWord = kKotlinWord;
constexpr uint64_t kArrayDataOffset = kKotlinArrayDataOffset;
// Elements shown on a collection's row, and how deep collections inside it are opened.
constexpr uint32_t kPreviewElements = 10;
constexpr int kMaxOpenedDepth = 2;
// Presence entries read at a time while looking for a map's occupied slots.
constexpr uint32_t kPresenceChunk = 16384;
// Without a size field a map's entries are counted; past this many slots it is
// not believed (and keeps its plain field listing).
constexpr uint32_t kMaxCountedSlots = 1u << 20;
// Entries whose key and value words are read in one piece when their slots lie this close.
constexpr uint32_t kMaxSlotSpan = 1024;

const char kArrayList[] = "kotlin.collections.ArrayList";
const char kArrayDeque[] = "kotlin.collections.ArrayDeque";
const char kHashMap[] = "kotlin.collections.HashMap";
const char kHashSet[] = "kotlin.collections.HashSet";

constexpr auto& LoadLe = KotlinLoadLe;

// Sizes `out` to `size` zero bytes before reading. It rejects a missing reader, a null address and
// a range that would wrap past the top of the address space. A zero-size read counts as success
// without calling the reader.
bool ReadBytes(const TargetMemory& memory, uint64_t address, size_t size, std::vector<uint8_t>* out) {
    out->assign(size, 0);
    return memory.read && address != 0 && address <= UINT64_MAX - size &&
           (size == 0 || memory.read(address, out->data(), size));
}

// A field's value by name: false when the class has no such field of that runtime type.
bool FieldValue(const KotlinObjectSnapshot& object, const char* name, KotlinRuntimeType type, uint64_t* out) {
    const KotlinField* field = object.layout->FieldNamed(name);
    if (field == nullptr || field->runtimeType != static_cast<uint8_t>(type)) return false;
    const uint32_t size = KotlinRuntimeTypeSize(field->runtimeType);
    // The field must lie wholly inside the snapshot's bytes; the sum is widened to 64 bits so a
    // large offset cannot wrap.
    if (static_cast<uint64_t>(field->offset) + size > object.bytes.size()) return false;
    *out = LoadLe(object.bytes.data() + field->offset, size);
    return true;
}

bool IntField(const KotlinObjectSnapshot& object, const char* name, int32_t* out) {
    uint64_t raw = 0;
    if (!FieldValue(object, name, KotlinRuntimeType::Int32, &raw)) return false;
    *out = static_cast<int32_t>(static_cast<uint32_t>(raw));
    return true;
}

// The array a reference field holds, when it is an array of `elementType`; a null
// reference is accepted (length 0) only where `nullable`.
bool ArrayField(const TargetMemory& memory, KotlinLayoutCache& cache, const KotlinObjectSnapshot& object,
                const char* name, KotlinRuntimeType elementType, bool nullable, uint64_t* address, uint32_t* length) {
    uint64_t reference = 0;
    if (!FieldValue(object, name, KotlinRuntimeType::ObjectRef, &reference)) return false;
    *address = reference;
    *length = 0;
    // A null reference reports address 0 and length 0, and succeeds only where the caller allowed
    // it.
    if (reference == 0) return nullable;
    const KotlinObjectSnapshot array = ReadKotlinObject(memory, cache, reference);
    // The referenced object must itself be an array of the requested element type; a non-array or
    // a mismatched element type fails the whole view.
    if (!array.valid() || !array.layout->isArray || array.layout->elementType != static_cast<uint8_t>(elementType)) {
        return false;
    }
    *length = array.arrayLength;
    return true;
}

KotlinCollectionView ListView(const TargetMemory& memory, KotlinLayoutCache& cache,
                              const KotlinObjectSnapshot& object) {
    KotlinCollectionView view;
    int32_t length = 0, offset = 0;
    if (!IntField(object, "length", &length)) return view;
    // Sub-list bookkeeping of older versions; absent in newer ones.
    if (object.layout->FieldNamed("offset") != nullptr && !IntField(object, "offset", &offset)) return view;
    if (!ArrayField(memory, cache, object, "backing", KotlinRuntimeType::ObjectRef, false, &view.elements,
                    &view.capacity)) {
        return view;
    }
    // The visible window [offset, offset + length) must fit the backing array, so offset 2 and
    // length 3 need a capacity of at least 5. The sum is taken in 64 bits so it cannot wrap.
    if (length < 0 || offset < 0 || static_cast<uint64_t>(offset) + static_cast<uint32_t>(length) > view.capacity) {
        return view;
    }
    view.start = static_cast<uint32_t>(offset);
    view.size = static_cast<uint32_t>(length);
    view.kind = KotlinCollectionKind::List;
    return view;
}

KotlinCollectionView DequeView(const TargetMemory& memory, KotlinLayoutCache& cache,
                               const KotlinObjectSnapshot& object) {
    KotlinCollectionView view;
    int32_t head = 0, size = 0;
    if (!IntField(object, "head", &head) || !IntField(object, "size", &size)) return view;
    if (!ArrayField(memory, cache, object, "elementData", KotlinRuntimeType::ObjectRef, false, &view.elements,
                    &view.capacity)) {
        return view;
    }
    // The deque is a ring: head must index into the array (or be 0 when the array is empty), and
    // size cannot exceed capacity. Elements past the array's end wrap to index 0 through
    // ElementIndex.
    if (size < 0 || head < 0 || static_cast<uint32_t>(size) > view.capacity ||
        (view.capacity > 0 && static_cast<uint32_t>(head) >= view.capacity) || (view.capacity == 0 && head != 0)) {
        return view;
    }
    view.start = static_cast<uint32_t>(head);
    view.size = static_cast<uint32_t>(size);
    view.kind = KotlinCollectionKind::Deque;
    return view;
}

// Slots in [0, view.slots) that hold an entry, skipping the first `skip` of them
// and stopping after `want` more.
std::vector<uint32_t> PresentSlots(const TargetMemory& memory, const KotlinCollectionView& view, uint64_t skip,
                                   uint64_t want) {
    std::vector<uint32_t> slots;
    std::vector<uint8_t> chunk;
    // Reads the presence array kPresenceChunk entries at a time. A failed read ends the scan and
    // returns the slots found so far, so callers may get fewer than `want`.
    for (uint32_t at = 0; at < view.slots && slots.size() < want;) {
        const uint32_t n = std::min(kPresenceChunk, view.slots - at);
        if (!ReadBytes(memory, view.presence + kArrayDataOffset + 4ull * at, 4ull * n, &chunk)) break;
        for (uint32_t k = 0; k < n && slots.size() < want; ++k) {
            // A negative presence entry marks an empty slot. Example: presence [-1, 5, 0, -1, 2]
            // with skip 1 and want 2 skips slot 1 and yields slots 2 and 4.
            if (static_cast<int32_t>(LoadLe(chunk.data() + 4ull * k, 4)) < 0) continue;
            if (skip > 0) {
                --skip;
                continue;
            }
            slots.push_back(at + k);
        }
        at += n;
    }
    return slots;
}

KotlinCollectionView MapView(const TargetMemory& memory, KotlinLayoutCache& cache, const KotlinObjectSnapshot& object) {
    KotlinCollectionView view;
    int32_t length = 0;
    uint32_t keys = 0, values = 0, presence = 0;
    if (!IntField(object, "length", &length) || length < 0) return view;
    // `length` is the number of slots in use. Only an empty map may have null keys and presence
    // arrays, while valuesArray may be null in any map; values then read as 0.
    const bool empty = length == 0;
    if (!ArrayField(memory, cache, object, "keysArray", KotlinRuntimeType::ObjectRef, empty, &view.elements, &keys) ||
        !ArrayField(memory, cache, object, "valuesArray", KotlinRuntimeType::ObjectRef, true, &view.values, &values) ||
        !ArrayField(memory, cache, object, "presenceArray", KotlinRuntimeType::Int32, empty, &view.presence,
                    &presence)) {
        return view;
    }
    const uint32_t slots = static_cast<uint32_t>(length);
    // Every used slot must exist in the keys and presence arrays, and in the values array when
    // there is one.
    if (slots > keys || slots > presence || (view.values != 0 && slots > values)) return view;
    view.slots = slots;
    int32_t size = -1;
    // The count is taken from `_size`, falling back to `size`. When neither gives a count between
    // 0 and the slot count, occupied slots are counted by scanning presence instead.
    if (!IntField(object, "_size", &size)) IntField(object, "size", &size);
    if (size >= 0 && static_cast<uint32_t>(size) <= slots) {
        view.size = static_cast<uint32_t>(size);
    } else if (slots <= kMaxCountedSlots) {
        view.size = static_cast<uint32_t>(PresentSlots(memory, view, 0, slots).size());
    } else {
        return view;
    }
    view.kind = KotlinCollectionKind::Map;
    return view;
}

KotlinCollectionView SetView(const TargetMemory& memory, KotlinLayoutCache& cache, const KotlinObjectSnapshot& object) {
    uint64_t backing = 0;
    // A set is read through its backing HashMap, whose key array holds the elements. A null
    // backing or any other backing class rejects the set.
    if (!FieldValue(object, "backing", KotlinRuntimeType::ObjectRef, &backing) || backing == 0) return {};
    const KotlinObjectSnapshot map = ReadKotlinObject(memory, cache, backing);
    if (!map.valid() || map.layout->className != kHashMap) return {};
    KotlinCollectionView view = MapView(memory, cache, map);
    if (view.valid()) view.kind = KotlinCollectionKind::Set;
    return view;
}

bool IsMap(const KotlinCollectionView& view) { return view.kind == KotlinCollectionKind::Map; }
bool IsHashed(const KotlinCollectionView& view) {
    return view.kind == KotlinCollectionKind::Map || view.kind == KotlinCollectionKind::Set;
}

// Words [first, first + count) of an object array, count >= 1, in one read.
bool ReadWords(const TargetMemory& memory, uint64_t array, uint32_t first, uint32_t count, std::vector<uint64_t>* out) {
    // Appends to `out` rather than replacing it, so ReadEntryWords can collect single-slot reads
    // one after another in the same vector.
    std::vector<uint8_t> bytes;
    if (!ReadBytes(memory, array + kArrayDataOffset + uint64_t{kWord} * first, uint64_t{kWord} * count, &bytes)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) out->push_back(LoadLe(bytes.data() + uint64_t{kWord} * i, kWord));
    return true;
}

uint64_t SlotAddress(uint64_t array, uint32_t index) {
    // A null array gives address 0 rather than a small offset from zero.
    return array == 0 ? 0 : array + kArrayDataOffset + uint64_t{kWord} * index;
}

// The array index of a list's or deque's element `i`.
uint32_t ElementIndex(const KotlinCollectionView& view, uint32_t i) {
    // Wraps only for a deque: start 6, capacity 8 and i 3 give 9, which becomes index 1. A list's
    // window was checked to fit its array, so it never wraps.
    const uint64_t at = uint64_t{view.start} + i;
    return static_cast<uint32_t>(view.kind == KotlinCollectionKind::Deque && at >= view.capacity ? at - view.capacity
                                                                                                 : at);
}

// Element words [first, first + count) of a list or deque (a deque in up to two pieces).
bool ReadElementWords(const TargetMemory& memory, const KotlinCollectionView& view, uint32_t first, uint32_t count,
                      std::vector<uint64_t>* out) {
    // Each pass reads the longest run up to the array's end. A deque with start 6, capacity 8 and
    // 5 elements reads indexes 6–7, then 0–2.
    while (count > 0) {
        const uint32_t index = ElementIndex(view, first);
        const uint32_t run = std::min(count, view.capacity - index);
        if (!ReadWords(memory, view.elements, index, run, out)) return false;
        first += run;
        count -= run;
    }
    return true;
}

// Key and value words of the given slots (ascending): in one read per array when close together.
bool ReadEntryWords(const TargetMemory& memory, const KotlinCollectionView& view, const std::vector<uint32_t>& slots,
                    std::vector<uint64_t>* keys, std::vector<uint64_t>* values) {
    if (slots.empty()) return true;
    const uint32_t low = slots.front();
    // Slots must be ascending so that `span` covers them all: slots 3, 7 and 10 give span 8, read
    // as one block starting at slot 3.
    const uint32_t span = slots.back() - low + 1;
    for (auto [array, out] : {std::pair{view.elements, keys}, std::pair{view.values, values}}) {
        // A missing array, as in a map without values, yields 0 for every slot, which ElementText
        // shows as null.
        if (array == 0) {
            out->assign(slots.size(), 0);
            continue;
        }
        std::vector<uint64_t> words;
        if (span <= kMaxSlotSpan) {
            if (!ReadWords(memory, array, low, span, &words)) return false;
            for (uint32_t slot : slots) out->push_back(words[slot - low]);
        } else {
            for (uint32_t slot : slots) {
                if (!ReadWords(memory, array, slot, 1, out)) return false;
            }
        }
    }
    return true;
}

// An element or key inside a collection's display: strings bare, as Kotlin prints them.
std::string ElementText(const TargetMemory& memory, KotlinLayoutCache& cache, uint64_t reference, int depth) {
    if (reference == 0) return "null";
    const KotlinObjectSnapshot object = ReadKotlinObject(memory, cache, reference, true);
    if (!object.valid()) return KotlinNestedDisplay(memory, cache, reference);
    if (object.layout->IsString()) return KotlinStringPreview(memory, object);
    if (!object.layout->isArray) {
        // A nested non-array collection is rendered inline one level deeper, and
        // KotlinCollectionDisplay cuts it off past kMaxOpenedDepth. Anything else falls back to
        // KotlinNestedDisplay.
        const KotlinCollectionView nested = KotlinCollectionOf(memory, cache, object);
        if (nested.valid()) return KotlinCollectionDisplay(memory, cache, nested, depth + 1);
    }
    return KotlinNestedDisplay(memory, cache, reference);
}

std::string EntryText(const TargetMemory& memory, KotlinLayoutCache& cache, uint64_t key, uint64_t value,
                      bool hasValues, int depth) {
    const std::string keyText = ElementText(memory, cache, key, depth);
    // Maps show key=value; sets pass hasValues false and show the key alone.
    return hasValues ? keyText + "=" + ElementText(memory, cache, value, depth) : keyText;
}

KotlinCollectionChild RawChild(const TargetMemory& memory, KotlinLayoutCache& cache,
                               const KotlinObjectSnapshot& object) {
    KotlinCollectionChild child;
    child.kind = KotlinCollectionChild::Raw;
    // The raw child sits at the fixed kKotlinRawChildIndex after all elements and lists the
    // object's own fields, so the collection's internal bookkeeping stays reachable.
    child.index = kKotlinRawChildIndex;
    KotlinDecodedValue& value = child.value;
    value.name = kKotlinRawChildName;
    value.typeName = object.layout->className;
    value.valueText = KotlinFieldsDisplay(memory, cache, object);
    value.rawText = PaddedPointerText(object.address);
    value.address = object.address;
    value.childCount = KotlinChildCount(object);
    return child;
}

KotlinCollectionChild EntryChild(const TargetMemory& memory, KotlinLayoutCache& cache, const KotlinCollectionView& view,
                                 uint32_t position, uint32_t slot, uint64_t key, uint64_t value) {
    KotlinCollectionChild child;
    child.index = static_cast<int32_t>(position);
    child.value.name = "[" + std::to_string(position) + "]";
    // For maps and sets alike, the row's address is the key slot's address in the keys array.
    child.value.address = SlotAddress(view.elements, slot);
    if (!IsMap(view)) {
        // A set's element is the key itself.
        const uint64_t address = child.value.address;
        // Decoding replaces the whole value, so the name and the saved slot address are set again
        // afterwards.
        child.value = DecodeKotlinReference(memory, cache, key);
        child.value.name = "[" + std::to_string(position) + "]";
        child.value.address = address;
        return child;
    }
    child.kind = KotlinCollectionChild::Entry;
    // The slot is kept so a later KotlinMapEntryParts call can split this entry into its key and
    // value, matching the childCount of 2.
    child.slot = slot;
    KotlinDisplayText text;
    text.Append(EntryText(memory, cache, key, value, true, 0));
    child.value.typeName = kKotlinMapEntryType;
    child.value.valueText = text.text();
    child.value.rawText = child.value.valueText;
    child.value.childCount = 2;
    return child;
}

// Elements or entries [first, first + count) of the view.
std::vector<KotlinCollectionChild> Contents(const TargetMemory& memory, KotlinLayoutCache& cache,
                                            const KotlinCollectionView& view, uint32_t first, uint32_t count) {
    std::vector<KotlinCollectionChild> out;
    if (first >= view.size) return out;
    count = std::min(count, view.size - first);
    if (count == 0) return out;
    // For hashed kinds, position `first` maps to the occupied slot after `first` present ones, so
    // PresentSlots skips that many. A presence read failure yields fewer children than asked; a
    // key or value read failure yields none.
    if (IsHashed(view)) {
        const std::vector<uint32_t> slots = PresentSlots(memory, view, first, count);
        std::vector<uint64_t> keys, values;
        if (!ReadEntryWords(memory, view, slots, &keys, &values)) return out;
        for (size_t i = 0; i < slots.size(); ++i) {
            out.push_back(
                EntryChild(memory, cache, view, first + static_cast<uint32_t>(i), slots[i], keys[i], values[i]));
        }
        return out;
    }
    std::vector<uint64_t> words;
    if (!ReadElementWords(memory, view, first, count, &words)) return out;
    for (uint32_t i = 0; i < words.size(); ++i) {
        KotlinCollectionChild child;
        child.index = static_cast<int32_t>(first + i);
        child.value = DecodeKotlinReference(memory, cache, words[i]);
        child.value.name = "[" + std::to_string(first + i) + "]";
        // The address follows the deque's wrap through ElementIndex, so it points at the element's
        // actual array slot.
        child.value.address = SlotAddress(view.elements, ElementIndex(view, first + i));
        out.push_back(std::move(child));
    }
    return out;
}

}  // namespace

KotlinCollectionView KotlinCollectionOf(const TargetMemory& memory, KotlinLayoutCache& cache,
                                        const KotlinObjectSnapshot& object) {
    // Arrays and class names not matched below yield an invalid default view.
    if (!object.valid() || object.layout->isArray) return {};
    const std::string& name = object.layout->className;
    KotlinCollectionView view;
    if (name == kArrayList) {
        view = ListView(memory, cache, object);
    } else if (name == kArrayDeque) {
        view = DequeView(memory, cache, object);
    } else if (name == kHashMap) {
        view = MapView(memory, cache, object);
    } else if (name == kHashSet) {
        view = SetView(memory, cache, object);
    }
    // Every listed child needs an id index below the raw fields'.
    if (view.size >= static_cast<uint32_t>(kKotlinRawChildIndex)) return {};
    return view;
}

std::string KotlinCollectionDisplay(const TargetMemory& memory, KotlinLayoutCache& cache,
                                    const KotlinCollectionView& view, int depth) {
    if (!view.valid()) return "";
    const bool map = IsMap(view);
    const char* open = map ? "{" : "[";
    const char* close = map ? "}" : "]";
    // Past kMaxOpenedDepth a non-empty collection shows only kKotlinEllipsis between its brackets.
    // ElementText adds one to depth per nesting level, and an empty collection still shows its
    // brackets alone.
    if (view.size > 0 && depth > kMaxOpenedDepth) return std::string(open) + kKotlinEllipsis + close;
    KotlinDisplayText text;
    text.Append(open);
    const uint32_t shown = std::min(view.size, kPreviewElements);
    uint32_t listed = 0;
    if (IsHashed(view)) {
        const std::vector<uint32_t> slots = PresentSlots(memory, view, 0, shown);
        std::vector<uint64_t> keys, values;
        if (ReadEntryWords(memory, view, slots, &keys, &values)) {
            for (; listed < slots.size(); ++listed) {
                const std::string entry = EntryText(memory, cache, keys[listed], values[listed], map, depth);
                // When Append reports false, the text so far is returned at once, with no closing
                // bracket added here.
                if (!text.Append((listed == 0 ? "" : ", ") + entry)) return text.text();
            }
        }
    } else {
        std::vector<uint64_t> words;
        if (shown > 0 && ReadElementWords(memory, view, 0, shown, &words)) {
            for (; listed < words.size(); ++listed) {
                const std::string element = ElementText(memory, cache, words[listed], depth);
                if (!text.Append((listed == 0 ? "" : ", ") + element)) return text.text();
            }
        }
    }
    // Unlisted elements add the ellipsis: a list of 25 shows ten elements, then a comma,
    // kKotlinEllipsis and the bracket. An empty collection gives only the two brackets, and a
    // failed read with size above zero gives the brackets around the ellipsis.
    text.Append(view.size > listed ? std::string(listed > 0 ? ", " : "") + kKotlinEllipsis + close : close);
    return text.text();
}

bool DecodeKotlinCollection(const TargetMemory& memory, KotlinLayoutCache& cache, const KotlinObjectSnapshot& object,
                            KotlinDecodedValue* out) {
    const KotlinCollectionView view = KotlinCollectionOf(memory, cache, object);
    if (!view.valid()) return false;
    out->typeName = object.layout->className + " (size=" + std::to_string(view.size) + ")";
    out->valueText = KotlinCollectionDisplay(memory, cache, view);
    // One child more than the size: the raw-fields child after the elements.
    out->childCount = view.size + 1;
    return true;
}

std::vector<KotlinCollectionChild> KotlinCollectionChildren(const TargetMemory& memory, KotlinLayoutCache& cache,
                                                            const KotlinObjectSnapshot& object,
                                                            const KotlinCollectionView& view, size_t first,
                                                            size_t end) {
    std::vector<KotlinCollectionChild> out;
    const size_t count = size_t{view.size} + 1;
    if (!view.valid() || !object.valid() || first >= count || end <= first) return out;
    // Children are numbered 0 through size, the last one being the raw child. The range [first,
    // end) is clipped to that and to kMaxKotlinChildrenPerRequest. Example: size 3, first 0 and
    // end 100 give elements 0–2 plus the raw child when the cap allows four.
    const size_t last = std::min({end, count, first + kMaxKotlinChildrenPerRequest});
    if (first < view.size) {
        const size_t contentEnd = std::min<size_t>(last, view.size);
        out = Contents(memory, cache, view, static_cast<uint32_t>(first), static_cast<uint32_t>(contentEnd - first));
    }
    // The raw child is added only when the clipped range reaches the very end.
    if (last == count) out.push_back(RawChild(memory, cache, object));
    return out;
}

bool KotlinCollectionChildAt(const TargetMemory& memory, KotlinLayoutCache& cache, const KotlinObjectSnapshot& object,
                             const KotlinCollectionView& view, int32_t index, KotlinCollectionChild* out) {
    if (!view.valid() || !object.valid() || index < 0) return false;
    // The raw child is asked for by its fixed index rather than by size; KotlinCollectionOf keeps
    // every size below that index, so the two never collide.
    if (index == kKotlinRawChildIndex) {
        *out = RawChild(memory, cache, object);
        return true;
    }
    // An index at or past the size, or a failed read, gives no child and false.
    std::vector<KotlinCollectionChild> one = Contents(memory, cache, view, static_cast<uint32_t>(index), 1);
    if (one.size() != 1) return false;
    *out = std::move(one[0]);
    return true;
}

std::vector<KotlinDecodedValue> KotlinMapEntryParts(const TargetMemory& memory, KotlinLayoutCache& cache,
                                                    const KotlinCollectionView& view, uint32_t slot) {
    std::vector<KotlinDecodedValue> parts;
    // Only maps have entries to split, and the slot must lie inside the used slots.
    if (!IsMap(view) || slot >= view.slots) return parts;
    std::vector<uint64_t> keys, values;
    if (!ReadEntryWords(memory, view, {slot}, &keys, &values)) return parts;
    const char* names[] = {"key", "value"};
    const uint64_t arrays[] = {view.elements, view.values};
    const uint64_t words[] = {keys[0], values[0]};
    for (int i = 0; i < 2; ++i) {
        KotlinDecodedValue part = DecodeKotlinReference(memory, cache, words[i]);
        part.name = names[i];
        // Each part's address is its own array slot; the value's address is 0 when the map has no
        // values array.
        part.address = SlotAddress(arrays[i], slot);
        parts.push_back(std::move(part));
    }
    return parts;
}

}  // namespace lldb_debug
