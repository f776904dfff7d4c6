#include "thread_numbers.h"
#include "stack/thread_lookup.h"

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>
#include <vector>

using namespace lldb_debug;

namespace {

// One number must never pass for another, nor a bare integer for any of them.
static_assert(!std::is_convertible_v<int32_t, ThreadId>);
static_assert(!std::is_convertible_v<int32_t, ThreadPosition>);
static_assert(!std::is_convertible_v<uint32_t, IndexId>);
static_assert(!std::is_convertible_v<int32_t, PositionOrSelected>);
static_assert(!std::is_convertible_v<ThreadPosition, ThreadId>);
static_assert(!std::is_convertible_v<ThreadPosition, PositionOrSelected>);
static_assert(!std::is_convertible_v<ThreadId, ThreadPosition>);
static_assert(!std::is_convertible_v<IndexId, ThreadPosition>);
static_assert(!std::is_convertible_v<ThreadId, int64_t>);

TEST(ThreadNumbers, ThreadIdWidensBySignExtensionAndComparesByItsLow32Bits) {
    struct Case {
        const char* what;
        ThreadId id;
        uint64_t lldb;
        int32_t low32;
    };
    const Case cases[] = {
        {"small id", ThreadId(int32_t{4242}), 4242u, 4242},
        {"negative 32-bit id", ThreadId(int32_t{-2}), 0xFFFFFFFFFFFFFFFEull, -2},
        {"top bit set", ThreadId(int32_t{INT32_MIN}), 0xFFFFFFFF80000000ull, INT32_MIN},
        {"64-bit id from Java", ThreadId(int64_t{0x100000005}), 0x100000005ull, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.id.Lldb(), c.lldb);
        EXPECT_EQ(c.id.Low32(), c.low32);
        EXPECT_FALSE(c.id.IsNone());
        EXPECT_TRUE(c.id.MatchesLow32(c.lldb));
        // A record keeps the low 32 bits: that id finds the thread again.
        EXPECT_EQ(ThreadId::FromLldbTruncated(c.lldb), ThreadId(c.low32));
        EXPECT_TRUE(ThreadId::FromLldbTruncated(c.lldb).MatchesLow32(c.lldb));
    }
    // An unsigned 32-bit pattern is not the sign-extended id LLDB knows.
    EXPECT_NE(ThreadId(int64_t{0xFFFFFFFE}).Lldb(), ThreadId(int32_t{-2}).Lldb());
    EXPECT_FALSE(ThreadId(int32_t{5}).MatchesLow32(6));
    EXPECT_TRUE(ThreadId().IsNone());
    EXPECT_TRUE(ThreadId(int32_t{0}).IsNone());
}

TEST(ThreadNumbers, PositionsAndTheirSelectedThreadForm) {
    EXPECT_FALSE(ThreadPosition().IsValid());
    EXPECT_FALSE(ThreadPosition(-1).IsValid());
    EXPECT_TRUE(ThreadPosition(0).IsValid());
    EXPECT_TRUE(kSelectedThread.MeansSelected());
    EXPECT_TRUE(PositionOrSelected(0).MeansSelected());
    EXPECT_FALSE(PositionOrSelected(1).MeansSelected());
    EXPECT_FALSE(PositionOrSelected(-1).MeansSelected());
}

// Every request that names a thread by id (thread lists, stacks, frame handles,
// selection, steps, continue, disassembly) finds it by this one rule.
TEST(ThreadNumbers, AThreadIdFindsItsExactThreadElseTheFirstWithTheSameLow32Bits) {
    constexpr std::optional<uint64_t> kInvalid;
    struct Case {
        const char* what;
        std::vector<std::optional<uint64_t>> lldbIds;  // by position
        ThreadId asked;
        int32_t position;  // -1: none
    };
    const Case cases[] = {
        {"exact id", {101, 102, 103}, ThreadId(int32_t{102}), 1},
        {"no such thread", {101, 102}, ThreadId(int32_t{7}), -1},
        {"id 0 names none, even beside a thread 0", {0, 101}, ThreadId(), -1},
        {"empty list", {}, ThreadId(int32_t{101}), -1},
        {"invalid threads are skipped", {kInvalid, 102}, ThreadId(int32_t{102}), 1},
        // Java holds a thread id above INT32_MAX as a negative int; LLDB's id is not sign-extended.
        {"id past 2^31 as Java holds it", {101, 0x80000005ull}, ThreadId(int32_t{INT32_MIN + 5}), 1},
        {"64-bit LLDB id read back from a record", {102, 0x700000065ull}, ThreadId(int32_t{0x65}), 1},
        {"the exact id wins over an earlier low-32 match", {0x100000065ull, 0x65}, ThreadId(int32_t{0x65}), 1},
        {"the first of two low-32 matches", {0x100000065ull, 0x200000065ull}, ThreadId(int32_t{0x65}), 0},
        {"a full 64-bit id from run control", {0x100000065ull, 0x200000065ull}, ThreadId(int64_t{0x200000065}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ThreadPosition found = PositionOfThreadId(static_cast<uint32_t>(c.lldbIds.size()), c.asked,
                                                        [&](uint32_t i) { return c.lldbIds.at(i); });
        EXPECT_EQ(found, ThreadPosition(c.position));
    }
}

}  // namespace
