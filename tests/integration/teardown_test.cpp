// Letting go of a process at any moment of a session: the host survives and the
// debuggee runs on untraced, with no breakpoint trap left in its code.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "engine_fixture.h"
#include "event_waiting.h"

using namespace lldb_debug;
using namespace nativescope_testing;
using namespace nativescope_testing::fixture_lines;

namespace {

// After a moment for a stray trap to fire: the process exists, is neither a
// zombie nor stopped, and no debugger traces it.
::testing::AssertionResult RunsFree(pid_t pid) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status) return ::testing::AssertionFailure() << "process " << pid << " is gone";
    std::string line, state, tracer;
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0) state = line;
        if (line.rfind("TracerPid:", 0) == 0) tracer = line;
    }
    const size_t code = state.find_first_not_of(" \t", 6);  // "State:\tR (running)"
    if (code == std::string::npos || std::string("ZtTX").find(state[code]) != std::string::npos) {
        return ::testing::AssertionFailure() << state;
    }
    if (tracer.find_first_not_of("TracerPid:\t 0") != std::string::npos) return ::testing::AssertionFailure() << tracer;
    return ::testing::AssertionSuccess();
}

// EvaluatingConditions: running through three hot breakpoints whose conditions
// are never true, so LLDB's private-state thread evaluates one and resumes by
// itself all the time and never reports a stop.
enum class Moment { JustResumed, Stopping, Stopped, Running, EvaluatingConditions };
enum class LetGo { Detach, DestroyEngine };

struct TeardownCase {
    const char* label;
    Moment moment;
    LetGo how;
    int rounds;
};

class Teardown : public ::testing::TestWithParam<TeardownCase> {};

TEST_P(Teardown, LeavesTheDebuggeeRunningFree) {
    const TeardownCase& c = GetParam();
    for (int round = 0; round < c.rounds; ++round) {
        AttachedEngine s("run_control_target", {"hot"});
        ASSERT_TRUE(s.attached()) << s.result.reason();
        DebugEngine& e = *s.engine;
        // Two hot breakpoints: one is hit within microseconds of any resume.
        const bool conditional = c.moment == Moment::EvaluatingConditions;
        const std::string never = conditional ? "hot_count < 0" : "";
        ASSERT_TRUE(e.SetBreakpoint("run_control_target.c", kHotLoop, never, {}));
        ASSERT_TRUE(e.SetBreakpoint("run_control_target.c", kLeafBody, never, {}));
        if (conditional) {
            ASSERT_TRUE(e.SetBreakpoint("run_control_target.c", kHotAfterCall, never, {}));
        }
        DebugEvent ev;
        switch (c.moment) {
            case Moment::JustResumed:
                ASSERT_TRUE(e.ContinueProcess());
                break;
            case Moment::Stopping:
                ASSERT_TRUE(e.ContinueProcess());
                static_cast<void>(e.StopProcess());  // whatever it answers, the teardown must cope
                break;
            case Moment::Stopped:
                ASSERT_TRUE(e.ContinueProcess());
                ASSERT_TRUE(NextRest(e, ev));
                break;
            case Moment::Running:
                static_cast<void>(e.RemoveBreakpoint(1));
                static_cast<void>(e.RemoveBreakpoint(2));
                ASSERT_TRUE(ContinueUntilRunning(e));
                break;
            case Moment::EvaluatingConditions:
                ASSERT_TRUE(e.ContinueProcess());
                std::this_thread::sleep_for(std::chrono::milliseconds(20 * round));
                break;
        }
        if (c.how == LetGo::Detach) {
            EXPECT_TRUE(e.Detach());
            EXPECT_FALSE(e.HasProcess());
            // Taken out of the process for the detach only: they stay the session's.
            for (const Breakpoint& bp : e.GetBreakpoints()) EXPECT_TRUE(bp.enabled) << "breakpoint " << bp.id;
        } else {
            s.engine.reset();
        }
        EXPECT_TRUE(RunsFree(s.debuggee->pid())) << c.label << " round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, Teardown,
    ::testing::Values(TeardownCase{"detach just after resume", Moment::JustResumed, LetGo::Detach, 10},
                      TeardownCase{"destroy just after resume", Moment::JustResumed, LetGo::DestroyEngine, 10},
                      TeardownCase{"detach while stopping", Moment::Stopping, LetGo::Detach, 3},
                      TeardownCase{"destroy while stopping", Moment::Stopping, LetGo::DestroyEngine, 3},
                      TeardownCase{"detach at a breakpoint", Moment::Stopped, LetGo::Detach, 2},
                      TeardownCase{"detach while running", Moment::Running, LetGo::Detach, 2},
                      TeardownCase{"detach while conditions are evaluated", Moment::EvaluatingConditions,
                                   LetGo::Detach, 5},
                      TeardownCase{"destroy while conditions are evaluated", Moment::EvaluatingConditions,
                                   LetGo::DestroyEngine, 5}),
    [](const ::testing::TestParamInfo<TeardownCase>& param) {
        std::string name = param.param.label;
        for (char& ch : name) {
            if (ch == ' ') ch = '_';
        }
        return name;
    });

TEST(Teardown, AProcessAlreadyGoneIsOnlyDropped) {
    AttachedEngine s("run_control_target", {"hot"});
    ASSERT_TRUE(s.attached()) << s.result.reason();
    DebugEngine& e = *s.engine;
    ASSERT_TRUE(e.ContinueProcess());
    kill(s.debuggee->pid(), SIGKILL);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(e.Detach());
    EXPECT_FALSE(e.HasProcess());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    EXPECT_FALSE(e.Detach()) << "nothing left to detach";
}

}  // namespace
