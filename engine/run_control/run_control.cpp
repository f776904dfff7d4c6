// Run control: continue, stop, the steps and run-to-address. The debugger is
// asynchronous after an attach, so each operation only starts the action; the
// resulting stop comes through the event pump.
#include "support/diagnostics.h"
#include "state/engine_impl.h"
#include "session/process_rest.h"
#include "stack/thread_lookup.h"

namespace lldb_debug {
namespace {

constexpr int kStopPollBudgetMs = 5000;
// Other threads run only while the step needs them to.
constexpr lldb::RunMode kOnlyDuringStepping = lldb::eOnlyDuringStepping;

const char* ErrorText(const lldb::SBError& error) {
    if (error.Success()) return "ok";
    const char* text = error.GetCString();
    return text != nullptr ? text : "?";
}

// Success, or LLDB's reason for the failure.
Outcome<void> FromSbError(const lldb::SBError& error) {
    if (error.Success()) return {};
    const char* text = error.GetCString();
    return Fail(text != nullptr && text[0] != '\0' ? text : "LLDB gives no reason");
}

unsigned long long Tid(const lldb::SBThread& thread) {
    return thread.IsValid() ? static_cast<unsigned long long>(thread.GetThreadID()) : 0ull;
}

// Stops a running process and waits up to 5000 ms for it to come to rest, taking
// its stop events off `listener` (the step's own stop follows through the pump).
// False when the process is not at rest afterwards: a step cannot start then.
// `opName` tags the log lines.
bool EnsureStoppedBeforeStepOps(lldb::SBProcess& process, lldb::SBListener& listener, const char* opName) {
    const Stopwatch start;
    const int state = static_cast<int>(process.GetState());
    // The public state lags a resume that LLDB has not published yet, and a stop
    // whose event is still queued; the run lock is exact at both ends.
    const bool running =
        lldb::SBDebugger::StateIsRunningState(static_cast<lldb::StateType>(state)) || ProcessRunLockHeld(process);
    LogFlow("[ENGINE_FLOW][%s] pre-step processState=%d (%s) runningOrStepping=%d\n", opName, state,
            ProcessStateName(state), running ? 1 : 0);
    if (!running) {
        LogStepTiming("EnsureStoppedBeforeStepOps.already_stopped", start);
        return true;
    }
    LogFlow("[ENGINE_FLOW][%s] process RUNNING/STEPPING; Stop() then poll up to %dms\n", opName, kStopPollBudgetMs);
    const Stopwatch pollStart;
    const bool stopped = BringProcessToRest(process, listener, kStopPollBudgetMs) == RestOutcome::Resting;
    LogStepTiming("EnsureStoppedBeforeStepOps.poll", pollStart);
    if (stopped) {
        LogFlow("[ENGINE_FLOW][%s] PollUntilStopped OK\n", opName);
    } else {
        const int now = static_cast<int>(process.GetState());
        LogFlow("[ENGINE_FLOW][%s] WARN still not stopped after poll: state=%d (%s)\n", opName, now,
                ProcessStateName(now));
    }
    LogStepTiming("EnsureStoppedBeforeStepOps", start);
    return stopped;
}

// Target valid, process adopted from the target and valid.
Outcome<void> Prologue(DebugEngine& engine, DebugEngine::Impl& impl) {
    if (!impl.target.IsValid()) return Fail("no target");
    engine.SyncProcessFromTarget();
    if (!impl.process.IsValid()) return Fail("no process");
    return {};
}

// What every step shares: prologue, stop-before-step, thread choice (a named
// thread is selected), then `step` on that thread. Without a process the step
// fails quietly; without a thread it writes `noThreadLine` when there is one.
template <typename StepOnThread>
Outcome<void> RunStep(DebugEngine& engine, DebugEngine::Impl& impl, const char* opName, ThreadId threadId,
                      const char* noThreadLine, StepOnThread step) {
    if (Outcome<void> ready = Prologue(engine, impl); !ready) return ready;
    lldb::SBThread thread;
    // A process that would not stop cannot step; stepping anyway only fails later.
    const bool stopped = EnsureStoppedBeforeStepOps(impl.process, impl.listener, opName);
    if (stopped) {
        thread = ThreadWithIdElseSelected(impl.process, threadId);
        if (!threadId.IsNone() && thread.IsValid()) impl.process.SetSelectedThread(thread);
    }
    if (!thread.IsValid()) {
        if (noThreadLine != nullptr) LogFlow("%s", noThreadLine);
        return Fail(stopped ? "no thread to step" : "the process did not stop for the step");
    }
    return step(thread);
}

}  // namespace

Outcome<void> DebugEngine::ContinueProcess(ThreadId threadId) {
    LogFlow("[ENGINE_FLOW][continueProcess] threadId_arg=%lld\n", static_cast<long long>(threadId.value));
    if (Outcome<void> ready = Prologue(*this, *impl); !ready) return ready;
    if (!threadId.IsNone()) {
        lldb::SBThread thread = ThreadWithId(impl->process, threadId);
        if (thread.IsValid()) impl->process.SetSelectedThread(thread);
    }
    lldb::SBError error = impl->process.Continue();
    LogFlow("[ENGINE_FLOW][continueProcess] ok=%d selected_lldb_tid=%llu err=%s\n", error.Success() ? 1 : 0,
            Tid(impl->process.GetSelectedThread()), ErrorText(error));
    return FromSbError(error);
}

Outcome<void> DebugEngine::ContinueProcess() { return ContinueProcess(ThreadId()); }

Outcome<void> DebugEngine::StopProcess() {
    LogFlow("[ENGINE_FLOW][stopProcess]\n");
    if (!impl->process.IsValid()) return Fail("no process");
    lldb::SBError error = impl->process.Stop();
    LogFlow("[ENGINE_FLOW][stopProcess] ok=%d\n", error.Success() ? 1 : 0);
    return FromSbError(error);
}

Outcome<void> DebugEngine::StepOver(ThreadId threadId) {
    const Stopwatch start;
    LogFlow("[ENGINE_FLOW][stepOver] threadId_arg=%lld (GetThreadByID vs selected)\n",
            static_cast<long long>(threadId.value));
    return RunStep(*this, *impl, "stepOver", threadId, "[ENGINE_FLOW][stepOver] FAIL no valid SBThread after resolve\n",
                   [&](lldb::SBThread& thread) {
        lldb::SBError error;
        thread.StepOver(kOnlyDuringStepping, error);
        LogFlow("[ENGINE_FLOW][stepOver] ok=%d lldb_tid=%llu err=%s\n", error.Success() ? 1 : 0, Tid(thread),
                ErrorText(error));
        LogStepTiming("StepOver", start);
        return FromSbError(error);
    });
}

// The legacy interface steps without naming a thread: the selected one, else position 0.
Outcome<void> DebugEngine::StepOver() { return StepOver(ThreadId()); }

Outcome<void> DebugEngine::StepInto(ThreadId threadId) {
    const Stopwatch start;
    LogFlow("[ENGINE_FLOW][stepInto] threadId_arg=%lld -> resolve thread then StepInto\n",
            static_cast<long long>(threadId.value));
    return RunStep(*this, *impl, "stepInto", threadId, "[ENGINE_FLOW][stepInto] FAIL no valid thread\n",
                   [&](lldb::SBThread& thread) {
        lldb::SBError error;
        thread.StepInto(nullptr, LLDB_INVALID_LINE_NUMBER, error, kOnlyDuringStepping);
        // Asynchronous: this is the frame the step started from.
        lldb::SBFrame frame = thread.GetSelectedFrame();
        const char* fn = frame.IsValid() ? frame.GetFunctionName() : nullptr;
        LogFlow(
            "[ENGINE_FLOW][stepInto] done lldb_tid=%llu pc=0x%llx frame0_fn=%s (async; wait waitForEvent for "
            "stop)\n",
            Tid(thread), frame.IsValid() ? static_cast<unsigned long long>(frame.GetPC()) : 0ull,
            fn != nullptr ? fn : "?");
        if (error.Fail()) LogFlow("[ENGINE_FLOW][stepInto] FAIL err=%s\n", ErrorText(error));
        LogStepTiming("StepInto", start);
        return FromSbError(error);
    });
}

Outcome<void> DebugEngine::StepInto() { return StepInto(ThreadId()); }

Outcome<void> DebugEngine::StepOut(ThreadId threadId) {
    LogFlow("[ENGINE_FLOW][stepOut] threadId_arg=%lld\n", static_cast<long long>(threadId.value));
    return RunStep(*this, *impl, "stepOut", threadId, nullptr, [](lldb::SBThread& thread) {
        lldb::SBError error;
        thread.StepOut(error);
        LogFlow("[ENGINE_FLOW][stepOut] ok=%d lldb_tid=%llu\n", error.Success() ? 1 : 0, Tid(thread));
        return FromSbError(error);
    });
}

Outcome<void> DebugEngine::StepOut() { return StepOut(ThreadId()); }

namespace {

// One machine instruction on the resolved thread, into calls or over them.
Outcome<void> StepOneInstruction(DebugEngine& engine, DebugEngine::Impl& impl, ThreadId threadId, bool over) {
    const char* tag = over ? "stepInstructionOver/nexti" : "stepInstructionInto/stepi";
    LogFlow("[ENGINE_FLOW][%s] threadId_arg=%lld\n", tag, static_cast<long long>(threadId.value));
    return RunStep(engine, impl, over ? "stepInstructionOver" : "stepInstructionInto", threadId, nullptr,
                   [&](lldb::SBThread& thread) {
        lldb::SBError error;
        thread.StepInstruction(over, error);
        LogFlow("[ENGINE_FLOW][%s] sent lldb_tid=%llu\n", tag, Tid(thread));
        if (error.Fail()) LogFlow("[ENGINE_FLOW][%s] FAIL err=%s\n", tag, ErrorText(error));
        return FromSbError(error);
    });
}

}  // namespace

Outcome<void> DebugEngine::StepInstructionInto(ThreadId threadId) {
    return StepOneInstruction(*this, *impl, threadId, false);
}
Outcome<void> DebugEngine::StepInstructionOver(ThreadId threadId) {
    return StepOneInstruction(*this, *impl, threadId, true);
}

Outcome<void> DebugEngine::RunToAddress(uint64_t address, ThreadId threadId) {
    if (Outcome<void> ready = Prologue(*this, *impl); !ready) return ready;
    if (address == 0) return Fail("address 0 is no place to run to");
    // A running process cannot be continued, and placing a breakpoint in one makes
    // LLDB interrupt it behind the pump's back (and can leave it unstoppable).
    // The public state still says "stopped" just after a resume; the run lock does not.
    if (lldb::SBDebugger::StateIsRunningState(impl->process.GetState()) || ProcessRunLockHeld(impl->process)) {
        return Fail("the process is running");
    }
    lldb::SBThread thread = ThreadWithIdElseSelected(impl->process, threadId);
    if (!threadId.IsNone() && thread.IsValid()) impl->process.SetSelectedThread(thread);
    lldb::SBBreakpoint bp = impl->target.BreakpointCreateByAddress(address);
    if (!bp.IsValid()) return Fail("no breakpoint could be placed at the address");
    bp.SetOneShot(true);
    bp.SetAutoContinue(false);
    lldb::SBError error = impl->process.Continue();
    // A failed continue must not leave a one-shot breakpoint behind.
    if (error.Fail()) impl->target.BreakpointDelete(bp.GetID());
    return FromSbError(error);
}

}  // namespace lldb_debug
