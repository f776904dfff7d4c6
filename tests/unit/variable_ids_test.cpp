/*
 * Exercises the text form of variable ids and the helpers that choose and order variable rows. An
 * id is built from T, F and V with decimal thread, frame and variable numbers. An optional root
 * name follows as # with its byte length, a colon and two hex digits per byte, then an optional C
 * with a dot-separated child path. ParseVariableId reverses MakeVariableId and returns either the
 * parts or a reason naming the part that failed. The other tests check thread numbers taken from
 * index ids, slice clamping, row hiding, source-order reachability and value-type mapping, each
 * against a table of cases.
 */
#include "variables/variable_ids.h"

#include <gtest/gtest.h>

#include <climits>

#include "variables/sbvalue_to_variable.h"

using namespace lldb_debug;

namespace {

// Flat copy of a parse result so table rows can compare fields directly; on failure every number
// stays 0, path and name stay empty, and only reason is set.
struct Parsed {
    bool ok = false;
    uint32_t t = 0, f = 0, v = 0;
    std::vector<int32_t> path;
    std::string name;
    std::string reason;
};

Parsed Parse(const std::string& text) {
    const Outcome<VariableIdParts> parts = ParseVariableId(text);
    // A failed Outcome carries no parts, so the failure row is zeroed and keeps just the reason
    // for the assertion message.
    if (!parts) return Parsed{false, 0, 0, 0, {}, "", parts.reason()};
    return Parsed{true, parts->thread, parts->frame, parts->variable, parts->childPath, parts->rootName, ""};
}

// The root name is written as its byte count, then each byte in hex: "ab" is the 2 bytes 0x61
// 0x62, so #2:6162, and "x" gives #1:78. Child path entries are joined by dots after C.
TEST(VariableIds, Building) {
    EXPECT_EQ(MakeVariableId(0, 0, 3, {}, ""), "T0F0V3");
    EXPECT_EQ(MakeVariableId(0, 0, 3, {}, "ab"), "T0F0V3#2:6162");
    EXPECT_EQ(MakeVariableId(0, 0, 3, {1, 0}, ""), "T0F0V3C1.0");
    EXPECT_EQ(MakeVariableId(1, 2, 0, {4, 0, 2}, "x"), "T1F2V0#1:78C4.0.2");
}

// Parsing is lenient: a stray character after a number is skipped, hex digits may be upper or
// lower case, an empty path segment reads as 0, a trailing dot or a bare C adds nothing, and
// unknown text after the id is ignored.
TEST(VariableIds, ParsingTable) {
    const struct {
        const char* text;
        bool ok;
        uint32_t t, f, v;
        std::vector<int32_t> path;
        std::string name;
    } table[] = {
        {"T1F2V3", true, 1, 2, 3, {}, ""},
        {"T1F2V3#2:6162C1.0", true, 1, 2, 3, {1, 0}, "ab"},
        {"T1F2V3#2:6A6bC", true, 1, 2, 3, {}, "jk"},
        {"T1xF2V3", true, 1, 2, 3, {}, ""},
        {"T1F2V3C", true, 1, 2, 3, {}, ""},
        {"T1F2V3C1..2", true, 1, 2, 3, {1, 0, 2}, ""},
        {"T1F2V3C1.2.", true, 1, 2, 3, {1, 2}, ""},
        {"T1F2V3X9", true, 1, 2, 3, {}, ""},
    };
    for (const auto& c : table) {
        const Parsed p = Parse(c.text);
        EXPECT_EQ(p.ok, c.ok) << c.text << ": " << p.reason;
        EXPECT_EQ(p.t, c.t) << c.text;
        EXPECT_EQ(p.f, c.f) << c.text;
        EXPECT_EQ(p.v, c.v) << c.text;
        EXPECT_EQ(p.path, c.path) << c.text;
        EXPECT_EQ(p.name, c.name) << c.text;
    }
}

// The length is checked before the name's bytes: 65537 is refused although nothing follows the
// colon, and a length too large for any integer is also reported as too long.
TEST(VariableIds, AMalformedIdSaysWhichPartIsWrong) {
    const struct {
        const char* text;
        const char* reason;
    } table[] = {
        {"T", "variable id does not start with a thread (T)"},
        {"F1V2", "variable id does not start with a thread (T)"},
        {"T1V2", "variable id has no frame (F)"},
        {"T1F2", "variable id has no variable index (V)"},
        {"T1F2V3#2;6162", "variable id's root name has no length"},
        {"T1F2V3#65537:", "variable id's root name is too long"},
        {"T1F2V3#99999999999999999999:00", "variable id's root name is too long"},
        {"T1F2V3#3:6162", "variable id's root name is cut short"},
        {"T1F2V3#2:zz00", "variable id's root name is not hexadecimal"},
    };
    for (const auto& c : table) {
        const Parsed p = Parse(c.text);
        EXPECT_FALSE(p.ok) << c.text;
        EXPECT_EQ(p.reason, c.reason) << c.text;
    }
}

TEST(VariableIds, RoundTripKeepsEveryNameByte) {
    std::string allBytes;
    // Every byte value from 255 down to 0, so the hex encoding is checked for high bytes and an
    // embedded NUL.
    for (int b = 255; b >= 0; --b) allBytes += static_cast<char>(b);
    // The last name holds the id's own marker characters; the round trip shows the length prefix
    // makes the parser read them as name bytes, not as markers.
    const std::vector<std::string> names = {"x", "Grüße", allBytes, std::string(1, '\0'), "C#1:F.V"};
    for (const std::string& name : names) {
        const std::string id = MakeVariableId(7, 3, 1024, {0, 12, 5}, name);
        const Parsed p = Parse(id);
        ASSERT_TRUE(p.ok) << id;
        EXPECT_EQ(p.t, 7u);
        EXPECT_EQ(p.f, 3u);
        EXPECT_EQ(p.v, 1024u);
        EXPECT_EQ(p.path, (std::vector<int32_t>{0, 12, 5}));
        EXPECT_EQ(p.name, name);
    }
}

TEST(VariableIds, ThreadsNamedByIndexIdStayApartFromPositions) {
    struct Case {
        uint32_t indexId;
        int32_t number;
    };
    // A thread number is 1000000000 plus the index id: 1 gives 1000000001 and 1147483647 gives
    // INT32_MAX, while 1147483648 would pass INT32_MAX, so it yields -1.
    const Case cases[] = {{1, 1000000001}, {0, 1000000000}, {1147483647, INT32_MAX}, {1147483648u, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indexId);
        EXPECT_EQ(ThreadNumberOfIndexId(c.indexId), c.number);
        // A -1 cannot be put into an id, so only representable numbers are round-tripped.
        if (c.number < 0) continue;
        // The number survives an id and its children's ids, and reads back as the index id.
        const Parsed p = Parse(MakeVariableId(c.number, 2, 3, {0, 1}, "x"));
        ASSERT_TRUE(p.ok);
        uint32_t indexId = 0;
        ASSERT_TRUE(IndexIdOfThreadNumber(p.t, &indexId));
        EXPECT_EQ(indexId, c.indexId);
    }
    uint32_t untouched = 77;
    // Numbers below 1000000000 are positions, and numbers beyond INT32_MAX are not thread numbers;
    // both are refused without writing the output.
    for (uint32_t position : {0u, 1u, 999999999u, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(IndexIdOfThreadNumber(position, &untouched)) << position;
    }
    EXPECT_EQ(untouched, 77u);
}

// For example, 12 items from start 5 with count 10 clamp to 5..12, while a start of -1 or at or
// beyond the total gives an empty slice, and INT32_MAX for both start and count must not overflow.
TEST(Slices, ClampWithoutOverflow) {
    const struct {
        size_t total;
        int64_t start, count;
        size_t first, end;
    } table[] = {
        {12, 5, 10, 5, 12}, {12, 12, 10, 0, 0}, {12, 0, 0, 0, 0},        {12, 1, 2147483647, 1, 12},
        {3, 2, 2, 2, 3},    {3, -1, 2, 0, 0},   {3, 2147483647, 2147483647, 0, 0},
    };
    for (const auto& c : table) {
        const SliceBounds s = ClampSlice(c.total, c.start, c.count);
        // The length is always compared, but the first index only when the slice is non-empty,
        // since an empty slice may start anywhere.
        EXPECT_EQ(s.end - s.first, c.end - c.first) << c.total << " " << c.start << " " << c.count;
        if (c.end > c.first) {
            EXPECT_EQ(s.first, c.first);
        }
    }
}

// Rows are hidden for a name like $1, the exact name _this, an empty or null name, and the values
// <not available> or uninitialized; a null value on its own hides nothing.
TEST(Filters, HiddenRows) {
    const struct {
        const char* name;
        const char* value;
        bool hidden;
    } table[] = {
        {"$1", "1", true},          {"_this", "0x1", true},      {"", "1", true},
        {nullptr, "1", true},       {"x", "<not available>", true}, {"x", "uninitialized", true},
        {"this", "0x1", false},     {"x", nullptr, false},       {"_this2", "1", false},
    };
    for (const auto& c : table) EXPECT_EQ(ShouldSkipVariableForUI(c.name, c.value), c.hidden) << (c.name ? c.name : "null");
}

TEST(Filters, SourceOrder) {
    const struct {
        uint32_t stopLine, stopColumn, declLine, declColumn;
        bool otherFile;
        bool reached;
    } table[] = {
        // Any earlier line is reached, whatever the columns: the line just before
        // the stop included, even right of the stop's column.
        {10, 5, 8, 1, false, true},   {10, 5, 9, 5, false, true},   {10, 5, 9, 6, false, true},
        {10, 5, 9, 40, false, true},  {10, 0, 9, 40, false, true},  {1, 3, 1, 1, false, true},
        // The stop line: only left of the stop column, and only with both columns known.
        {10, 5, 10, 1, false, true},  {10, 5, 10, 5, false, false}, {10, 5, 10, 6, false, false},
        {10, 0, 10, 1, false, false}, {10, 5, 10, 0, false, false}, {1, 3, 1, 4, false, false},
        // Later lines are not reached, except in another file or without a declaration line.
        {10, 5, 11, 1, false, false}, {10, 5, 30, 1, true, true},   {10, 5, 0, 0, false, true},
        {0, 0, 5, 0, false, true},
    };
    for (const auto& c : table) {
        SourceOrderInputs in;
        in.lineEntryValid = in.declarationValid = true;
        in.stopLine = c.stopLine;
        in.stopColumn = c.stopColumn;
        in.declLine = c.declLine;
        in.declColumn = c.declColumn;
        in.bothFilesValidAndDiffer = c.otherFile;
        EXPECT_EQ(DeclarationReachedBySourceOrder(in), c.reached) << c.stopLine << ":" << c.stopColumn << " decl "
                                                                  << c.declLine << ":" << c.declColumn;
    }
    SourceOrderInputs noEntry;
    noEntry.declarationValid = true;
    noEntry.declLine = 99;
    noEntry.stopLine = 2;
    EXPECT_TRUE(DeclarationReachedBySourceOrder(noEntry));
}

TEST(Filters, ValueTypeMapping) {
    const ValueType expected[] = {ValueType::Invalid, ValueType::Global,        ValueType::Static,
                                  ValueType::Argument, ValueType::Local,       ValueType::RegisterValue,
                                  ValueType::Invalid, ValueType::ConstResult,   ValueType::Local,
                                  ValueType::Invalid};
    // Inputs 0 through 9 follow the table, where 6 and 9 map to Invalid like 0; the value -1 below
    // the range is Invalid too.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ValueTypeFromLldb(i), expected[i]) << i;
    EXPECT_EQ(ValueTypeFromLldb(-1), ValueType::Invalid);
}

}  // namespace
