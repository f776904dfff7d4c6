// From a thread number to LLDB's thread: one rule per kind of number, and one
// named picker for each request that falls back to another thread.
#pragma once

#include <lldb/API/LLDB.h>

#include <optional>
#include <string>

#include "support/outcome.h"
#include "thread_numbers.h"

namespace lldb_debug {

// ---- one rule per kind; each gives an invalid thread when none matches ----

// The thread whose LLDB id equals `id`, else the first whose id has the same low
// 32 bits: Java and the thread records keep only those, so an id read from a
// listing must find its thread even when LLDB's id is wider. 0 names no thread.
lldb::SBThread ThreadWithId(lldb::SBProcess& process, ThreadId id, ThreadPosition* position = nullptr);
// The id rule for requests that name their thread by id: the thread and its
// position, else a NoSuchThread failure that says why (also without a process).
struct ThreadAndPosition {
    lldb::SBThread thread;
    ThreadPosition position;
};
Outcome<ThreadAndPosition> LookUpThreadId(lldb::SBProcess& process, ThreadId id);
// That failure, for a caller that looked the id up without asking for the position.
Failure NoThreadWithId(lldb::SBProcess& process, ThreadId id);

lldb::SBThread ThreadByIndexId(lldb::SBProcess& process, IndexId id);
lldb::SBThread ThreadAtPosition(lldb::SBProcess& process, ThreadPosition position);

// The id rule over a list of `count` threads; `idAt(i)` gives the LLDB id at
// position i, or nothing when that thread is not valid.
template <typename IdAt>
ThreadPosition PositionOfThreadId(uint32_t count, ThreadId id, IdAt idAt) {
    if (id.IsNone()) return ThreadPosition();
    ThreadPosition sameLow32;
    for (uint32_t i = 0; i < count; ++i) {
        const std::optional<uint64_t> lldbId = idAt(i);
        if (!lldbId) continue;
        const ThreadPosition here(static_cast<int32_t>(i));
        if (*lldbId == id.Lldb()) return here;
        if (!sameLow32.IsValid() && id.MatchesLow32(*lldbId)) sameLow32 = here;
    }
    return sameLow32;
}

// Reasons of a pick that found nothing.
std::string NoThreadAtPosition(ThreadPosition position);
std::string NoFrameAtIndex(int32_t frameIndex);

// ---- pickers: a number plus what to take when it names no thread ----

// LLDB's selected thread, else the thread at position 0.
lldb::SBThread SelectedThreadOrFirst(lldb::SBProcess& process);

// Steps, run-to-address and disassembly (id 0 means no preference): the thread
// with the id, else the selected thread, else position 0. May be invalid.
lldb::SBThread ThreadWithIdElseSelected(lldb::SBProcess& process, ThreadId id);

// Variable pages, child lookup by name path and evaluation: 0 is the selected thread, any other number the
// thread at that position; then that position again, then position 0. `label`
// (may be null) names the step that found the thread, for the diagnostic line.
lldb::SBThread PickThreadZeroMeansSelected(lldb::SBProcess& process, PositionOrSelected thread,
                                           const char** label = nullptr);

// The thread of a variable id: T0 is the selected thread (else position 0), as on
// the page that issued the id; any other number is an exact position.
lldb::SBThread ThreadOfVariableId(lldb::SBProcess& process, PositionOrSelected thread);

}  // namespace lldb_debug
