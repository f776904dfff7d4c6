// Bringing the attached process to rest before an operation that must not meet
// a running (or half-stopped) process: a step, a detach, a kill.
#pragma once

namespace lldb {
class SBListener;
class SBProcess;
}  // namespace lldb

namespace lldb_debug {

enum class RestOutcome {
    Resting,   // stopped, and LLDB has published the stop (its event is taken)
    Gone,      // exited, detached or invalid
    TimedOut,  // still running when the budget ran out
};

// True while LLDB holds the process's public run lock: from the moment a resume
// is requested (on the caller's thread) until the matching stop event has been
// taken off the listener. The public state alone lags behind both ends.
bool ProcessRunLockHeld(lldb::SBProcess& process);

// Takes every pending state event of the process off `listener` (so LLDB
// finishes publishing it) and, while the process still runs, interrupts it and
// keeps taking events until it rests, is gone, or `budgetMs` has passed. Takes
// no time for a process that already rests. The events taken are not reported.
RestOutcome BringProcessToRest(lldb::SBProcess& process, lldb::SBListener& listener, int budgetMs);

}  // namespace lldb_debug
