/*
 * Checks the arithmetic that plans a disassembly window around the pc. It covers clamping the rows
 * asked for before and after the pc, sizing the memory reads, stepping back to an aligned start,
 * locating the pc among decoded addresses, choosing the rows to show and formatting instruction
 * bytes. Each test is table-driven over plain functions, so no target is involved.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "machine/disassembly_window.h"

using namespace lldb_debug;

namespace {

// The table expects count = before + after + 1, with negatives taken as 0 and the total cut to
// 4096. It expects firstRead = 65 + after + 2 * before, rereadCount = 64 + before + after and
// backoffCount = 256 + before + after, each capped at 4096; for 5,5 that gives 11, 80, 74 and 266.
TEST(DisasmWindow, PlanClampsSizesAndBoundsEveryRead) {
    struct Case {
        int32_t before, after;
        uint32_t wantBefore, wantAfter, count, firstRead, reread, backoff;
    };
    // Before is cut first, so INT_MAX,INT_MAX keeps 4095 before and leaves no row after, while
    // 100,INT_MAX gets after = 4096 - 1 - 100 = 3995.
    const Case cases[] = {
        {5, 5, 5, 5, 11, 80, 74, 266},
        {50, 50, 50, 50, 101, 215, 164, 356},
        {0, 0, 0, 0, 1, 65, 64, 256},
        {-3, -7, 0, 0, 1, 65, 64, 256},
        {INT_MIN, 10, 0, 10, 11, 75, 74, 266},
        {2000, 2000, 2000, 2000, 4001, 4096, 4064, 4096},
        // Untrusted sizes: the window is cut to what one read can hold.
        {INT_MAX, INT_MAX, 4095, 0, 4096, 4096, 4096, 4096},
        {100, INT_MAX, 100, 3995, 4096, 4096, 4096, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "before=" << c.before << " after=" << c.after);
        const DisasmWindowPlan plan = PlanDisasmWindow(c.before, c.after);
        EXPECT_EQ(plan.before, c.wantBefore);
        EXPECT_EQ(plan.after, c.wantAfter);
        EXPECT_EQ(plan.count, c.count);
        EXPECT_EQ(plan.firstRead, c.firstRead);
        EXPECT_EQ(plan.rereadCount, c.reread);
        EXPECT_EQ(plan.backoffCount, c.backoff);
    }
}

// The start is pc minus (before + 128) * 4, rounded down to a multiple of 4, or 0 when the pc is
// not above that distance; at pc 513 the remainder 1 rounds down to 0.
TEST(DisasmWindow, BackoffStartStepsBackAlignedAndStopsAtZero) {
    struct Case {
        uint64_t pc;
        uint32_t before;
        uint64_t start;
    };
    const Case cases[] = {
        {0x1000, 0, 0xe00},          // 128 * 4 bytes back
        {0x1003, 0, 0xe00},          // aligned down to 4
        {0x2001, 20, 0x1db0},        // (20 + 128) * 4 = 0x250 back
        {512, 0, 0},                 // not above the distance
        {513, 0, 0},                 // 1 aligned down
        {0, 4095, 0},
        {UINT64_MAX, 4095, (UINT64_MAX - (4095 + 128) * 4) & ~uint64_t{3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisasmBackoffStart(c.pc, c.before), c.start) << std::hex << c.pc << " before=" << c.before;
    }
}

// With addresses ascending, an exact match reports found and its index. Otherwise the index is
// that of the last address below the pc, or 0 when none is below, as for 5. An empty run gives not
// found at index 0.
TEST(DisasmWindow, PcPositionIsExactMatchOrLastAddressBelow) {
    const std::vector<uint64_t> addresses = {10, 12, 15, 20};
    auto at = [&](uint32_t i) { return addresses[i]; };
    struct Case {
        uint64_t pc;
        bool found;
        uint32_t index;
    };
    const Case cases[] = {{10, true, 0}, {15, true, 2}, {20, true, 3}, {16, false, 2}, {5, false, 0}, {30, false, 3}};
    for (const Case& c : cases) {
        const PcPosition p = FindPcPosition(4, at, c.pc);
        EXPECT_EQ(p.found, c.found) << c.pc;
        EXPECT_EQ(p.index, c.index) << c.pc;
    }
    const PcPosition none = FindPcPosition(0, at, 15);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.index, 0u);
}

// Rows run from pcIndex - before to pcIndex + after, clipped to 0 and size - 1; pcIndex 3 with
// before 20 gives rows 0 to 8.
TEST(DisasmWindow, RowsStayInsideTheDecodedRun) {
    struct Case {
        uint32_t pcIndex, before, after, size, from, to;
    };
    const Case cases[] = {
        {10, 5, 5, 100, 5, 15},
        {3, 20, 5, 100, 0, 8},   // fewer than `before` precede the pc
        {98, 5, 5, 100, 93, 99}, // fewer than `after` follow it
        {0, 0, 0, 1, 0, 0},
        {4095, 4095, 4095, 4096, 0, 4095},
    };
    for (const Case& c : cases) {
        const DisasmRowRange r = DisasmWindowRows(c.pcIndex, c.before, c.after, c.size);
        EXPECT_EQ(r.from, c.from) << c.pcIndex;
        EXPECT_EQ(r.to, c.to) << c.pcIndex;
    }
}

// Runs are capped at 4096 instructions and byte counts from 1 to 32 are shown. Bytes print as
// lowercase two-digit hex joined by single spaces, and no bytes give an empty string.
TEST(DisasmWindow, RunCountAndMachineCodeText) {
    EXPECT_EQ(DisasmRunCount(10000), 4096u);
    EXPECT_EQ(DisasmRunCount(UINT32_MAX), 4096u);
    EXPECT_EQ(DisasmRunCount(7), 7u);

    EXPECT_FALSE(MachineCodeSizeShown(0));
    EXPECT_TRUE(MachineCodeSizeShown(1));
    EXPECT_TRUE(MachineCodeSizeShown(32));
    EXPECT_FALSE(MachineCodeSizeShown(33));

    const uint8_t insn[] = {0xfd, 0x7b, 0xbf, 0xa9};
    EXPECT_EQ(FormatMachineCode(insn, 4), "fd 7b bf a9");
    const uint8_t one[] = {0x0a};
    EXPECT_EQ(FormatMachineCode(one, 1), "0a");
    EXPECT_EQ(FormatMachineCode(nullptr, 0), "");
}

}  // namespace
