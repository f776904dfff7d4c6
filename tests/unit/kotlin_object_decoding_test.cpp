/*
 * Drives the Kotlin/Native memory decoders over FakeMemory images. The tests cover little-endian
 * word reads at the target's pointer width and resolving an object's type info directly or through
 * a meta block. They also cover joining a type name from package and relative-name strings at
 * type-info offsets that environment variables can move. String objects of the current and older
 * layouts are decoded through extent checks, windowed reads and UTF-16 or Latin-1 conversion. The
 * last test covers the helpers for expression results, pointer text, header type names and the
 * type-name expression.
 */
#include "kotlin/kotlin_object_decoding.h"
#include "fake_target_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

using namespace lldb_debug;
using nativescope_testing::FakeMemory;

namespace {

TEST(TargetWords, LittleEndianOfTheTargetWidth) {
    for (uint32_t bs : {1u, 4u, 8u}) {
        FakeMemory mem(bs);
        mem.Bytes(0x100, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
        uint64_t out = 0;
        ASSERT_TRUE(ReadTargetWordLe(mem.View(), 0x100, &out));
        // For widths below 8 the mask keeps only the low bytes, so width 4 reads 0x44332211 and
        // width 1 reads 0x11.
        EXPECT_EQ(out, 0x8877665544332211ull & (bs == 8 ? ~0ull : ((1ull << (8 * bs)) - 1))) << bs;
        EXPECT_FALSE(ReadTargetWordLe(mem.View(), 0, &out)) << "address 0 is never read";
    }
    FakeMemory wide(9);
    uint64_t out = 0;
    // A pointer width of 9 bytes is refused even at a mapped address.
    EXPECT_FALSE(ReadTargetWordLe(wide.View(), 0x100, &out));
}

TEST(TypeInfo, DirectMetaAndBrokenHeaders) {
    FakeMemory mem;
    const uint64_t ti = 0x1000, meta = 0x2000, obj = 0x3000;
    mem.Word(ti, ti | 1);  // tag bits on the self-pointer are ignored
    mem.Word(meta, ti | 2);
    mem.Word(0x4000, 0x5000);  // a block that points elsewhere (no self-pointer)
    mem.Word(0x5000, 0x6000);
    mem.Word(0x6000, 0x7000);
    struct Case {
        uint64_t header;
        bool ok;
        int kind;
    };
    const Case table[] = {
        {ti | 3, true, 0}, {meta | 1, true, 1}, {0, false, -1}, {3, false, -1},
        {0x4000, false, -1},  // meta-like block whose target has no self-pointer
        {0x8000, false, -1},  // unmapped
    };
    for (const Case& c : table) {
        mem.Word(obj, c.header);
        uint64_t found = 0;
        int kind = -1;
        // kind must stay -1 on failure, and found is compared only on success.
        EXPECT_EQ(KonanResolveTypeinfoForObject(mem.View(), obj, &found, &kind), c.ok) << std::hex << c.header;
        EXPECT_EQ(kind, c.kind) << std::hex << c.header;
        if (c.ok) {
            EXPECT_EQ(found, ti);
        }
    }
    FakeMemory zeroMeta;
    zeroMeta.Word(0x2000, 0);
    zeroMeta.Word(0x3000, 0x2000);
    // A meta block whose first word is 0 fails too, and null out-pointers are accepted.
    EXPECT_FALSE(KonanResolveTypeinfoForObject(zeroMeta.View(), 0x3000, nullptr, nullptr));
}

class RuntimeTypeName : public ::testing::Test {
protected:
    // Clearing the variables first makes every test start from the built-in offsets with the
    // lookup enabled, whatever the environment or an earlier test set.
    void SetUp() override {
        unsetenv("KONAN_TI_OFFSET_PACKAGE_NAME");
        unsetenv("KONAN_TI_OFFSET_RELATIVE_NAME");
        unsetenv("LLDB_KOTLIN_MEMORY_FQCN");
        mem.Word(ti, ti);
        mem.Word(obj, ti);
        mem.AsciiString(pkg, "kotlin.collections");
        mem.AsciiString(rel, "ArrayList");
    }
    // Calling SetUp again removes any variable a test set with setenv, so that variable cannot
    // reach later tests.
    void TearDown() override { SetUp(); }
    // Writes the package pointer at the given offset of the type info and the relative-name
    // pointer 8 bytes after it; the default offset is 72.
    void Names(uint64_t package, uint64_t relative, uint64_t at = 72) {
        mem.Word(ti + at, package);
        mem.Word(ti + at + 8, relative);
    }
    std::string Read(int* kind = nullptr) { return TryKonanRuntimeTypeNameFromMemory(mem.View(), obj, kind); }

    FakeMemory mem;
    const uint64_t ti = 0x1000, obj = 0x3000, pkg = 0x4000, rel = 0x5000;
};

TEST_F(RuntimeTypeName, JoinsPackageAndRelativeName) {
    const struct {
        uint64_t package, relative;
        const char* name;
    } table[] = {
        {pkg, rel, "kotlin.collections.ArrayList"},
        {0, rel, "ArrayList"},
        {pkg, 0, "kotlin.collections"},
        {0, 0, ""},
    };
    for (const auto& c : table) {
        Names(c.package, c.relative);
        int kind = -1;
        EXPECT_EQ(Read(&kind), c.name);
        // kind is 0 in every row because the object's header points straight at the self-pointing
        // type info.
        EXPECT_EQ(kind, 0);
    }
}

TEST_F(RuntimeTypeName, OffsetsComeFromTheEnvironmentAtEveryUse) {
    // The pointers land at 0x40 and 0x48, and 0x48 is 72, so both the hex and the decimal settings
    // below find them.
    Names(pkg, rel, 0x40);
    setenv("KONAN_TI_OFFSET_PACKAGE_NAME", "0x40", 1);
    setenv("KONAN_TI_OFFSET_RELATIVE_NAME", "72", 1);
    EXPECT_EQ(Read(), "kotlin.collections.ArrayList");
    // Text that is no number reads offset 0: the self-pointer is no string object.
    setenv("KONAN_TI_OFFSET_RELATIVE_NAME", "abc", 1);
    EXPECT_EQ(Read(), "kotlin.collections");
    // An offset that wraps the address space is refused, not read somewhere else.
    setenv("KONAN_TI_OFFSET_PACKAGE_NAME", "0xffffffffffffffff", 1);
    // The whole name comes back empty, so the refused offset discards the relative name as well.
    EXPECT_EQ(Read(), "");
}

TEST_F(RuntimeTypeName, SwitchedOffOr32BitGivesNothing) {
    Names(pkg, rel);
    setenv("LLDB_KOTLIN_MEMORY_FQCN", "0", 1);
    int kind = 7;
    EXPECT_EQ(Read(&kind), "");
    EXPECT_EQ(kind, 7) << "kind untouched when nothing was looked up";
    unsetenv("LLDB_KOTLIN_MEMORY_FQCN");
    FakeMemory narrow(4);
    narrow.Word(0x1000, 0x1000);
    narrow.Word(0x3000, 0x1000);
    // With 4-byte pointers nothing is returned, even though the type info points to itself.
    EXPECT_EQ(TryKonanRuntimeTypeNameFromMemory(narrow.View(), 0x3000, nullptr), "");
}

TEST(KotlinStrings, CurrentLayoutCases) {
    struct Case {
        uint32_t count;
        uint16_t flags;
        std::vector<uint8_t> payload;
        std::string text;
    };
    // The rows fit a payload of 2 × (count − 1) bytes, one fewer when bit 0x0002 is set. That
    // payload is one-byte text under 0x1000 and UTF-16 otherwise. For example, count 3 gives 4
    // bytes with 0x1000 and 3 bytes with 0x1002.
    const Case table[] = {
        {3, 0x1002, {'a', 'b', 'c'}, "abc"},
        {3, 0x1000, {'a', 'b', 'c', 'd'}, "abcd"},
        {4, 0x0000, {'a', 0, 'b', 0, 'c', 0}, "abc"},
        {4, 0x0002, {'a', 0, 'b', 0, 'c'}, ""},  // odd UTF-16 payload
        {4, 0x0001, {'x', 0, 'y', 0, 'z', 0}, "xyz"},  // bit 0 is not examined
        {0, 0x1000, {'a'}, ""},
        {1048577, 0x1000, {'a'}, ""},
        {1, 0x1000, {}, ""},  // count 1: no payload at all
        {3, 0x0000, {0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : table) {
        FakeMemory mem;
        mem.String(0x100, c.count, c.flags, c.payload);
        EXPECT_EQ(KotlinStringFromMemory(mem.View(), 0x100), c.text) << c.count << "/" << std::hex << c.flags;
    }
}

TEST(KotlinStrings, ReservedFlagsSelectTheOlderLayout) {
    // Each of these flags words selects the older layout, which takes UTF-16 data from 16. The
    // flags' own two bytes therefore come back as the first character.
    for (uint16_t flags : {0x2000, 0x0004, 0x0800}) {
        FakeMemory mem;
        mem.Word(0x100 + 8, 2, 4);
        mem.Word(0x100 + 16, flags, 2);  // flags overlap the older layout's data part
        mem.Bytes(0x100 + 16, {static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8), 'k', 0});
        const std::string expected = Utf16leBytesToUtf8(std::vector<uint8_t>{static_cast<uint8_t>(flags),
                                                                             static_cast<uint8_t>(flags >> 8), 'k', 0}
                                                            .data(),
                                                        4);
        EXPECT_EQ(KotlinStringFromMemory(mem.View(), 0x100), expected) << std::hex << flags;
    }
    FakeMemory narrow(4);
    narrow.Word(0x100 + 4, 2, 4);
    narrow.Bytes(0x100 + 8, {'o', 0, 'k', 0});  // older layout data at 8 on 32-bit
    EXPECT_EQ(KotlinStringFromMemoryLegacy(narrow.View(), 0x100, 2), "ok");
    // 32-bit current layout: payload at 14, data part at 8, so count 4 leaves 2 bytes.
    narrow.Bytes(0x200 + 4, {4, 0, 0, 0});
    // Count 4 sits at offset 4, flags 0x1002 at 12 and the payload from 14. Bit 0x0002 takes one
    // of the two payload bytes, leaving only z.
    narrow.Bytes(0x200 + 12, {0x02, 0x10, 'z'});
    EXPECT_EQ(KotlinStringFromMemory(narrow.View(), 0x200), "z");
}

TEST(KotlinStrings, HostileHeadersStayBounded) {
    FakeMemory mem;
    // Maximal count with its payload missing: one bounded read that fails.
    mem.String(0x100, 0x100000, 0x1000, {'a'});
    // Count 0x100000 is the largest accepted. As one-byte text it claims 2097150 bytes, which is
    // within the 0x200000 read limit, and the missing payload makes that single read fail.
    EXPECT_EQ(KotlinStringFromMemory(mem.View(), 0x100), "");
    EXPECT_LE(mem.largestRead, 0x200000u);
    // A string object at the very top of the address space does not wrap to 0.
    FakeMemory top;
    // Reading a header this close to UINT64_MAX would overflow the address, and the result must be
    // empty text rather than a read near 0.
    EXPECT_EQ(KotlinStringFromMemory(top.View(), UINT64_MAX - 4), "");
    EXPECT_EQ(KotlinStringFromMemory(mem.View(), 0), "");
}

TEST(KotlinStrings, OneByteStringsAreLatin1) {
    FakeMemory mem;
    const std::string latin1 = "Caf\xE9 au lait!";  // 13 characters, the last payload byte unused
    // Count 8 with 0x1002 gives 2 × 7 − 1 = 13 units, the length of the text.
    mem.String(0x100, 8, 0x1002, {latin1.begin(), latin1.end()});
    EXPECT_EQ(KotlinStringFromMemory(mem.View(), 0x100), "Caf\xC3\xA9 au lait!");
    KotlinStringExtent extent;
    ASSERT_TRUE(ReadKotlinStringExtent(mem.View(), 0x100, &extent));
    EXPECT_EQ(extent.units, 13u);
    // Units 3 to 6 are taken, and the byte above 0x7F at unit 3 widens to two UTF-8 bytes.
    EXPECT_EQ(KotlinStringUnitsFromMemory(mem.View(), 0x100, extent, 3, 4), "\xC3\xA9 au");
}

// What a header declares: characters, or corrupt for counts and payloads no string has.
TEST(KotlinStrings, ExtentsTellEmptyFromCorrupt) {
    // Units come from count − 1 for UTF-16 and from 2 × (count − 1), one fewer with bit 0x0002,
    // for one-byte text. For example, 1048576 with 0x1000 gives 2097150, while count 1 with 0x1002
    // would give −1 and is corrupt.
    const struct {
        uint32_t count;
        uint16_t flags;
        bool corrupt;
        uint64_t units;
    } table[] = {
        {0, 0x0000, false, 0},           // empty
        {1, 0x0000, false, 0},           // empty UTF-16: the count is units + 1
        {1, 0x1000, false, 0},           // empty Latin-1
        {1000001, 0x0000, false, 1000000},
        {1048576, 0x1000, false, 2097150},
        {1048577, 0x0000, true, 0},      // beyond the count limit
        {0x7FFFFFFF, 0x0000, true, 0},
        {0xFFFFFFFF, 0x1000, true, 0},
        {1, 0x1002, true, 0},            // a negative payload
        {4, 0x0002, true, 0},            // an odd UTF-16 payload
        {5, 0x2000, false, 5},           // no flags word: the older layout
    };
    for (const auto& c : table) {
        const KotlinStringExtent extent = KotlinStringExtentOf(c.count, c.flags, 8);
        EXPECT_EQ(extent.corrupt, c.corrupt) << c.count << "/" << std::hex << c.flags;
        EXPECT_EQ(extent.units, c.units) << c.count << "/" << std::hex << c.flags;
    }
}

// Windows of a UTF-16 string join up to the whole text, also where a surrogate
// pair crosses a window edge, and each reads only its own window.
TEST(KotlinStrings, WindowsJoinAcrossSurrogatePairs) {
    std::vector<uint8_t> payload;
    // The surrogate pairs sit at units 2–3 and 5–6, so windows of most widths split at least one
    // of them.
    const std::vector<uint16_t> units = {'a', 'b', 0xD83D, 0xDE00, 'c', 0xD83D, 0xDE01, 'd', 'e'};
    for (uint16_t u : units) {
        payload.push_back(static_cast<uint8_t>(u));
        payload.push_back(static_cast<uint8_t>(u >> 8));
    }
    FakeMemory mem;
    mem.String(0x100, static_cast<uint32_t>(units.size() + 1), 0, payload);
    KotlinStringExtent extent;
    ASSERT_TRUE(ReadKotlinStringExtent(mem.View(), 0x100, &extent));
    ASSERT_EQ(extent.units, units.size());
    const std::string whole = KotlinStringFromMemory(mem.View(), 0x100);
    for (uint64_t width = 1; width <= units.size(); ++width) {
        std::string joined;
        for (uint64_t first = 0; first < units.size(); first += width) {
            mem.largestRead = 0;
            joined += KotlinStringUnitsFromMemory(mem.View(), 0x100, extent, first, width);
            // Each window may read at most two units beyond its own width.
            EXPECT_LE(mem.largestRead, 2 * width + 4);
        }
        EXPECT_EQ(joined, whole) << "width " << width;
    }
    EXPECT_EQ(KotlinStringUnitsFromMemory(mem.View(), 0x100, extent, 100, 5), "");
    // A corrupt header reads nothing.
    mem.reads = 0;
    // Count 0x7FFFFFFF exceeds the count limit, so the extent is corrupt and no read is made at
    // all.
    EXPECT_EQ(KotlinStringUnitsFromMemory(mem.View(), 0x100, KotlinStringExtentOf(0x7FFFFFFF, 0, 8), 0, 10), "");
    EXPECT_EQ(mem.reads, 0u);
}

TEST(Utf16, PairsLoneSurrogatesAndOddBytes) {
    // An unpaired surrogate, high or low, becomes one fixed three-byte sequence and the following
    // unit is kept. A trailing odd byte is dropped.
    const struct {
        std::vector<uint8_t> in;
        std::string out;
    } table[] = {
        {{0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
        {{0x3D, 0xD8, 0x41, 0x00}, "\xEF\xBF\xBD" "A"},
        {{0x00, 0xDE}, "\xEF\xBF\xBD"},
        {{'a', 0, 'b', 0, 'c'}, "ab"},
        {{'a'}, ""},
        {{0xE9, 0x00, 0xAC, 0x20}, "\xC3\xA9\xE2\x82\xAC"},
    };
    for (const auto& c : table) EXPECT_EQ(Utf16leBytesToUtf8(c.in.data(), c.in.size()), c.out);
    EXPECT_EQ(KotlinStringFromMemoryDecodePayload(1, {0xFF, 'a'}), "\xC3\xBF" "a") << "one-byte text is Latin-1";
}

TEST(TextHelpers, ExpressionResultsPointersAndHeaderNames) {
    // Quotes are stripped only when a pair surrounds the text, and a trailing newline or CRLF is
    // dropped either way.
    const std::pair<const char*, const char*> strip[] = {
        {"\"Foo\"\n", "Foo"}, {"\"", "\""}, {"\"\"", ""}, {"Foo\r\n", "Foo"}, {"\"a", "\"a"},
    };
    for (const auto& [in, out] : strip) EXPECT_EQ(StripExpressionStringResult(in), out) << in;

    // The 0x or 0X prefix is optional. A bare prefix, non-hex letters, empty text and null are
    // rejected, and out is compared only on success.
    const struct {
        const char* text;
        bool ok;
        uint64_t value;
    } pointers[] = {{"0x0", true, 0}, {"0X1f", true, 0x1f}, {"ff", true, 0xff}, {"zz", false, 0}, {"", false, 0},
                    {nullptr, false, 0}, {"0x", false, 0}};
    for (const auto& c : pointers) {
        uint64_t out = 99;
        EXPECT_EQ(ParsePointerValueText(c.text, &out), c.ok) << (c.text ? c.text : "null");
        if (c.ok) {
            EXPECT_EQ(out, c.value);
        }
    }
    // Unlike ParsePointerValueText, IsHexPointerText needs the prefix, at least one digit and
    // nothing after the digits, not even a space.
    for (const char* bad : {"0x", "0x12g4", "12", "0x12 ", static_cast<const char*>(nullptr)}) EXPECT_FALSE(IsHexPointerText(bad));
    EXPECT_TRUE(IsHexPointerText("0XdeadBEEF"));

    // The match ignores case and needs no pointer star.
    EXPECT_TRUE(TypeLooksObjheaderPtr("struct ObjHeader *"));
    EXPECT_TRUE(TypeLooksObjheaderPtr("OBJHEADER"));
    EXPECT_FALSE(TypeLooksObjheaderPtr("ObjHead *"));
    EXPECT_FALSE(TypeLooksObjheaderPtr(nullptr));
    // The address is written in lowercase hex inside the casts around Konan_DebugGetTypeName.
    EXPECT_EQ(KonanDebugGetTypeNameExpression(0xABC0),
              "(const char *)Konan_DebugGetTypeName((void *)(uintptr_t)0xabc0)");
}

}  // namespace
