// The numbers that name a thread. Each has its own type with an explicit
// constructor, so a position cannot be handed where a thread id is expected.
#pragma once

#include <cstdint>

namespace lldb_debug {

// The operating-system thread id. Java and the thread records carry it as a
// signed 32-bit value; LLDB's 64-bit id is that value sign-extended. Run control
// takes the full 64 bits from Java. 0 names no thread.
struct ThreadId {
    int64_t value = 0;

    constexpr ThreadId() = default;
    constexpr explicit ThreadId(int64_t id) : value(id) {}

    // The id as a record holds it: LLDB's id truncated to its low 32 bits.
    static constexpr ThreadId FromLldbTruncated(uint64_t lldbId) {
        return ThreadId(static_cast<int32_t>(static_cast<uint32_t>(lldbId)));
    }

    constexpr bool IsNone() const { return value == 0; }
    // The argument for SBProcess::GetThreadByID.
    constexpr uint64_t Lldb() const { return static_cast<uint64_t>(value); }
    // The low 32 bits, as a signed value: what crosses to Java and what a record holds.
    constexpr int32_t Low32() const { return static_cast<int32_t>(static_cast<uint32_t>(Lldb())); }
    // Whether LLDB's id names this thread when only the low 32 bits count.
    constexpr bool MatchesLow32(uint64_t lldbId) const {
        return static_cast<uint32_t>(lldbId) == static_cast<uint32_t>(Lldb());
    }

    constexpr bool operator==(ThreadId other) const { return value == other.value; }
    constexpr bool operator!=(ThreadId other) const { return value != other.value; }
};

// LLDB's stable per-process thread number (SBThread::GetIndexID).
struct IndexId {
    uint32_t value = 0;

    constexpr explicit IndexId(uint32_t id) : value(id) {}
};

// The zero-based place of a thread in the process's current thread list
// (SBProcess::GetThreadAtIndex). A negative value names no thread.
struct ThreadPosition {
    int32_t value = -1;

    constexpr ThreadPosition() = default;
    constexpr explicit ThreadPosition(int32_t position) : value(position) {}

    constexpr bool IsValid() const { return value >= 0; }

    constexpr bool operator==(ThreadPosition other) const { return value == other.value; }
    constexpr bool operator!=(ThreadPosition other) const { return value != other.value; }
};

// A position where 0 stands for LLDB's selected thread instead of the first one:
// the thread argument of variable pages, variable ids and evaluation.
struct PositionOrSelected {
    int32_t value = 0;

    constexpr explicit PositionOrSelected(int32_t position) : value(position) {}

    constexpr bool MeansSelected() const { return value == 0; }
};

inline constexpr PositionOrSelected kSelectedThread{0};

}  // namespace lldb_debug
