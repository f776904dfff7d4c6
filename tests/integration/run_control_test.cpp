/*
 * Tests DebugEngine's run control and event pump against the run_control_target debuggee, which
 * each test starts in its own AttachedEngine with a mode argument such as "hot" or "stacks 12".
 * Each test places breakpoints at the fixture_lines constants in run_control_target.c, resumes,
 * and takes the event the process comes to rest in through NextRest. The tests cover breakpoint
 * stops with capped frame lists, pausing a running process, each kind of step from a stop and from
 * a running process, one-shot run-to-address, a signal followed by exit, and the "no process" and
 * "no target" failures of every run-control call.
 */
#include <signal.h>

#include <chrono>

#include "engine_fixture.h"
#include "event_waiting.h"

using namespace lldb_debug;
using namespace nativescope_testing;
using namespace nativescope_testing::fixture_lines;

namespace {

// Both the file name that breakpoints are placed by and the filename expected in a stop's top
// frame, so it must match the debuggee's source file name.
const char* const kFixtureSource = "run_control_target.c";

// Continues to a breakpoint at `line` (which is then removed) and returns the stop.
DebugEvent RunToLine(DebugEngine& e, int line) {
    // EXPECT rather than ASSERT so that a helper returning a value still returns a default event
    // on failure, and callers then catch it by checking the event's type.
    const Outcome<PlacedBreakpoint> bp = e.SetBreakpoint(kFixtureSource, line, "", {});
    DebugEvent stop;
    EXPECT_TRUE(bp) << bp.reason();
    EXPECT_TRUE(e.ContinueProcess());
    EXPECT_TRUE(NextRest(e, stop));
    // Removed only when it was placed, so that a later continue through this line does not stop
    // here again.
    if (bp) {
        EXPECT_TRUE(e.RemoveBreakpoint(bp->breakpointId));
    }
    return stop;
}

TEST(EventPump, BreakpointStopsCarryThreadLocationAndCappedFrames) {
    // "12" sets how deep the deep thread's calls go, which the 8-frame cap in the event is
    // measured against.
    AttachedEngine s("run_control_target", {"stacks", "12"});
    ASSERT_TRUE(s.attached()) << s.result.reason();
    DebugEngine& e = *s.engine;
    struct Case {
        int line;
        const char* function;
        size_t frames;
        int total;
        bool truncated;
    };
    // The shallow thread stops in its start routine: 3 frames in all. The deep one
    // is 12 calls down: the event keeps the top 8 and only says there are more.
    for (const Case& c : {Case{kShallowLoop, "shallow_main", 3, 3, false}, Case{kDeepBottom, "deep_bottom", 8, 0, true}}) {
        SCOPED_TRACE(c.function);
        const Outcome<PlacedBreakpoint> bp = e.SetBreakpoint(kFixtureSource, c.line, "", {});
        ASSERT_TRUE(bp.ok());
        // The new breakpoint is the last one listed, and its first location's id is read before
        // continuing so that it can be matched against the stop info.
        const int64_t locationId = e.GetBreakpoints().back().locations.at(0).locationId;
        ASSERT_TRUE(e.ContinueProcess());
        DebugEvent stop;
        ASSERT_TRUE(NextRest(e, stop));
        EXPECT_EQ(stop.type, EventType::BreakpointHit);
        EXPECT_EQ(stop.newState, ProcessState::Stopped);
        EXPECT_EQ(stop.breakpointId, bp->breakpointId);
        EXPECT_EQ(stop.stopInfo.breakpointId, bp->breakpointId);
        // The stop info reports the id of the hit location in its watchpointId field.
        EXPECT_EQ(stop.stopInfo.watchpointId, locationId);
        EXPECT_EQ(stop.stopInfo.reason, StopReason::Breakpoint);
        EXPECT_NE(stop.threadId, 0);
        ASSERT_EQ(stop.frames.size(), c.frames);
        // Shallow case: 3 frames and a total of 3. Deep case: 8 frames kept, total 0, and
        // truncated set, so the full depth is not given.
        EXPECT_EQ(stop.totalFrameCount, c.total);
        EXPECT_EQ(stop.framesTruncated, c.truncated);
        EXPECT_EQ(stop.frames[0].functionName, c.function);
        EXPECT_EQ(stop.frames[0].line, c.line);
        EXPECT_EQ(stop.frames[0].filename, kFixtureSource);
        EXPECT_TRUE(stop.frames[0].hasDebugInfo);
        EXPECT_EQ(stop.frames[0].module, "run_control_target");
        // Frame indices run 0, 1, 2 and so on, in the order of the list.
        for (size_t i = 0; i < stop.frames.size(); ++i) EXPECT_EQ(stop.frames[i].index, static_cast<int32_t>(i));
        // Removed before the next case so that its continue is not stopped at this line again.
        EXPECT_TRUE(e.RemoveBreakpoint(bp->breakpointId));
    }
}

TEST(RunControl, ContinueThenPauseComesToRest) {
    AttachedEngine s("run_control_target", {"hot"});
    ASSERT_TRUE(s.attached()) << s.result.reason();
    DebugEngine& e = *s.engine;
    ASSERT_TRUE(ContinueUntilRunning(e));
    DebugEvent ev;
    // A second continue fails while the process is already running.
    EXPECT_FALSE(e.ContinueProcess()) << "already running";
    ASSERT_TRUE(e.StopProcess());
    ASSERT_TRUE(NextRest(e, ev));
    EXPECT_EQ(ev.newState, ProcessState::Stopped);
    EXPECT_NE(ev.threadId, 0);
    EXPECT_FALSE(ev.frames.empty());
    EXPECT_EQ(e.GetProcessInfo().state, ProcessState::Stopped);
}

TEST(RunControl, EveryStepEndsInAStepStopOnItsThread) {
    AttachedEngine s("run_control_target", {"hot"});
    ASSERT_TRUE(s.attached()) << s.result.reason();
    DebugEngine& e = *s.engine;
    // Stops at the call site in hot_spot, so that the first step into lands in leaf.
    const DebugEvent atCall = RunToLine(e, kHotCall);
    ASSERT_EQ(atCall.type, EventType::BreakpointHit);
    // Kept to check that every step's stop is on this thread, including the steps that pass a
    // default ThreadId() instead of it.
    const ThreadId tid(atCall.threadId);
    struct Case {
        const char* name;
        std::function<Outcome<void>()> step;
        const char* function;  // where the step ends
        int line;              // 0: any line
    };
    // The cases run in order and each step starts where the previous one ended: into leaf, out to
    // just after the call, over one line, then one instruction each way.
    const std::vector<Case> cases{
        {"into", [&] { return e.StepInto(tid); }, "leaf", kLeafBody},
        {"out", [&] { return e.StepOut(); }, "hot_spot", kHotAfterCall},  // the return lands on the next line
        {"over", [&] { return e.StepOver(ThreadId()); }, "hot_spot", kHotAfterCall + 1},
        {"instruction into", [&] { return e.StepInstructionInto(tid); }, "hot_spot", 0},
        {"instruction over", [&] { return e.StepInstructionOver(ThreadId()); }, "hot_spot", 0},
    };
    uint64_t pc = atCall.frames.at(0).pc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome<void> stepped = c.step();
        ASSERT_TRUE(stepped) << stepped.reason();
        DebugEvent stop;
        ASSERT_TRUE(NextRest(e, stop));
        EXPECT_EQ(stop.type, EventType::StateChanged);
        EXPECT_EQ(stop.stopInfo.reason, StopReason::Step);
        EXPECT_EQ(ThreadId(stop.threadId), tid);
        ASSERT_FALSE(stop.frames.empty());
        EXPECT_EQ(stop.frames[0].functionName, c.function);
        if (c.line != 0) {
            EXPECT_EQ(stop.frames[0].line, c.line);
        }
        EXPECT_NE(stop.frames[0].pc, pc) << "the step moved";
        pc = stop.frames[0].pc;
    }
}

TEST(RunControl, AStepAskedForWhileRunningStopsTheProcessFirst) {
    AttachedEngine s("run_control_target", {"hot"});
    ASSERT_TRUE(s.attached()) << s.result.reason();
    DebugEngine& e = *s.engine;
    ASSERT_TRUE(ContinueUntilRunning(e));
    DebugEvent ev;
    ASSERT_TRUE(e.StepOver(ThreadId()));
    // The stop forced before the step is the step's business: the next stop the
    // caller sees is the step's own, with its thread.
    ASSERT_TRUE(NextRest(e, ev));
    EXPECT_EQ(ev.newState, ProcessState::Stopped);
    EXPECT_EQ(ev.stopInfo.reason, StopReason::Step);
    EXPECT_NE(ev.threadId, 0);
    EXPECT_FALSE(ev.frames.empty());
}

TEST(RunControl, RunToAddressStopsThereAndLeavesNoBreakpoint) {
    AttachedEngine s("run_control_target", {"hot"});
    ASSERT_TRUE(s.attached()) << s.result.reason();
    DebugEngine& e = *s.engine;
    // A probe breakpoint on leaf finds its address. A failure gives 0, which the ASSERT_GT below
    // rejects.
    const int probe = e.AddBreakpointByName("leaf").ValueOr(0);
    ASSERT_GT(probe, 0);
    // at(0) is the probe, since it is the only breakpoint at this point.
    const uint64_t leaf = e.GetBreakpoints().at(0).locations.at(0).address;
    ASSERT_TRUE(e.RemoveBreakpoint(probe));
    ASSERT_NE(leaf, 0u);

    // Address 0 is refused, and the refusal leaves no breakpoint behind.
    EXPECT_FALSE(e.RunToAddress(0, ThreadId()));
    EXPECT_TRUE(e.GetBreakpoints().empty());
    ASSERT_TRUE(e.RunToAddress(leaf, ThreadId()));
    DebugEvent stop;
    ASSERT_TRUE(NextRest(e, stop));
    EXPECT_EQ(stop.type, EventType::BreakpointHit);
    ASSERT_FALSE(stop.frames.empty());
    // The stop is exactly at leaf's first location address, not merely somewhere inside leaf.
    EXPECT_EQ(stop.frames[0].pc, leaf);
    EXPECT_EQ(stop.frames[0].functionName, "leaf");
    EXPECT_TRUE(e.GetBreakpoints().empty()) << "the one-shot breakpoint is gone once hit";

    // Running already: refused without leaving a breakpoint, and the process stays stoppable.
    ASSERT_TRUE(ContinueUntilRunning(e));
    EXPECT_FALSE(e.RunToAddress(leaf, ThreadId()));
    EXPECT_TRUE(e.GetBreakpoints().empty());
    ASSERT_TRUE(e.StopProcess());
    ASSERT_TRUE(NextRest(e, stop));
}

TEST(EventPump, TerminationEndsInAnExitedEvent) {
    AttachedEngine s("run_control_target", {"hot"});
    ASSERT_TRUE(s.attached()) << s.result.reason();
    DebugEngine& e = *s.engine;
    std::vector<DebugEvent> delivered;
    // Records every event the engine delivers, so that the exit can also be checked as seen by the
    // callback.
    e.SetEventCallback([&](const DebugEvent& ev) { delivered.push_back(ev); });
    ASSERT_TRUE(e.ContinueProcess());
    // SIGTERM to the running debuggee makes it come to rest in a signal stop before the signal is
    // delivered.
    ASSERT_EQ(kill(s.debuggee->pid(), SIGTERM), 0);
    DebugEvent ev;
    ASSERT_TRUE(NextRest(e, ev));
    EXPECT_EQ(ev.stopInfo.reason, StopReason::Signal);
    EXPECT_EQ(ev.stopInfo.breakpointId, SIGTERM) << "the first datum of a signal stop is its number";
    // A zero timeout returns at once, and false means no further stop is queued behind the signal
    // stop.
    EXPECT_FALSE(e.WaitForStopEvent(0)) << "nothing more is pending";
    // Continuing from the signal stop lets SIGTERM take effect, and the next rest is the exit.
    ASSERT_TRUE(e.ContinueProcess());
    ASSERT_TRUE(NextRest(e, ev));
    EXPECT_EQ(ev.newState, ProcessState::Exited);
    EXPECT_TRUE(ev.frames.empty());
    ASSERT_FALSE(delivered.empty());
    EXPECT_EQ(delivered.back().newState, ProcessState::Exited) << "the callback saw the exit too";
}

TEST(RunControl, EverythingFailsWithoutAProcess) {
    DebugEngine e;
    // A target but no process, so every operation below reaches the "no process" failure rather
    // than "no target".
    ASSERT_TRUE(e.CreateTarget());
    const std::vector<std::pair<const char*, std::function<Outcome<void>()>>> operations{
        {"continue", [&] { return e.ContinueProcess(); }},
        {"stop", [&] { return e.StopProcess(); }},
        {"over", [&] { return e.StepOver(); }},
        {"into", [&] { return e.StepInto(); }},
        {"out", [&] { return e.StepOut(ThreadId(7)); }},
        {"stepi", [&] { return e.StepInstructionInto(ThreadId()); }},
        {"nexti", [&] { return e.StepInstructionOver(ThreadId(7)); }},
        {"run to", [&] { return e.RunToAddress(0x1000, ThreadId()); }},
        {"select", [&] { return e.SetSelectedThreadAndFrame(ThreadId(1), 0); }},
        {"select index", [&] { return e.SetSelectedThreadByIndexId(IndexId(1)); }},
        {"select position", [&] { return e.SetSelectedThread(ThreadPosition(0)); }},
    };
    for (const auto& [name, operation] : operations) EXPECT_EQ(operation().reason(), "no process") << name;
    // A fresh engine with no target at all fails with "no target" instead.
    EXPECT_EQ(DebugEngine().StepOver().reason(), "no target");
    DebugEvent ev;
    EXPECT_FALSE(e.WaitForEvent(0, ev));
    EXPECT_FALSE(e.WaitForStopEvent(0));
    EXPECT_TRUE(e.GetThreads().empty());
    // The ThreadPosition overload gives a plain empty list. The ThreadId overload at 382 gives an
    // Outcome that carries a reason and a kind.
    EXPECT_TRUE(e.GetFrames(ThreadPosition(0)).empty());
    EXPECT_EQ(e.GetThreadCount(), 0u);
    const Outcome<std::vector<Frame>> frames = e.GetFrames(ThreadId(1));
    EXPECT_EQ(frames.reason(), "no process");
    EXPECT_EQ(frames.kind(), FailureKind::NoSuchThread) << "Java reads this as null";
    EXPECT_TRUE(e.GetSelectedThreadId().IsNone());
    EXPECT_TRUE(e.GetBreakpoints().empty());
}

}  // namespace

namespace {

// Each step asked for while the process runs towards hot breakpoints: it comes
// back within the stop-first bound and its answer is true only when it stepped.
TEST(RunControl, StepsOnARunningProcessAnswerWithinTheirBound) {
    AttachedEngine s("run_control_target", {"hot"});
    ASSERT_TRUE(s.attached()) << s.result.reason();
    DebugEngine& e = *s.engine;
    // A breakpoint in the hot loop is hit over and over, so that each continue below is soon
    // followed by a stop.
    ASSERT_TRUE(e.SetBreakpoint(kFixtureSource, kHotLoop, "", {}));
    // Member pointers to the five step calls that take a ThreadId, so that every step is driven
    // the same way.
    const std::pair<const char*, Outcome<void> (DebugEngine::*)(ThreadId)> steps[] = {
        {"stepOver", &DebugEngine::StepOver},
        {"stepInto", &DebugEngine::StepInto},
        {"stepOut", &DebugEngine::StepOut},
        {"stepInstructionInto", &DebugEngine::StepInstructionInto},
        {"stepInstructionOver", &DebugEngine::StepInstructionOver},
    };
    for (const auto& [name, step] : steps) {
        ASSERT_TRUE(e.ContinueProcess()) << name;  // the breakpoint is hit within microseconds
        const auto start = std::chrono::steady_clock::now();
        // Asked for while the process may still be running towards the breakpoint. The step either
        // waits for that stop or forces one, as AStepAskedForWhileRunningStopsTheProcessFirst
        // shows.
        const bool stepped = (e.*step)(ThreadId()).ok();
        // The step, including any stop it has to wait for or force, must return within 5.5 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5500)) << name;
        EXPECT_TRUE(stepped) << name;
        DebugEvent ev;
        // The step's own stop is taken here, so that the next iteration continues from rest.
        ASSERT_TRUE(NextRest(e, ev)) << name;
        EXPECT_EQ(ev.newState, ProcessState::Stopped) << name;
    }
}

}  // namespace
