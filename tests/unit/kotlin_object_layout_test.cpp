/*
 * Tests the reader that turns raw target memory into Kotlin/Native object snapshots and display
 * text. Each test builds a fake heap of type infos, objects, strings and arrays. ReadKotlinObject
 * resolves an address through a KotlinLayoutCache into a KotlinObjectSnapshot. The field, child,
 * array-range and display functions then read the target again through the same memory view and
 * cache. The fake memory counts reads and the largest single read, so the tests check both the
 * text shown and the cost of producing it. Corrupt or hostile input must end in a non-valid state
 * with no children and bounded reads.
 */
#include "kotlin/kotlin_object_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "fake_kotlin_heap.h"

using namespace lldb_debug;
using nativescope_testing::FakeMemory;
using nativescope_testing::FieldSpec;
using nativescope_testing::Heap;
using namespace nativescope_testing::runtime_types;

namespace {

// The classes of the tests below, built once per test.
struct Sample {
    // The heap, plus the type info addresses of every class the tests use.
    Heap heap;
    uint64_t boxedIntTi, boxedCharTi, labelTi, sampleTi, intArrayTi, charArrayTi, anyArrayTi;
    // Object addresses, each filled by the constructor below.
    uint64_t sample, label, boxed, ints, chars, anys;

    // Lays out one instance of every runtime type, a nested object, a boxed value and three kinds
    // of array. Tests then read these and compare against fixed expected text.
    Sample() {
        // Arguments as used throughout: package, class name, instance size, field count, and field
        // specs of name, byte offset and runtime type.
        boxedIntTi = heap.TypeInfo("kotlin", "Int", 16, 1, {{"value", 8, I32}});
        boxedCharTi = heap.TypeInfo("kotlin", "Char", 16, 1, {{"value", 8, I16}});
        labelTi = heap.TypeInfo("com.example", "Label", 24, 2, {{"text", 8, REF}, {"weight", 16, F64}});
        // The 13 fields are listed out of offset order: flag sits at 28, between f and d. The test
        // below expects fields back in this listed order, not sorted by offset.
        sampleTi = heap.TypeInfo("com.example", "Sample", 96, 13,
                                 {{"b", 8, I8},       {"s", 10, I16},    {"i", 12, I32},   {"l", 16, I64},
                                  {"f", 24, F32},     {"d", 32, F64},    {"p", 40, PTR},   {"flag", 28, BOOL},
                                  {"v", 48, VEC},     {"name", 64, REF}, {"label", 72, REF}, {"none", 80, REF},
                                  {"boxed", 88, REF}});
        // An array class is given as a negative element size with the negated element runtime
        // type. The refusal of a mismatched pair is tested in HostileClassesAreRefused.
        intArrayTi = heap.TypeInfo("kotlin", "IntArray", -4, -I32, {});
        charArrayTi = heap.TypeInfo("kotlin", "CharArray", -2, -I16, {});
        anyArrayTi = heap.TypeInfo("kotlin", "Array", -8, -REF, {});

        // A boxed Int: its value sits 8 bytes past the header.
        boxed = heap.Object(boxedIntTi, 16);
        heap.mem.Word(boxed + 8, 42, 4);
        label = heap.Object(labelTi, 24);
        heap.mem.Word(label + 8, heap.String("origin"));
        // memcpy keeps the exact IEEE bits, so the display can be checked digit for digit.
        const double weight = 0.5;
        uint64_t bits;
        std::memcpy(&bits, &weight, 8);
        heap.mem.Word(label + 16, bits);

        sample = heap.Object(sampleTi, 96);
        // One byte 0xFE reads back as Byte -2, two bytes 0x8000 as Short -32768, and -7 is stored
        // in two's complement.
        heap.mem.Word(sample + 8, 0xFE, 1);
        heap.mem.Word(sample + 10, 0x8000, 2);
        heap.mem.Word(sample + 12, static_cast<uint32_t>(-7), 4);
        // 1 << 40 is 1099511627776, the Long expected below.
        heap.mem.Word(sample + 16, 1ull << 40);
        const float f = 1.5f;
        uint32_t fbits;
        std::memcpy(&fbits, &f, 4);
        heap.mem.Word(sample + 24, fbits, 4);
        // Byte 1 at the flag offset reads as true.
        heap.mem.Word(sample + 28, 1, 1);
        const double d = 1e10;
        std::memcpy(&bits, &d, 8);
        heap.mem.Word(sample + 32, bits);
        // The NativePtr is shown as 16 padded hex digits: 0x00000000deadbeef.
        heap.mem.Word(sample + 40, 0xdeadbeef);
        // The Vector128 spans bytes 48 to 63. The display prints the high word first, giving
        // 0x99aabbccddeeff001122334455667788.
        heap.mem.Word(sample + 48, 0x1122334455667788ull);
        heap.mem.Word(sample + 56, 0x99aabbccddeeff00ull);
        // Offset 80, field none, is never written, so it stays zero and shows as null.
        heap.mem.Word(sample + 64, heap.String("Hello"));
        heap.mem.Word(sample + 72, label);
        heap.mem.Word(sample + 88, boxed);

        // 1000 Ints whose element i holds 3 * i. Elements start 16 bytes in, after the header and
        // the 4-byte count at offset 8.
        ints = heap.Array(intArrayTi, 1000, 4);
        for (uint32_t i = 0; i < 1000; ++i) heap.mem.Word(ints + 16 + 4 * i, i * 3, 4);
        chars = heap.Array(charArrayTi, 2, 2);
        heap.mem.Word(chars + 16, 'h', 2);
        heap.mem.Word(chars + 18, 0x263A, 2);
        // Slots at 16 and 32 hold references; the middle slot at 24 stays null.
        anys = heap.Array(anyArrayTi, 3, 8);
        heap.mem.Word(anys + 16, label);
        heap.mem.Word(anys + 32, boxed);
    }
    // Without strings set, a kotlin.String object is refused, as BoxedScalarsStringsAndArrays
    // checks.
    KotlinObjectSnapshot Read(uint64_t address, bool strings = false) {
        return ReadKotlinObject(heap.mem.View(), cache, address, strings);
    }
    // One cache serves all reads of a Sample, so later reads of a known class can skip its type
    // info.
    KotlinLayoutCache cache;
};

// Decodes each field of Sample and checks name, type, value, child count and address. It then
// checks the parent's one-line display, which is cut at its length limit.
TEST(KotlinObjectLayout, FieldsOfEveryRuntimeTypeInKotlinDisplay) {
    Sample s;
    const KotlinObjectSnapshot object = s.Read(s.sample);
    ASSERT_TRUE(object.valid());
    EXPECT_EQ(object.layout->className, "com.example.Sample");
    // The child count of a plain object is its field count.
    ASSERT_EQ(KotlinChildCount(object), 13u);
    const struct {
        const char* name;
        const char* type;
        const char* value;
        uint32_t children;
    } table[] = {
        {"b", "kotlin.Byte", "-2", 0},
        {"s", "kotlin.Short", "-32768", 0},
        {"i", "kotlin.Int", "-7", 0},
        {"l", "kotlin.Long", "1099511627776", 0},
        {"f", "kotlin.Float", "1.5", 0},
        {"d", "kotlin.Double", "1.0E10", 0},
        {"p", "kotlin.native.internal.NativePtr", "0x00000000deadbeef", 0},
        {"flag", "kotlin.Boolean", "true", 0},
        {"v", "kotlin.native.Vector128", "0x99aabbccddeeff001122334455667788", 0},
        {"name", "kotlin.String", "\"Hello\"", 0},
        {"label", "com.example.Label", "Label(text=\"origin\", weight=0.5)", 2},
        {"none", "kotlin.Any?", "null", 0},
        {"boxed", "kotlin.Int", "42", 1},
    };
    const TargetMemory memory = s.heap.mem.View();
    for (uint32_t i = 0; i < 13; ++i) {
        const KotlinDecodedValue field = DecodeKotlinField(memory, s.cache, object, i);
        EXPECT_EQ(field.name, table[i].name);
        // A nested object shows its full text as a field value, with its own field count as
        // children. Inside the parent's row, the same object is shortened to Label(…).
        EXPECT_EQ(field.typeName, table[i].type) << field.name;
        EXPECT_EQ(field.valueText, table[i].value) << field.name;
        EXPECT_EQ(field.childCount, table[i].children) << field.name;
        // Each field's address is the object base plus that field's offset from the cached layout.
        EXPECT_EQ(field.address, s.sample + object.layout->fields[i].offset) << field.name;
    }
    // The null reference keeps a raw text of 16 zero digits beside its null value.
    EXPECT_EQ(DecodeKotlinField(memory, s.cache, object, 11).rawText, "0x0000000000000000");
    EXPECT_TRUE(DecodeKotlinField(memory, s.cache, object, 12).decodedReference);
    // Index 13 is one past the last field and yields an empty value, not an error.
    EXPECT_EQ(DecodeKotlinField(memory, s.cache, object, 13).name, "") << "past the last field";

    // Longer than a row may be: cut, and the cut marked.
    const std::string full =
        "Sample(b=-2, s=-32768, i=-7, l=1099511627776, f=1.5, d=1.0E10, p=0x00000000deadbeef, flag=true, "
        "v=0x99aabbccddeeff001122334455667788, name=\"Hello\", label=Label(\xE2\x80\xA6), none=null, boxed=42)";
    // The expected row is the first kMaxKotlinDisplayLength bytes of the full text followed by the
    // three-byte ellipsis.
    EXPECT_EQ(KotlinObjectDisplay(memory, s.cache, object), full.substr(0, kMaxKotlinDisplayLength) + "\xE2\x80\xA6");
}

// Boxed scalars show their value alone with one child. Arrays show their size and leading
// elements. A Char shows both the quoted character and its code, for example 'a' 97.
TEST(KotlinObjectLayout, BoxedScalarsStringsAndArrays) {
    Sample s;
    const TargetMemory memory = s.heap.mem.View();
    const uint64_t boxedChar = s.heap.Object(s.boxedCharTi, 16);
    s.heap.mem.Word(boxedChar + 8, 'a', 2);
    const struct {
        uint64_t address;
        const char* display;
        uint32_t children;
    } table[] = {
        {s.boxed, "42", 1},
        {boxedChar, "'a' 97", 1},
        {s.chars, "CharArray(size=2) ['h' 104, '\\u263a' 9786]", 2},
        {s.anys, "Array(size=3) [Label(\xE2\x80\xA6), null, 42]", 3},
        {s.ints, "IntArray(size=1000) [0, 3, 6, 9, 12, 15, 18, 21, \xE2\x80\xA6]", 1000},
    };
    for (const auto& c : table) {
        const KotlinObjectSnapshot object = s.Read(c.address);
        ASSERT_TRUE(object.valid()) << c.display;
        EXPECT_EQ(KotlinObjectDisplay(memory, s.cache, object), c.display);
        EXPECT_EQ(KotlinChildCount(object), c.children) << c.display;
    }
    EXPECT_TRUE(s.heap.mem.View().read != nullptr);
    const uint64_t text = s.heap.String("origin");
    // A default read refuses a string object; it only decodes with strings set to true.
    EXPECT_FALSE(s.Read(text).valid()) << "strings keep their own decoder unless asked for";
    const KotlinObjectSnapshot string = s.Read(text, true);
    ASSERT_TRUE(string.valid());
    EXPECT_EQ(KotlinObjectDisplay(memory, s.cache, string), "\"origin\"");
    EXPECT_EQ(KotlinChildCount(string), 0u);

    // A long string is cut on the row, never read whole.
    const uint64_t longText = s.heap.String(std::string(5000, 'x'));
    // Resetting the high-water mark makes the bound below cover only the display's reads. Each
    // UTF-16 unit is 2 bytes, so the limit is 2 * kMaxKotlinDisplayLength.
    s.heap.mem.largestRead = 0;
    const std::string shown = KotlinObjectDisplay(memory, s.cache, s.Read(longText, true));
    EXPECT_EQ(shown.substr(0, 4), "\"xxx");
    EXPECT_NE(shown.find("\xE2\x80\xA6"), std::string::npos);
    EXPECT_LE(s.heap.mem.largestRead, 2 * kMaxKotlinDisplayLength);
}

// Element ranges of an array come from one bulk read, are clipped to the array length, and survive
// corrupt or huge counts.
TEST(KotlinObjectLayout, ArrayRangesComeFromOneBulkRead) {
    Sample s;
    const TargetMemory memory = s.heap.mem.View();
    const KotlinObjectSnapshot ints = s.Read(s.ints);
    ASSERT_TRUE(ints.valid());
    s.heap.mem.reads = 0;
    // Asking for 100 elements from index 990 of a 1000-element array yields 10: elements 990
    // through 999. Element 990 holds 3 * 990 = 2970.
    const auto range = DecodeKotlinArrayElements(memory, s.cache, ints, 990, 100);
    EXPECT_EQ(s.heap.mem.reads, 1u);
    ASSERT_EQ(range.size(), 10u) << "clipped to the length";
    EXPECT_EQ(range[0].name, "[990]");
    EXPECT_EQ(range[0].valueText, "2970");
    EXPECT_EQ(range[0].typeName, "kotlin.Int");
    EXPECT_EQ(range[9].address, s.ints + 16 + 4 * 999);
    // A start equal to the length gives an empty range.
    EXPECT_TRUE(DecodeKotlinArrayElements(memory, s.cache, ints, 1000, 5).empty());

    const auto refs = DecodeKotlinArrayElements(memory, s.cache, s.Read(s.anys), 0, 3);
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0].typeName, "com.example.Label");
    EXPECT_EQ(refs[0].childCount, 2u);
    EXPECT_EQ(refs[1].valueText, "null");
    EXPECT_EQ(refs[2].typeName, "kotlin.Int");
    const auto chars = DecodeKotlinArrayElements(memory, s.cache, s.Read(s.chars), 1, 1);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].typeName, "kotlin.Char");

    // A count no Int can index is corrupt: no children, and never a negative count.
    s.heap.mem.Word(s.ints + 8, 0xFFFFFFF0, 4);
    const KotlinObjectSnapshot corrupt = s.Read(s.ints);
    EXPECT_EQ(corrupt.state, KotlinObjectState::Corrupt);
    EXPECT_EQ(KotlinChildCount(corrupt), 0u);
    EXPECT_EQ(KotlinReferenceDisplay(memory, s.cache, corrupt), "<corrupt array: count 4294967280>");
    EXPECT_TRUE(DecodeKotlinChildren(memory, s.cache, corrupt, 0, 10).empty());

    // A hostile length: only the range asked for is read, and a length that would
    // run past the end of the address space is refused.
    s.heap.mem.Word(s.ints + 8, 0x7FFFFFFF, 4);
    const KotlinObjectSnapshot huge = s.Read(s.ints);
    ASSERT_TRUE(huge.valid());
    s.heap.mem.largestRead = 0;
    EXPECT_EQ(DecodeKotlinArrayElements(memory, s.cache, huge, 0, 4).size(), 4u);
    EXPECT_EQ(s.heap.mem.largestRead, 16u) << "four elements, nothing more";
    EXPECT_TRUE(DecodeKotlinArrayElements(memory, s.cache, huge, 2000, 4).empty()) << "unmapped: nothing, no crash";
    // A request decodes a bounded number of children however long the array claims to be.
    const uint32_t mapped = kMaxKotlinChildrenPerRequest + 100;
    const uint64_t claims = s.heap.Array(s.intArrayTi, mapped, 4);
    s.heap.mem.Word(claims + 8, 0x7FFFFFFF, 4);
    const KotlinObjectSnapshot claiming = s.Read(claims);
    EXPECT_EQ(DecodeKotlinChildren(memory, s.cache, claiming, 0, SIZE_MAX).size(), kMaxKotlinChildrenPerRequest);
    EXPECT_EQ(DecodeKotlinChildren(memory, s.cache, claiming, kMaxKotlinChildrenPerRequest,
                                   kMaxKotlinChildrenPerRequest + 100)
                  .size(),
              100u)
        << "ranges page on past the cap";
    EXPECT_TRUE(DecodeKotlinChildren(memory, s.cache, claiming, kMaxKotlinChildrenPerRequest, SIZE_MAX).empty())
        << "unreadable memory gives nothing";
    // An IntArray header placed 256 bytes below the top of the 64-bit address space. Its count of
    // 0xFFFFFFFF elements would carry the array end past the wrap, so the read must not be valid.
    const uint64_t top = 0xFFFFFFFFFFFFFF00ull;
    s.heap.mem.Word(top, s.intArrayTi);
    s.heap.mem.Word(top + 8, 0xFFFFFFFF, 4);
    s.heap.mem.Word(top + 12, 0, 4);
    EXPECT_FALSE(s.Read(top).valid());
}

// After one Label is read, the cache holds its layout, so a second Label costs only the read of
// the instance itself.
TEST(KotlinObjectLayout, TypeInformationIsReadOncePerClass) {
    Sample s;
    ASSERT_TRUE(s.Read(s.label).valid());
    const uint64_t second = s.heap.Object(s.labelTi, 24);
    s.heap.mem.reads = 0;
    ASSERT_TRUE(s.Read(second).valid());
    EXPECT_EQ(s.heap.mem.reads, 1u) << "one read of the instance, the class is known";

    // A header that names no class is looked at once; later objects with it cost one read.
    const uint64_t bogus = s.heap.Alloc(64);
    // A zeroed block whose header word leads to no class. The failed lookup is cached, so a repeat
    // read costs only the header read.
    s.heap.mem.Bytes(bogus, std::vector<uint8_t>(64, 0));
    s.heap.mem.Word(bogus, 0x12345670);
    EXPECT_FALSE(s.Read(bogus).valid());
    s.heap.mem.reads = 0;
    EXPECT_FALSE(s.Read(bogus).valid());
    EXPECT_EQ(s.heap.mem.reads, 1u);
}

// Each corruption of an otherwise good class makes its objects undecodable.
TEST(KotlinObjectLayout, HostileClassesAreRefused) {
    const struct {
        const char* what;
        // The function receives the heap, the type info address, and the extended info address
        // read from ti + 8.
        void (*corrupt)(Heap& heap, uint64_t ti, uint64_t ext);
        // What is left: the class by name only, unless the type info itself fails.
        KotlinObjectState state = KotlinObjectState::Opaque;
    } table[] = {
        {"no self-pointer", [](Heap& h, uint64_t ti, uint64_t) { h.mem.Word(ti, ti + 8); }, KotlinObjectState::Invalid},
        {"no extended info", [](Heap& h, uint64_t ti, uint64_t) { h.mem.Word(ti + 8, 0); }},
        {"extended info unmapped", [](Heap& h, uint64_t ti, uint64_t) { h.mem.Word(ti + 8, 0x7000000); }},
        {"instance size 0", [](Heap& h, uint64_t ti, uint64_t) { h.mem.Word(ti + 20, 0, 4); }},
        {"instance size huge", [](Heap& h, uint64_t ti, uint64_t) { h.mem.Word(ti + 20, 0x7FFFFFFF, 4); }},
        {"instance smaller than a field", [](Heap& h, uint64_t ti, uint64_t) { h.mem.Word(ti + 20, 20, 4); }},
        {"negative field count", [](Heap& h, uint64_t, uint64_t ext) { h.mem.Word(ext, 0xFFFFFFFF, 4); }},
        {"field count huge", [](Heap& h, uint64_t, uint64_t ext) { h.mem.Word(ext, 0x10000000, 4); }},
        {"field count past the tables",
         [](Heap& h, uint64_t, uint64_t ext) { h.mem.Word(ext, 3000, 4); }},
        {"offset inside the header",
         [](Heap& h, uint64_t, uint64_t ext) { h.mem.Word(h.mem.Peek(ext + 8), 4, 4); }},
        {"offset past the instance",
         [](Heap& h, uint64_t, uint64_t ext) { h.mem.Word(h.mem.Peek(ext + 8) + 4, 20, 4); }},
        {"negative offset",
         [](Heap& h, uint64_t, uint64_t ext) { h.mem.Word(h.mem.Peek(ext + 8), 0xFFFFFFF8, 4); }},
        {"runtime type 0", [](Heap& h, uint64_t, uint64_t ext) { h.mem.Word(h.mem.Peek(ext + 16), 0, 1); }},
        {"runtime type 11", [](Heap& h, uint64_t, uint64_t ext) { h.mem.Word(h.mem.Peek(ext + 16) + 1, 11, 1); }},
        {"offset table unmapped", [](Heap& h, uint64_t, uint64_t ext) { h.mem.Word(ext + 8, 0x7000000); }},
        {"name pointer unmapped",
         [](Heap& h, uint64_t, uint64_t ext) { h.mem.Word(h.mem.Peek(ext + 24), 0x7000000); }},
        {"empty name", [](Heap& h, uint64_t, uint64_t ext) { h.mem.Word(h.mem.Peek(ext + 24), h.CString("")); }},
        {"unterminated name",
         [](Heap& h, uint64_t, uint64_t ext) {
             // 300 bytes of 'a' with no terminator become the second field's name.
             const uint64_t at = h.Alloc(300);
             h.mem.Bytes(at, std::vector<uint8_t>(300, 'a'));
             h.mem.Word(h.mem.Peek(ext + 24) + 8, at);
         }},
        {"name longer than any field name",
         [](Heap& h, uint64_t, uint64_t ext) { h.mem.Word(h.mem.Peek(ext + 24), h.CString(std::string(256, 'n'))); }},
        {"no class name",
         [](Heap& h, uint64_t ti, uint64_t) {
             // Zeroing the words at ti + 72 and ti + 80 removes the class name.
             h.mem.Word(ti + 72, 0);
             h.mem.Word(ti + 80, 0);
         },
         KotlinObjectState::Unnamed},
    };
    // Each row uses a new heap, first checked to read valid with a separate cache. The corrupted
    // read then gets a cache that has never seen the good layout.
    for (const auto& c : table) {
        Heap heap;
        const uint64_t ti = heap.TypeInfo("com.example", "Pair", 24, 2, {{"first", 8, I32}, {"second", 16, REF}});
        const uint64_t object = heap.Object(ti, 24);
        KotlinLayoutCache fresh;
        ASSERT_TRUE(ReadKotlinObject(heap.mem.View(), fresh, object).valid()) << c.what;
        c.corrupt(heap, ti, heap.mem.Peek(ti + 8));
        KotlinLayoutCache cache;
        heap.mem.largestRead = 0;
        const KotlinObjectSnapshot left = ReadKotlinObject(heap.mem.View(), cache, object);
        EXPECT_EQ(left.state, c.state) << c.what;
        EXPECT_EQ(KotlinChildCount(left), 0u) << c.what;
        // No corruption may drive a single read past 8 * kMaxKotlinFields bytes.
        EXPECT_LE(heap.mem.largestRead, 8 * kMaxKotlinFields) << c.what;
    }

    // Arrays: the element type must match the element size.
    Heap heap;
    // An element size of 4 paired with I64 elements is refused.
    const uint64_t badArray = heap.TypeInfo("kotlin", "IntArray", -4, -I64, {});
    KotlinLayoutCache cache;
    EXPECT_FALSE(ReadKotlinObject(heap.mem.View(), cache, heap.Array(badArray, 2, 4)).valid());
    // Negated runtime type 12 is no element type, so the array is refused.
    const uint64_t oddArray = heap.TypeInfo("kotlin", "IntArray", -4, -12, {});
    EXPECT_FALSE(ReadKotlinObject(heap.mem.View(), cache, heap.Array(oddArray, 2, 4)).valid());
    // Address 0 is never a valid object.
    EXPECT_FALSE(ReadKotlinObject(heap.mem.View(), cache, 0).valid());
}

// References that do not lead to a type info through the header's tag bits and at
// most one meta block are shown as what they are and list nothing.
TEST(KotlinObjectLayout, UntrustedReferencesShowWhatTheyAre) {
    // References that lead nowhere or to broken data get a fixed placeholder text, zero children
    // and an empty child list.
    Sample s;
    const TargetMemory memory = s.heap.mem.View();
    const uint64_t garbage = s.heap.Alloc(64);
    // Fills the block with arbitrary words, so its header leads to no type info.
    for (uint64_t i = 0; i < 8; ++i) s.heap.mem.Word(garbage + 8 * i, 0x9E3779B97F4A7C15ull * (i + 1));
    // Two meta blocks in a row: one more indirection than the runtime makes.
    const uint64_t meta1 = s.heap.Alloc(16), meta2 = s.heap.Alloc(16), chained = s.heap.Alloc(24);
    s.heap.mem.Word(meta2, s.labelTi);
    s.heap.mem.Word(meta1, meta2);
    s.heap.mem.Word(chained, meta1);
    // A string header with an impossible count of 0x7FFFFFFF units.
    const uint64_t corruptString = s.heap.Alloc(32);
    s.heap.mem.Word(corruptString, s.heap.stringTi);
    s.heap.mem.Word(corruptString + 8, 0x7FFFFFFF, 4);
    const struct {
        const char* what;
        uint64_t address;
        KotlinObjectState state;
        std::string display;
    } table[] = {
        {"unmapped", 0x7000000, KotlinObjectState::Invalid, "<invalid reference 0x0000000007000000>"},
        {"garbage", garbage, KotlinObjectState::Invalid, "<invalid reference " + PaddedPointerText(garbage) + ">"},
        {"8 bytes into an object", s.sample + 8, KotlinObjectState::Invalid,
         "<invalid reference " + PaddedPointerText(s.sample + 8) + ">"},
        {"misaligned", s.label + 4, KotlinObjectState::Invalid,
         "<invalid reference " + PaddedPointerText(s.label + 4) + ">"},
        {"two meta blocks", chained, KotlinObjectState::Invalid,
         "<invalid reference " + PaddedPointerText(chained) + ">"},
        {"string count 0x7fffffff", corruptString, KotlinObjectState::Corrupt, "<corrupt string: count 2147483647>"},
    };
    for (const auto& c : table) {
        // Strings are allowed here, so the corrupt string reaches the string decoder and reports
        // Corrupt rather than being refused.
        const KotlinObjectSnapshot object = s.Read(c.address, true);
        EXPECT_EQ(object.state, c.state) << c.what;
        EXPECT_EQ(KotlinReferenceDisplay(memory, s.cache, object), c.display) << c.what;
        EXPECT_EQ(KotlinChildCount(object), 0u) << c.what;
        EXPECT_TRUE(DecodeKotlinChildren(memory, s.cache, object, 0, 10).empty()) << c.what;
    }
    // An address in no mapping costs one read, a header that leads to no mapping two:
    // no more than a good reference of a class already known.
    s.heap.mem.reads = 0;
    s.Read(0x7000000);
    EXPECT_EQ(s.heap.mem.reads, 1u);
    const uint64_t nowhere = s.heap.Alloc(64);
    // This header word points into unmapped memory, so the read stops after the header and one
    // failed type info read.
    s.heap.mem.Word(nowhere, 0x7000000);
    s.heap.mem.reads = 0;
    EXPECT_EQ(s.Read(nowhere).state, KotlinObjectState::Invalid);
    EXPECT_EQ(s.heap.mem.reads, 2u);

    // As fields they read the same, inside the holder's display too.
    const uint64_t holderTi = s.heap.TypeInfo("com.example", "Holder", 24, 2, {{"a", 8, REF}, {"b", 16, REF}});
    const uint64_t holder = s.heap.Object(holderTi, 24);
    s.heap.mem.Word(holder + 8, garbage);
    s.heap.mem.Word(holder + 16, corruptString);
    const KotlinObjectSnapshot object = s.Read(holder);
    const auto fields = DecodeKotlinChildren(memory, s.cache, object, 0, 2);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].state, KotlinObjectState::Invalid);
    EXPECT_EQ(fields[0].valueText, "<invalid reference " + PaddedPointerText(garbage) + ">");
    EXPECT_EQ(fields[0].childCount, 0u);
    EXPECT_EQ(fields[1].typeName, "kotlin.String");
    EXPECT_EQ(fields[1].valueText, "<corrupt string: count 2147483647>");
    EXPECT_EQ(KotlinObjectDisplay(memory, s.cache, object),
              "Holder(a=<invalid reference " + PaddedPointerText(garbage) + ">, b=<corrupt string: count 2147483647>)");
}

// A release build: no extended info. Classes are known by name (objects as their
// class and address), strings read as always, the runtime's arrays by their name.
TEST(KotlinObjectLayout, ReleaseBuildsKeepNamesStringsAndArrays) {
    // Zeroing ti + 8 removes the extended info of all three classes. Point becomes Opaque and
    // shows as class@address in lowercase hex. IntArray still decodes by its runtime name, while
    // Grid, with the same element size, stays Opaque.
    Heap heap;
    const uint64_t pointTi = heap.TypeInfo("com.example", "Point", 24, 0, {});
    const uint64_t intsTi = heap.TypeInfo("kotlin", "IntArray", -4, 0, {});
    const uint64_t mysteryTi = heap.TypeInfo("com.example", "Grid", -4, 0, {});
    for (uint64_t ti : {pointTi, intsTi, mysteryTi}) heap.mem.Word(ti + 8, 0);
    const uint64_t point = heap.Object(pointTi, 24);
    const uint64_t ints = heap.Array(intsTi, 3, 4);
    for (uint32_t i = 0; i < 3; ++i) heap.mem.Word(ints + 16 + 4 * i, 7 * (i + 1), 4);
    const uint64_t grid = heap.Array(mysteryTi, 3, 4);
    const uint64_t text = heap.String("release");
    const TargetMemory memory = heap.mem.View();
    KotlinLayoutCache cache;

    const KotlinObjectSnapshot p = ReadKotlinObject(memory, cache, point, true);
    EXPECT_EQ(p.state, KotlinObjectState::Opaque);
    EXPECT_EQ(KotlinReferenceDisplay(memory, cache, p), "com.example.Point@" + LowerHex(point));
    EXPECT_EQ(KotlinChildCount(p), 0u);
    const KotlinObjectSnapshot a = ReadKotlinObject(memory, cache, ints, true);
    ASSERT_TRUE(a.valid());
    EXPECT_EQ(KotlinReferenceDisplay(memory, cache, a), "IntArray(size=3) [7, 14, 21]");
    // Asking for children from index 2 yields the last element, 7 * 3 = 21.
    EXPECT_EQ(DecodeKotlinChildren(memory, cache, a, 2, 3).at(0).valueText, "21");
    EXPECT_EQ(ReadKotlinObject(memory, cache, grid, true).state, KotlinObjectState::Opaque);
    EXPECT_EQ(KotlinReferenceDisplay(memory, cache, ReadKotlinObject(memory, cache, text, true)), "\"release\"");
}

// A string longer than its row is cut there with a marker, read within a bound,
// and lists its slices, which page with ranges and join up to the whole text.
TEST(KotlinObjectLayout, LongStringsAreCutAndSliced) {
    // Builds a 2500-unit UTF-16 string of repeating letters, with a surrogate pair at units 999
    // and 1000.
    Heap heap;
    const uint32_t units = 2500;
    std::vector<uint8_t> payload;
    for (uint32_t i = 0; i < units; ++i) {
        const uint16_t u = i == 999 ? 0xD83D : i == 1000 ? 0xDE00 : static_cast<uint16_t>('a' + i % 26);
        payload.push_back(static_cast<uint8_t>(u));
        payload.push_back(static_cast<uint8_t>(u >> 8));
    }
    const uint64_t text = heap.Alloc(18 + payload.size());
    heap.mem.String(text, units + 1, 0, payload);
    // The header is pointed at the string type info only after the payload is written.
    heap.mem.Word(text, heap.stringTi);
    const TargetMemory memory = heap.mem.View();
    KotlinLayoutCache cache;
    const KotlinObjectSnapshot s = ReadKotlinObject(memory, cache, text, true);
    ASSERT_TRUE(s.valid());
    heap.mem.largestRead = 0;
    // The row holds a quote, kKotlinStringRowUnits ASCII letters, the three-byte ellipsis and a
    // closing quote. Its read stays within 2 * kKotlinStringRowUnits + 4 bytes.
    const std::string row = KotlinReferenceDisplay(memory, cache, s);
    EXPECT_LE(heap.mem.largestRead, 2 * kKotlinStringRowUnits + 4);
    EXPECT_EQ(row.substr(0, 4), "\"abc");
    EXPECT_EQ(row.substr(row.size() - 4), "\xE2\x80\xA6\"");
    EXPECT_EQ(row.size(), 1 + kKotlinStringRowUnits + 3 + 1) << "ASCII characters, marker, quotes";

    // 2500 units in slices of 1000 give three children: [0..999], [1000..1999] and [2000..2499].
    ASSERT_EQ(KotlinChildCount(s), 3u);
    const auto slices = DecodeKotlinChildren(memory, cache, s, 0, 3);
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0].name, "[0..999]");
    EXPECT_EQ(slices[2].name, "[2000..2499]");
    std::string joined;
    for (const auto& slice : slices) {
        EXPECT_EQ(slice.typeName, "kotlin.String");
        EXPECT_EQ(slice.childCount, 0u);
        // Strips the surrounding quotes before joining.
        joined += slice.valueText.substr(1, slice.valueText.size() - 2);
    }
    EXPECT_EQ(joined, KotlinStringFromMemory(memory, text));
    // The pair straddles the first slice boundary, yet slice 0 ends with the whole four-byte
    // character. The joined slices still equal the full string.
    EXPECT_EQ(slices[0].valueText.substr(slices[0].valueText.size() - 5), "\xF0\x9F\x98\x80\"") << "the pair kept whole";
    // A range from child 2 asking for 10 is clipped to the one remaining slice.
    const auto third = DecodeKotlinChildren(memory, cache, s, 2, 10);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].valueText, slices[2].valueText);

    // A string that fits its row is shown whole and lists nothing.
    const uint64_t shortText = heap.String(std::string(kKotlinStringRowUnits, 'x'));
    const KotlinObjectSnapshot fits = ReadKotlinObject(memory, cache, shortText, true);
    EXPECT_EQ(KotlinReferenceDisplay(memory, cache, fits), "\"" + std::string(kKotlinStringRowUnits, 'x') + "\"");
    EXPECT_EQ(KotlinChildCount(fits), 0u);
}

// 200 zeroed Int fields overflow the row limit. The display is exactly kMaxKotlinDisplayLength
// bytes plus the three-byte ellipsis, even though all 200 children remain listed.
TEST(KotlinObjectLayout, DisplaysStayShort) {
    Heap heap;
    std::vector<FieldSpec> fields;
    for (int i = 0; i < 200; ++i) fields.push_back({"field" + std::to_string(i), 8 + 4 * i, I32});
    const uint64_t ti = heap.TypeInfo("com.example", "Wide", 8 + 4 * 200, 200, fields);
    const uint64_t object = heap.Object(ti, 8 + 4 * 200);
    KotlinLayoutCache cache;
    const KotlinObjectSnapshot wide = ReadKotlinObject(heap.mem.View(), cache, object);
    ASSERT_TRUE(wide.valid());
    EXPECT_EQ(KotlinChildCount(wide), 200u);
    const std::string shown = KotlinObjectDisplay(heap.mem.View(), cache, wide);
    EXPECT_EQ(shown.rfind("Wide(field0=0, field1=0", 0), 0u);
    EXPECT_EQ(shown.size(), kMaxKotlinDisplayLength + 3);
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
}

// FormatKotlinScalar takes a runtime type, raw little-endian bytes, and a flag asking for a Char
// to show its character. Both columns expect the same text, so a float prints its shortest form:
// 0.1f shows 0.1.
TEST(KotlinObjectLayout, ScalarsInKotlinNotation) {
    auto f32 = [](float v) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        return FormatKotlinScalar(F32, b, false);
    };
    auto f64 = [](double v) {
        uint8_t b[8];
        std::memcpy(b, &v, 8);
        return FormatKotlinScalar(F64, b, false);
    };
    const struct {
        double value;
        const char* asDouble;
        const char* asFloat;
    } table[] = {
        {1.0, "1.0", "1.0"},           {0.1, "0.1", "0.1"},
        {-2.5, "-2.5", "-2.5"},        {123456.7, "123456.7", "123456.7"},
        {1e7, "1.0E7", "1.0E7"},       {1.5e-5, "1.5E-5", "1.5E-5"},
        {0.001, "0.001", "0.001"},     {1e10, "1.0E10", "1.0E10"},
        {-0.0, "-0.0", "-0.0"},        {std::numeric_limits<double>::infinity(), "Infinity", "Infinity"},
        {std::nan(""), "NaN", "NaN"},  {100.0, "100.0", "100.0"},
    };
    for (const auto& c : table) {
        EXPECT_EQ(f64(c.value), c.asDouble) << c.value;
        EXPECT_EQ(f32(static_cast<float>(c.value)), c.asFloat) << c.value;
    }
    // Bytes 0x41 0x00 read as 65. With the Char flag, this becomes 'A' 65.
    const uint8_t bytes[2] = {0x41, 0x00};
    EXPECT_EQ(FormatKotlinScalar(I16, bytes, true), "'A' 65");
    EXPECT_EQ(FormatKotlinScalar(I16, bytes, false), "65");
    EXPECT_EQ(FormatKotlinScalar(BOOL, bytes + 1, false), "false");
    // Runtime type 0 and null bytes both give an empty string.
    EXPECT_EQ(FormatKotlinScalar(0, bytes, false), "");
    EXPECT_EQ(FormatKotlinScalar(I32, nullptr, false), "");
}

}  // namespace
