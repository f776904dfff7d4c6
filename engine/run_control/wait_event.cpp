// Event pump: turns LLDB process events on the engine's listener into engine
// events, resolving the stopping thread and its top frames at every stop.
#include <algorithm>
#include <vector>

#include "support/diagnostics.h"
#include "state/engine_impl.h"
#include "run_control/event_pump.h"
#include "stack/stack_frames.h"
#include "stack/stop_info.h"

namespace lldb_debug {
namespace {

// Handed to FillFramesFromThread as the frame limit for a stop event; the thread's full depth and
// whether the list was cut are reported separately in totalFrameCount and framesTruncated.
constexpr uint32_t kStopEventFrameCap = 8;
constexpr uint32_t kLldbReasonNone = lldb::eStopReasonNone;
constexpr uint32_t kLldbReasonBreakpoint = lldb::eStopReasonBreakpoint;

unsigned long long Tid(const lldb::SBThread& thread) { return static_cast<unsigned long long>(thread.GetThreadID()); }
int Reason(lldb::SBThread& thread) { return static_cast<int>(thread.GetStopReason()); }

}  // namespace

// Picks the thread a stop is about, in this order: the thread named by the event, the first thread
// stopped at a breakpoint, the first thread with any stop reason other than None, the selected
// thread, and finally thread 0. For example, with no thread in the event and threads A (None), B
// (Trace), C (Breakpoint), C wins over B because the breakpoint scan covers every thread before
// the wider scan begins.
lldb::SBThread ResolveStoppedThread(lldb::SBProcess& process, const lldb::SBEvent& event, bool verbose) {
    lldb::SBThread fromEvent = lldb::SBThread::GetThreadFromEvent(event);
    if (fromEvent.IsValid()) {
        if (verbose) {
            LogWrite("[THREAD_SOURCE] ResolveStoppedThread: from GetThreadFromEvent lldb_tid=%llu stopReason=%d\n",
                     Tid(fromEvent), Reason(fromEvent));
        }
        return fromEvent;
    }
    const uint32_t n = process.GetNumThreads();
    for (uint32_t i = 0; i < n; ++i) {
        lldb::SBThread thread = process.GetThreadAtIndex(i);
        if (thread.IsValid() && static_cast<uint32_t>(thread.GetStopReason()) == kLldbReasonBreakpoint) {
            if (verbose) {
                LogWrite(
                    "[THREAD_SOURCE] ResolveStoppedThread: first eStopReasonBreakpoint at index=%u lldb_tid=%llu\n", i,
                    Tid(thread));
            }
            return thread;
        }
    }
    // This pass runs only after the whole breakpoint pass found nothing.
    for (uint32_t i = 0; i < n; ++i) {
        lldb::SBThread thread = process.GetThreadAtIndex(i);
        if (thread.IsValid() && static_cast<uint32_t>(thread.GetStopReason()) != kLldbReasonNone) {
            if (verbose) {
                LogWrite(
                    "[THREAD_SOURCE] ResolveStoppedThread: first non-None stopReason lldb_tid=%llu stopReason=%d\n",
                    Tid(thread), Reason(thread));
            }
            return thread;
        }
    }
    lldb::SBThread selected = process.GetSelectedThread();
    if (selected.IsValid()) {
        if (verbose) {
            LogWrite("[THREAD_SOURCE] ResolveStoppedThread: fallback GetSelectedThread lldb_tid=%llu stopReason=%d\n",
                     Tid(selected), Reason(selected));
        }
        return selected;
    }
    // With no threads at all this returns an invalid thread, so callers must check IsValid before
    // using it.
    lldb::SBThread first = process.GetThreadAtIndex(0);
    if (verbose && first.IsValid()) {
        LogWrite("[THREAD_SOURCE] ResolveStoppedThread: fallback threadAtIndex(0) lldb_tid=%llu stopReason=%d\n",
                 Tid(first), Reason(first));
    }
    return first;
}

// Appends chunks of at most kInferiorStdioChunk bytes until the reader returns 0 or `budget` bytes
// have been read, and returns the count appended. For example, a budget of two and a half chunks
// reads two full chunks and then half a chunk. A null `out` returns 0 without calling the reader.
size_t DrainStdioStream(const StdioReader& read, std::string* out, size_t budget) {
    if (out == nullptr) return 0;
    std::vector<char> buffer(kInferiorStdioChunk, '\0');
    size_t total = 0;
    while (total < budget) {
        const size_t want = std::min(kInferiorStdioChunk, budget - total);
        const size_t n = std::min(read(buffer.data(), want), want);  // a reader never gets to overrun
        if (n == 0) break;
        out->append(buffer.data(), n);
        total += n;
    }
    return total;
}

// Stdout is drained first and stderr second, each under its own budget; an invalid process leaves
// both strings as they are.
void DrainInferiorStdio(lldb::SBProcess& process, std::string* out, std::string* err) {
    if (!process.IsValid()) return;
    DrainStdioStream([&](char* buffer, size_t size) { return process.GetSTDOUT(buffer, size); }, out);
    DrainStdioStream([&](char* buffer, size_t size) { return process.GetSTDERR(buffer, size); }, err);
}

namespace {

// Fills `event` for a real stop and hands it to the callback. `waitStart` is the start of the
// enclosing WaitForEvent, so the final timing covers the whole wait.
void HandleStopped(DebugEngine::Impl& impl, const lldb::SBEvent& ev, DebugEvent& event, const Stopwatch& waitStart) {
    const Stopwatch start;
    lldb::SBThread thread = ResolveStoppedThread(impl.process, ev, LogChannelOn(LogChannel::ThreadSource));
    if (!thread.IsValid()) thread = impl.process.GetThreadAtIndex(0);
    LogStepTiming("HandleWaitForStopped.ResolveStoppedThread", start);

    const bool valid = thread.IsValid();
    // -1 stands for "no thread"; the stop-info read below then gets eStopReasonInvalid instead.
    const int lldbReason = valid ? Reason(thread) : -1;
    const bool isBreakpoint = valid && lldbReason == lldb::eStopReasonBreakpoint;
    // Trace and PlanComplete count as a step, but this flag only goes into the log line.
    const bool isStep = valid && (lldbReason == lldb::eStopReasonTrace || lldbReason == lldb::eStopReasonPlanComplete);
    // The user-source, invisible-continue and chain fields are always logged as 0 here.
    LogFlow(
        "[ENGINE_FLOW][waitForEvent] stop: reason=%d is_breakpoint=%d is_step=%d has_user_source=%d -> "
        "skip_invisible_continue=%d chain=%u\n",
        lldbReason, isBreakpoint ? 1 : 0, isStep ? 1 : 0, 0, 0, 0u);
    if (isBreakpoint) {
        LogFlow("[ENGINE_FLOW][waitForEvent] breakpoint without host source -> deliver STOPPED (no auto-continue)\n");
    }
    // A missing thread reports thread id 0.
    const unsigned long long tid = valid ? Tid(thread) : 0ull;
    FillFramesFromThread(thread, event.frames, kStopEventFrameCap, &event.totalFrameCount, &event.framesTruncated);
    event.threadId = static_cast<int32_t>(tid);
    event.newState = ProcessState::Stopped;
    event.stopInfo = ReadStopInfo(thread, valid ? lldbReason : lldb::eStopReasonInvalid);
    // Only a breakpoint stop becomes BreakpointHit and carries the breakpoint id; every other stop
    // is a plain StateChanged with newState Stopped.
    if (isBreakpoint) {
        event.type = EventType::BreakpointHit;
        event.breakpointId = event.stopInfo.breakpointId;
    } else {
        event.type = EventType::StateChanged;
    }
    LogStopSnapshot(impl.process, isBreakpoint ? "breakpoint" : "stopped", &thread, event.stopInfo.breakpointId);
    LogFlow(
        "[ENGINE_FLOW][waitForEvent] STOPPED lldb_tid=%llu stopReason=%d bpId=%d frames_in_event=%zu total=%d "
        "truncated=%d\n",
        tid, lldbReason, event.stopInfo.breakpointId, event.frames.size(), event.totalFrameCount,
        event.framesTruncated ? 1 : 0);
    // Output is drained before the callback, so the listener receives whatever the program printed
    // up to the stop together with the stop itself.
    DrainInferiorStdio(impl.process, &event.inferiorStdout, &event.inferiorStderr);
    LogStepTiming("FillStoppedDebugEvent", start);
    if (impl.eventCallback) impl.eventCallback(event);
    LogStepTiming("HandleWaitForStoppedState", start);
    LogStepTiming("WaitForEvent.stopped_total", waitStart);
}

}  // namespace

// Waits for one listener event and turns it into `event`. It returns false on an invalid process,
// a timeout, or a non-process event, and true for every process state event, including states it
// ignores.
bool DebugEngine::WaitForEvent(int timeoutSeconds, DebugEvent& event) {
    const Stopwatch start;
    // Reset first, so that every false return leaves a default event behind.
    event = DebugEvent();
    if (!impl->process.IsValid()) return false;
    lldb::SBEvent ev;
    // -1 becomes the largest unsigned number, which LLDB treats as no limit.
    if (!impl->listener.WaitForEvent(static_cast<uint32_t>(timeoutSeconds), ev)) {
        LogStepTiming("WaitForEvent.listener_timeout", start);
        return false;
    }
    LogStepTiming("WaitForEvent.listener", start);
    // A non-process event is consumed and dropped; to the caller this looks the same as a timeout.
    if (!lldb::SBProcess::EventIsProcessEvent(ev)) return false;
    const int s = static_cast<int>(lldb::SBProcess::GetStateFromEvent(ev));
    LogFlow("[ENGINE_FLOW][waitForEvent] process state event: state=%d\n", s);
    lldb::SBProcess p = lldb::SBProcess::GetProcessFromEvent(ev);
    // The event's process and its target replace the engine's, so later calls act on the process
    // that actually reported.
    if (p.IsValid()) {
        impl->process = p;
        impl->target = p.GetTarget();
    }
    if (s == lldb::eStateStopped) {
        // A stop that LLDB already resumed (a false breakpoint condition, an
        // auto-continue) leaves the process running: it must not read as a stop.
        if (!lldb::SBProcess::GetRestartedFromEvent(ev)) {
            HandleStopped(*impl, ev, event, start);
            return true;
        }
        LogFlow("[ENGINE_FLOW][waitForEvent] stop restarted by LLDB -> RUNNING\n");
        LogStepTiming("WaitForEvent.non_stopped_total", start);
        // The event keeps its default type, and only newState says Running.
        event.newState = ProcessState::Running;
        DrainInferiorStdio(impl->process, &event.inferiorStdout, &event.inferiorStderr);
        EmitEvent(event);
        return true;
    }
    LogStepTiming("WaitForEvent.non_stopped_total", start);
    // For these states the LLDB state number is cast straight into ProcessState.
    switch (s) {
        case lldb::eStateRunning:
        case lldb::eStateStepping:
            LogFlow("[ENGINE_FLOW][waitForEvent] %s (e.g. after step/continue, wait again for stopped)\n",
                    s == lldb::eStateRunning ? "RUNNING" : "STEPPING");
            [[fallthrough]];
        case lldb::eStateCrashed:
        case lldb::eStateDetached:
        case lldb::eStateExited:
            event.newState = static_cast<ProcessState>(s);
            DrainInferiorStdio(impl->process, &event.inferiorStdout, &event.inferiorStderr);
            EmitEvent(event);
            return true;
        default:
            return true;  // other states carry nothing: a default event, no callback
    }
}

// Succeeds only when the event ends in Stopped, Detached or Exited. A stop that LLDB restarted
// comes back from WaitForEvent as true with Running, so it yields false here, just like Crashed or
// a timeout.
bool DebugEngine::WaitForStopEvent(int timeoutSeconds) {
    LogFlow("[ENGINE_FLOW][waitForStopEvent] timeout=%ds\n", timeoutSeconds);
    DebugEvent event;
    const bool got = WaitForEvent(timeoutSeconds, event);
    const bool acceptable = got && (event.newState == ProcessState::Stopped || event.newState == ProcessState::Detached ||
                                     event.newState == ProcessState::Exited);
    LogFlow("[ENGINE_FLOW][waitForStopEvent] got_event=%d acceptable=%d newState=%d\n", got ? 1 : 0, acceptable ? 1 : 0,
            static_cast<int>(event.newState));
    return acceptable;
}

}  // namespace lldb_debug
