#include "session/process_rest.h"

#include <lldb/API/LLDB.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace lldb_debug {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollSleepMs = 10;
// An interrupt can be absorbed by a stop that LLDB then resumes from on its own
// (a false breakpoint condition, an ignore count); it is sent again at this pace.
constexpr int kInterruptRepeatMs = 1000;
// An interrupt that crosses a stop the process makes on its own (a breakpoint
// hit) leaves lldb-server's SIGSTOP pending in the thread, and a detach then
// hands the process over stopped. A process that stops by itself within this
// grace is therefore never interrupted; the grace only makes that rare case
// rarer, the rest itself does not depend on it.
constexpr int kInterruptGraceMs = 50;

bool IsGone(lldb::StateType state) {
    return state == lldb::eStateInvalid || state == lldb::eStateDetached || state == lldb::eStateExited;
}

// Takes the pending state events; true when one of them says the process is gone.
bool TakePendingStateEvents(lldb::SBProcess& process, lldb::SBListener& listener) {
    lldb::SBBroadcaster broadcaster = process.GetBroadcaster();
    lldb::SBEvent event;
    bool gone = false;
    while (listener.GetNextEventForBroadcasterWithType(broadcaster, lldb::SBProcess::eBroadcastBitStateChanged, event)) {
        if (IsGone(lldb::SBProcess::GetStateFromEvent(event))) gone = true;
    }
    return gone;
}

}  // namespace

bool ProcessRunLockHeld(lldb::SBProcess& process) {
    // Frames are handed out only while the lock is free, and the top frame of a
    // stopped thread is already known, so this settles the common case locally.
    lldb::SBThread thread = process.GetSelectedThread();
    if (thread.IsValid() && thread.GetFrameAtIndex(0).IsValid()) return false;
    // Memory reads are refused, with this text and nothing else, exactly while the
    // run lock is held; a one-byte read at 0 answers at the cost of one packet.
    char byte = 0;
    lldb::SBError error;
    process.ReadMemory(0, &byte, 1, error);
    const char* text = error.GetCString();
    return error.Fail() && text != nullptr && std::strcmp(text, "process is running") == 0;
}

RestOutcome BringProcessToRest(lldb::SBProcess& process, lldb::SBListener& listener, int budgetMs) {
    if (!process.IsValid()) return RestOutcome::Gone;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(budgetMs);
    const Clock::time_point firstInterrupt = Clock::now() + std::chrono::milliseconds(kInterruptGraceMs);
    Clock::time_point lastInterrupt;
    bool interrupted = false;
    while (true) {
        if (TakePendingStateEvents(process, listener) || IsGone(process.GetState())) return RestOutcome::Gone;
        if (!ProcessRunLockHeld(process)) return RestOutcome::Resting;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return RestOutcome::TimedOut;
        if (now < firstInterrupt) {
            // still within the grace
        } else if (!interrupted || now - lastInterrupt >= std::chrono::milliseconds(kInterruptRepeatMs)) {
            // Unlike Stop(), this neither waits nor refuses a process whose
            // resume LLDB has not published yet.
            process.SendAsyncInterrupt();
            interrupted = true;
            lastInterrupt = now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollSleepMs));
    }
}

}  // namespace lldb_debug
