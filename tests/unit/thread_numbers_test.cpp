#include "thread_numbers.h"

#include <gtest/gtest.h>

#include <type_traits>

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

}  // namespace
