/*
 * Builds Kotlin collection objects in a fake heap, writing each field at the offset its type info
 * declares, then checks what the collection decoder makes of them. The checks cover display text,
 * windows of element children with a trailing raw child, element addresses, and the rejection of
 * implausible layouts. Each test makes its own Collections fixture, whose helpers write through
 * heap.mem and decode with one shared KotlinLayoutCache. Read counters on the fake memory limit
 * how much a display or validity check may read.
 */
#include "kotlin/kotlin_collections.h"

#include <gtest/gtest.h>

#include "fake_kotlin_heap.h"

using namespace lldb_debug;
using nativescope_testing::Heap;
using namespace nativescope_testing::runtime_types;

namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

// Collection classes with the runtime's field names; each test lays out its instances.
struct Collections {
    // Must stay the first member: the type-info members below are initialized from it, and members
    // initialize in declaration order.
    Heap heap;
    uint64_t anyArrayTi = heap.TypeInfo("kotlin", "Array", -8, -REF, {});
    uint64_t intArrayTi = heap.TypeInfo("kotlin", "IntArray", -4, -I32, {});
    uint64_t boxedIntTi = heap.TypeInfo("kotlin", "Int", 16, 1, {{"value", 8, I32}});
    // An older ArrayList with sub-list bookkeeping (offset) and a newer one without.
    uint64_t oldListTi =
        heap.TypeInfo("kotlin.collections", "ArrayList", 40, 4,
                      {{"backing", 8, REF}, {"offset", 16, I32}, {"length", 20, I32}, {"root", 24, REF}});
    // List writes backing at 16 and length at 24. modCount is never written, yet the fallback
    // listing expects modCount=0.
    uint64_t listTi =
        heap.TypeInfo("kotlin.collections", "ArrayList", 32, 4,
                      {{"modCount", 8, I32}, {"backing", 16, REF}, {"length", 24, I32}, {"isReadOnly", 28, BOOL}});
    // Logical element i lives in elementData slot (head + i) modulo its capacity, as the deque
    // test traces.
    uint64_t dequeTi =
        heap.TypeInfo("kotlin.collections", "ArrayDeque", 32, 4,
                      {{"modCount", 8, I32}, {"head", 12, I32}, {"elementData", 16, REF}, {"size", 24, I32}});
    // Map uses countlessMapTi instead when it is given a negative size, which leaves the decoder
    // to count the occupied slots itself.
    uint64_t mapTi = heap.TypeInfo("kotlin.collections", "HashMap", 48, 5,
                                   {{"keysArray", 8, REF},
                                    {"valuesArray", 16, REF},
                                    {"presenceArray", 24, REF},
                                    {"length", 32, I32},
                                    {"_size", 36, I32}});
    uint64_t countlessMapTi = heap.TypeInfo(
        "kotlin.collections", "HashMap", 40, 4,
        {{"keysArray", 8, REF}, {"valuesArray", 16, REF}, {"presenceArray", 24, REF}, {"length", 32, I32}});
    uint64_t setTi = heap.TypeInfo("kotlin.collections", "HashSet", 16, 1, {{"backing", 8, REF}});
    KotlinLayoutCache cache;

    uint64_t Int(int32_t value) {
        const uint64_t box = heap.Object(boxedIntTi, 16);
        heap.mem.Word(box + 8, static_cast<uint32_t>(value), 4);
        return box;
    }
    // Only the given elements are written, so the array's capacity can exceed the collection's
    // length, as a real backing array's can.
    uint64_t Refs(const std::vector<uint64_t>& elements, uint32_t capacity) {
        const uint64_t array = heap.Array(anyArrayTi, capacity, 8);
        for (size_t i = 0; i < elements.size(); ++i) heap.mem.Word(array + 16 + 8 * i, elements[i]);
        return array;
    }
    uint64_t Ints(const std::vector<int32_t>& values) {
        const uint64_t array = heap.Array(intArrayTi, static_cast<uint32_t>(values.size()), 4);
        for (size_t i = 0; i < values.size(); ++i)
            heap.mem.Word(array + 16 + 4 * i, static_cast<uint32_t>(values[i]), 4);
        return array;
    }
    uint64_t List(const std::vector<uint64_t>& elements, uint32_t capacity = 10) {
        const uint64_t list = heap.Object(listTi, 32);
        heap.mem.Word(list + 16, Refs(elements, capacity));
        heap.mem.Word(list + 24, static_cast<uint32_t>(elements.size()), 4);
        return list;
    }
    // Keys in slots 0.., presence -1 where `present` says no; values none for a set's map.
    uint64_t Map(const std::vector<uint64_t>& keys, const std::vector<uint64_t>* values,
                 const std::vector<int32_t>& presence, int32_t size) {
        // Both variants get 48 bytes so the writes below share offsets; offset 36 is written only
        // when size is not negative.
        const uint64_t map = heap.Object(size >= 0 ? mapTi : countlessMapTi, 48);
        heap.mem.Word(map + 8, Refs(keys, 8));
        if (values != nullptr) heap.mem.Word(map + 16, Refs(*values, 8));
        std::vector<int32_t> slots = presence;
        // Presence is padded with zeros to the 8 slots of the key and value arrays. Within the
        // first length slots, -1 marks an empty slot and any other value an occupied one.
        slots.resize(8, 0);
        heap.mem.Word(map + 24, Ints(slots));
        heap.mem.Word(map + 32, static_cast<uint32_t>(keys.size()), 4);
        if (size >= 0) heap.mem.Word(map + 36, static_cast<uint32_t>(size), 4);
        return map;
    }
    KotlinObjectSnapshot Read(uint64_t address) { return ReadKotlinObject(heap.mem.View(), cache, address); }
    std::string Display(uint64_t address) { return KotlinObjectDisplay(heap.mem.View(), cache, Read(address)); }
    // end is exclusive and may run past the size. Elements take positions 0 to size − 1 and the
    // raw child, when present, takes position size, so it appears only when end exceeds the size.
    std::vector<KotlinCollectionChild> Children(uint64_t address, size_t first = 0, size_t end = SIZE_MAX) {
        const KotlinObjectSnapshot object = Read(address);
        return KotlinCollectionChildren(heap.mem.View(), cache, object,
                                        KotlinCollectionOf(heap.mem.View(), cache, object), first, end);
    }
};

std::vector<std::string> Values(const std::vector<KotlinCollectionChild>& children) {
    std::vector<std::string> values;
    for (const KotlinCollectionChild& c : children) values.push_back(c.value.name + ":" + c.value.valueText);
    return values;
}

TEST(KotlinCollections, ListsShowTheirLiveElementsOnly) {
    Collections c;
    const uint64_t list = c.List({c.heap.String("alpha"), c.heap.String("beta"), 0});
    EXPECT_EQ(c.Display(list), "[alpha, beta, null]");
    // An older list's view starts at its offset into the shared backing array.
    const uint64_t sub = c.heap.Object(c.oldListTi, 40);
    c.heap.mem.Word(sub + 8, c.Refs({c.Int(1), c.Int(2), c.Int(3), c.Int(4)}, 4));
    // Offset 1 and length 2 select backing slots 1 and 2 of the four boxes holding 1 to 4.
    c.heap.mem.Word(sub + 16, 1, 4);
    c.heap.mem.Word(sub + 20, 2, 4);
    EXPECT_EQ(c.Display(sub), "[2, 3]");
    EXPECT_EQ(Values(c.Children(sub)),
              (std::vector<std::string>{"[0]:2", "[1]:3",
                                        "[raw]:ArrayList(backing=Array(size=4), offset=1, length=2, root=null)"}));
    const auto children = c.Children(sub);
    // Child 1 is backing slot offset + 1 = 2, so its address is the array base plus the 16-byte
    // header plus 8 × 2.
    EXPECT_EQ(children[1].value.address, c.heap.mem.Peek(sub + 8) + 16 + 8 * 2) << "the backing slot";
    EXPECT_EQ(children[2].index, kKotlinRawChildIndex);
    EXPECT_EQ(children[2].value.childCount, 4u);

    // A list longer than a row shows its first elements and says there are more.
    std::vector<uint64_t> many;
    for (int i = 0; i < 1000; ++i) many.push_back(c.Int(i));
    const uint64_t big = c.List(many, 1000);
    c.heap.mem.reads = 0;
    EXPECT_EQ(c.Display(big), "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, " + kEllipsis + "]");
    EXPECT_LT(c.heap.mem.reads, 40u) << "the elements not shown are not read";
    // Positions 998 to 2000 give the last two elements and the raw child. The raw child's text
    // must match the text from a window starting at position 1000.
    EXPECT_EQ(
        Values(c.Children(big, 998, 2000)),
        (std::vector<std::string>{"[998]:998", "[999]:999", "[raw]:" + c.Children(big, 1000)[0].value.valueText}));
}

TEST(KotlinCollections, ImplausibleFieldsKeepThePlainFieldListing) {
    Collections c;
    const struct {
        const char* what;
        uint32_t length;
        uint32_t capacity;
    } table[] = {
        {"length beyond the backing array", 11, 10},
        {"negative length", 0xFFFFFFFF, 10},
    };
    // Both rows claim a length the backing array cannot hold: one past the capacity, or
    // 0xFFFFFFFF, which is -1 as a signed 32-bit length.
    for (const auto& row : table) {
        const uint64_t list = c.List({c.Int(1)}, row.capacity);
        c.heap.mem.Word(list + 24, row.length, 4);
        EXPECT_FALSE(KotlinCollectionOf(c.heap.mem.View(), c.cache, c.Read(list)).valid()) << row.what;
        // A rejected view makes Display fall back to the plain field listing, so the text starts
        // with the class name and its first fields.
        EXPECT_EQ(c.Display(list).rfind("ArrayList(modCount=0, backing=Array(size=10)", 0), 0u) << row.what;
    }
    // A backing field that holds no object array.
    const uint64_t list = c.List({});
    // The backing field now points at a boxed Int, not at an object array.
    c.heap.mem.Word(list + 16, c.Int(5));
    EXPECT_FALSE(KotlinCollectionOf(c.heap.mem.View(), c.cache, c.Read(list)).valid());
    // A map whose length runs past its presence array.
    const uint64_t map = c.Map({c.Int(1)}, nullptr, {0}, 1);
    // Length 9 claims one slot more than the 8-slot presence array holds.
    c.heap.mem.Word(map + 32, 9, 4);
    EXPECT_FALSE(KotlinCollectionOf(c.heap.mem.View(), c.cache, c.Read(map)).valid());
    // A huge length without a size field is not counted slot by slot.
    const uint64_t countless = c.Map({c.Int(1)}, nullptr, {0}, -1);
    const uint64_t presence = c.heap.mem.Peek(countless + 24);
    // The size words at offset 8 of the presence and keys arrays are raised to the same huge
    // length, so the arrays and the length agree. The 64-byte limit on the largest read shows the
    // map is rejected without its slots being scanned.
    c.heap.mem.Word(presence + 8, 0x7FFFFFF0, 4);
    c.heap.mem.Word(c.heap.mem.Peek(countless + 8) + 8, 0x7FFFFFF0, 4);
    c.heap.mem.Word(countless + 32, 0x7FFFFFF0, 4);
    c.heap.mem.largestRead = 0;
    EXPECT_FALSE(KotlinCollectionOf(c.heap.mem.View(), c.cache, c.Read(countless)).valid());
    EXPECT_LE(c.heap.mem.largestRead, 64u);
}

TEST(KotlinCollections, DequeElementsWrapAroundTheEndOfElementData) {
    Collections c;
    const uint64_t deque = c.heap.Object(c.dequeTi, 32);
    // Capacity 5, head 3: elements in slots 3, 4, 0, 1.
    c.heap.mem.Word(deque + 12, 3, 4);
    c.heap.mem.Word(deque + 16, c.Refs({c.Int(30), c.Int(40), 0, c.Int(10), c.Int(20)}, 5));
    c.heap.mem.Word(deque + 24, 4, 4);
    // Element i comes from slot (3 + i) mod 5, giving slots 3, 4, 0, 1 and the values 10 to 40.
    // The null in slot 2 lies outside the four elements.
    EXPECT_EQ(c.Display(deque), "[10, 20, 30, 40]");
    EXPECT_EQ(Values(c.Children(deque, 1, 3)), (std::vector<std::string>{"[1]:20", "[2]:30"}));
    const KotlinObjectSnapshot object = c.Read(deque);
    const KotlinCollectionView view = KotlinCollectionOf(c.heap.mem.View(), c.cache, object);
    KotlinCollectionChild child;
    // Element 3 wraps to slot (3 + 3) mod 5 = 1, hence elementData + 16 + 8.
    ASSERT_TRUE(KotlinCollectionChildAt(c.heap.mem.View(), c.cache, object, view, 3, &child));
    EXPECT_EQ(child.value.valueText, "40");
    EXPECT_EQ(child.value.address, c.heap.mem.Peek(deque + 16) + 16 + 8);
    EXPECT_FALSE(KotlinCollectionChildAt(c.heap.mem.View(), c.cache, object, view, 4, &child)) << "past the size";
    // A head outside elementData is no deque.
    c.heap.mem.Word(deque + 12, 5, 4);
    EXPECT_FALSE(KotlinCollectionOf(c.heap.mem.View(), c.cache, c.Read(deque)).valid());
}

TEST(KotlinCollections, MapsListOccupiedSlotsInOrderAsEntries) {
    Collections c;
    const std::vector<uint64_t> values = {c.Int(1), c.Int(2), c.Int(3), c.Int(4)};
    // Slot 1 held "two" until it was removed.
    const uint64_t map =
        c.Map({c.heap.String("one"), c.heap.String("two"), c.heap.String("three"), c.heap.String("four")}, &values,
              {5, -1, 0, 2}, 3);
    EXPECT_EQ(c.Display(map), "{one=1, three=3, four=4}");
    const auto tail = c.Children(map, 1, 3);
    // Entry positions count occupied slots only, so position 1 is slot 2.
    ASSERT_EQ(Values(tail), (std::vector<std::string>{"[1]:three=3", "[2]:four=4"}));
    EXPECT_EQ(tail[0].kind, KotlinCollectionChild::Entry);
    EXPECT_EQ(tail[0].slot, 2u);
    EXPECT_EQ(tail[0].value.typeName, kKotlinMapEntryType);
    const KotlinCollectionView view = KotlinCollectionOf(c.heap.mem.View(), c.cache, c.Read(map));
    // KotlinMapEntryParts is given a slot, not an entry position. Unlike Display, its parts quote
    // a string key.
    const auto parts = KotlinMapEntryParts(c.heap.mem.View(), c.cache, view, 2);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name + "=" + parts[0].valueText, "key=\"three\"");
    EXPECT_EQ(parts[1].name + "=" + parts[1].valueText, "value=3");
    EXPECT_EQ(parts[1].address, c.heap.mem.Peek(map + 16) + 16 + 8 * 2);

    // Without a size field the entries are counted; a set shows its backing map's keys.
    const uint64_t backing =
        c.Map({c.heap.String("red"), c.heap.String("green"), c.heap.String("blue")}, nullptr, {0, -1, 1}, -1);
    const uint64_t set = c.heap.Object(c.setTi, 16);
    c.heap.mem.Word(set + 8, backing);
    EXPECT_EQ(c.Display(set), "[red, blue]");
    EXPECT_EQ(Values(c.Children(set)), (std::vector<std::string>{"[0]:\"red\"", "[1]:\"blue\"",
                                                                 "[raw]:HashSet(backing={red=null, blue=null})"}));
}

TEST(KotlinCollections, CollectionsInsideCollectionsOpenToALimitedDepth) {
    Collections c;
    const uint64_t inner = c.List({c.heap.String("a"), c.heap.String("b")});
    const uint64_t outer = c.List({inner, c.List({})});
    EXPECT_EQ(c.Display(outer), "[[a, b], []]");
    // A list that holds itself: opened twice more, then named.
    const uint64_t self = c.List({0});
    c.heap.mem.Word(c.heap.mem.Peek(self + 16) + 16, self);
    // Nesting stops at a fixed depth with kEllipsis innermost rather than following the cycle.
    EXPECT_EQ(c.Display(self), "[[[[" + kEllipsis + "]]]]");
}

TEST(KotlinCharFields, GettersDecideOncePerClassAndTheNameRuleStandsIn) {
    size_t lookups = 0;
    // The lookup counts each query and answers yes only for initial's getter returning kotlin.Char
    // and charCount's getter returning kotlin.Short.
    auto charFields = std::make_shared<KotlinCharFields>([&lookups](const std::string& symbol) {
        ++lookups;
        return symbol == "kfun:com.example.app.Glyphs#<get-initial>(){}kotlin.Char" ||
               symbol == "kfun:com.example.app.Glyphs#<get-charCount>(){}kotlin.Short";
    });
    Heap heap;
    const uint64_t ti =
        heap.TypeInfo("com.example.app", "Glyphs", 16, 4,
                      {{"initial", 8, I16}, {"charCount", 10, I16}, {"lastChar", 12, I16}, {"count", 14, I16}});
    const uint64_t glyphs = heap.Object(ti, 16);
    heap.mem.Word(glyphs + 8, 0xE9, 2);
    heap.mem.Word(glyphs + 10, 3, 2);
    heap.mem.Word(glyphs + 12, 0, 2);
    heap.mem.Word(glyphs + 14, 0xFFFF, 2);
    for (int stop = 0; stop < 2; ++stop) {
        KotlinLayoutCache cache;  // a new stop: layouts are read again, getters are not looked up again
        // Both caches share one KotlinCharFields, which carries the getter answers from the first
        // stop into the second.
        cache.SetCharFields(charFields);
        const KotlinObjectSnapshot object = ReadKotlinObject(heap.mem.View(), cache, glyphs);
        // initial is a character through its Char getter, and charCount stays numeric through its
        // Short getter. lastChar has no getter, so the name rule makes it a character. count reads
        // 0xFFFF as -1.
        EXPECT_EQ(KotlinObjectDisplay(heap.mem.View(), cache, object),
                  "Glyphs(initial='\\xe9' 233, charCount=3, lastChar='\\x00' 0, count=-1)");
        EXPECT_EQ(DecodeKotlinField(heap.mem.View(), cache, object, 0).typeName, "kotlin.Char");
        EXPECT_EQ(DecodeKotlinField(heap.mem.View(), cache, object, 1).typeName, "kotlin.Short");
    }
    EXPECT_EQ(lookups, 7u) << "initial: 1; charCount, lastChar, count: 2 each; all for the first stop only";
}

}  // namespace
