// From a thread number to LLDB's thread: one resolver per kind of number, and one
// named picker for each rule that falls back to another thread.
#pragma once

#include "thread_numbers.h"

namespace lldb {
class SBProcess;
class SBThread;
}  // namespace lldb

namespace lldb_debug {

// ---- one resolver per kind; each gives an invalid thread when none matches ----

// SBProcess::GetThreadByID with the id sign-extended; thread id 0 names none.
lldb::SBThread ThreadById(lldb::SBProcess& process, ThreadId id);
lldb::SBThread ThreadByIndexId(lldb::SBProcess& process, IndexId id);
lldb::SBThread ThreadAtPosition(lldb::SBProcess& process, ThreadPosition position);

// The position of the first valid thread whose id has the same low 32 bits;
// no position for thread id 0, an invalid process or no match.
ThreadPosition FindThreadProcessIndexByLldbId(lldb::SBProcess process, ThreadId id);

// ---- pickers: a number plus what to take when it names no thread ----

// LLDB's selected thread, else the thread at position 0.
lldb::SBThread SelectedThreadOrFirst(lldb::SBProcess& process);

// Variable pages and evaluation: 0 is the selected thread, any other number the
// thread at that position; then that position again, then position 0. `label`
// (may be null) names the step that found the thread, for the diagnostic line.
lldb::SBThread PickThreadZeroMeansSelected(lldb::SBProcess& process, PositionOrSelected thread,
                                           const char** label = nullptr);

// Child lookup by name path: the thread at the position, else the selected
// thread, else position 0 (0 itself means the selected thread, as on the page).
lldb::SBThread PickThreadAtPositionElseSelected(lldb::SBProcess& process, PositionOrSelected thread);

// The thread of a variable id: T0 is the selected thread (else position 0), as on
// the page that issued the id; any other number is an exact position.
lldb::SBThread ThreadOfVariableId(lldb::SBProcess& process, PositionOrSelected thread);

// Steps and disassembly (0 means no preference): by id, then by a scan for the
// full 64-bit id, then the selected thread, else position 0. May be invalid.
lldb::SBThread ResolveSbThreadForStep(lldb::SBProcess& process, ThreadId id);

}  // namespace lldb_debug
