/*
 * Tests the logging support: channels switched by environment variables that are read on each
 * call, formatted writes to stderr, always-on engine flow lines, step timing lines, and
 * stopwatches. Stderr is captured through gtest so exact output can be compared. ScopedEnv sets a
 * variable for one block and unsets it on exit, so each case starts from the unset state.
 */
#include "support/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace lldb_debug;

namespace {

// Sets one variable for the life of the object, restoring "unset" afterwards.
class ScopedEnv {
public:
    // A null value unsets the variable instead of setting it.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Unsets rather than restoring any earlier value. name_ must outlive the object; the callers
    // pass literals.
    ~ScopedEnv() { unsetenv(name_); }

private:
    const char* name_;
};

// Each channel turns on with "1" and reads off when unset, empty or "0". Every check follows the
// current environment, not a value read once.
TEST(LogChannels, EachFollowsItsOwnSwitchAtEveryCall) {
    struct Case {
        LogChannel channel;
        const char* variable;
    };
    const Case table[] = {
        {LogChannel::StepTiming, "LLDB_DEBUG_STEP_TIMING"},
        {LogChannel::ThreadSource, "LLDB_DEBUG_THREAD_SOURCE"},
        {LogChannel::StopSnapshot, "LLDB_DEBUG_STOP_SNAPSHOT"},
        {LogChannel::ChildFetchTiming, "LLDB_DEBUG_CHILD_FETCH_TIMING"},
        {LogChannel::VariableFlow, "LLDB_DEBUG_VARIABLE_FLOW"},
        {LogChannel::SbvalueToVarTiming, "LLDB_DEBUG_SBVALUE_TO_VAR_TIMING"},
        {LogChannel::KotlinTypeResolve, "LLDB_DEBUG_KOTLIN_TYPE_RESOLVE"},
    };
    for (const Case& c : table) {
        {
            ScopedEnv on(c.variable, "1");
            EXPECT_TRUE(LogChannelOn(c.channel)) << c.variable;
            // Only its own switch: turning it on leaves the step-timing lines alone.
            if (c.channel != LogChannel::StepTiming) {
                EXPECT_FALSE(LogChannelOn(LogChannel::StepTiming)) << c.variable;
            }
        }
        // The three values that must all read as off.
        for (const char* off : {static_cast<const char*>(nullptr), "", "0"}) {
            ScopedEnv unset(c.variable, off);
            EXPECT_FALSE(LogChannelOn(c.channel)) << c.variable << "=" << (off ? off : "(unset)");
        }
    }
}

// EngineFlow ignores its variable, even "0". VariableChildrenDiag turns on for "y" in its own
// variable or for VariableFlow's switch, without turning VariableFlow on.
TEST(LogChannels, EngineFlowIsAlwaysOnAndChildrenDiagnosticsFollowEitherSwitch) {
    {
        ScopedEnv off("LLDB_DEBUG_ENGINE_FLOW", "0");
        EXPECT_TRUE(LogChannelOn(LogChannel::EngineFlow));
    }
    {
        ScopedEnv skylark("SKYLARK_DIAG_VAR_CHILDREN", "y");
        EXPECT_TRUE(LogChannelOn(LogChannel::VariableChildrenDiag));
        EXPECT_FALSE(LogChannelOn(LogChannel::VariableFlow));
    }
    {
        ScopedEnv flow("LLDB_DEBUG_VARIABLE_FLOW", "1");
        EXPECT_TRUE(LogChannelOn(LogChannel::VariableChildrenDiag));
    }
    EXPECT_FALSE(LogChannelOn(LogChannel::VariableChildrenDiag));
}

// Runs the writer with stderr captured and returns what it wrote.
std::string Captured(void (*write)()) {
    testing::internal::CaptureStderr();
    write();
    return testing::internal::GetCapturedStderr();
}

TEST(LogWriting, FormatsSizesWideIntegersAndLongLines) {
    EXPECT_EQ(Captured([] {
                  // %.3f rounds 1.23456 to 1.235, and the largest unsigned 64-bit value prints in
                  // full.
                  LogWrite("[X] n=%zu tid=%llu pc=0x%llx ms=%.3f %s\n", size_t{42}, 18446744073709551615ull,
                           0xdeadbeefull, 1.23456, "ok");
              }),
              "[X] n=42 tid=18446744073709551615 pc=0xdeadbeef ms=1.235 ok\n");
    // Longer than any fixed buffer: written whole, once.
    static const std::string kLong(3000, 'v');
    // A 3000-character argument must come out whole in a single write.
    EXPECT_EQ(Captured([] { LogWrite("[X] %s|\n", kLong.c_str()); }), "[X] " + kLong + "|\n");
}

TEST(LogWriting, SwitchedLinesAppearOnlyWhenOn) {
    {
        ScopedEnv off("LLDB_DEBUG_VARIABLE_FLOW", nullptr);
        EXPECT_EQ(Captured([] { LogIf(LogChannel::VariableFlow, "[VAR_FLOW] x\n"); }), "");
        // LogFlow writes even while VariableFlow is off.
        EXPECT_EQ(Captured([] { LogFlow("[ENGINE_FLOW][op] always\n"); }), "[ENGINE_FLOW][op] always\n");
    }
    ScopedEnv on("LLDB_DEBUG_VARIABLE_FLOW", "1");
    EXPECT_EQ(Captured([] { LogIf(LogChannel::VariableFlow, "[VAR_FLOW] n=%zu\n", size_t{3}); }), "[VAR_FLOW] n=3\n");
}

TEST(LogWriting, StepTimingLine) {
    {
        ScopedEnv off("LLDB_DEBUG_STEP_TIMING", nullptr);
        EXPECT_EQ(Captured([] { LogStepTimingMs("StepOver", 1.5); }), "");
    }
    ScopedEnv on("LLDB_DEBUG_STEP_TIMING", "1");
    // The line format is [TIMING][step] name ms= with three decimals.
    EXPECT_EQ(Captured([] { LogStepTimingMs("StepOver", 1.5); }), "[TIMING][step] StepOver ms=1.500\n");
    const std::string line = Captured([] { LogStepTiming("WaitForEvent.listener", Stopwatch()); });
    EXPECT_EQ(line.rfind("[TIMING][step] WaitForEvent.listener ms=", 0), 0u) << line;
}

TEST(Stopwatches, OffReadsNothingAndOnSplitsTheTotalIntoLaps) {
    // A stopwatch built off reports 0 for laps and elapsed time.
    Stopwatch off(false);
    EXPECT_FALSE(off.on());
    EXPECT_EQ(off.LapMs(), 0.0);
    EXPECT_EQ(off.ElapsedMs(), 0.0);

    Stopwatch on;
    double laps = 0;
    for (int i = 0; i < 3; ++i) {
        const double lap = on.LapMs();
        EXPECT_GE(lap, 0.0);
        laps += lap;
    }
    // Laps measure from the previous lap, so their sum cannot exceed the total elapsed time.
    EXPECT_LE(laps, on.ElapsedMs());
}

TEST(Stopwatches, AScopedTimingLineIsWrittenOnceOnEveryWayOutAndNeverWhileOff) {
    int written = 0;
    double total = -1;
    // The line's function runs once when its scope exits, on either return path, and never when
    // built off.
    const auto convert = [&](bool on, bool early) {
        ScopedTimingLine line(on, [&](const Stopwatch& watch) {
            ++written;
            total = watch.ElapsedMs();
        });
        line.watch().LapMs();
        if (early) return 1;
        return 2;
    };
    EXPECT_EQ(convert(false, true), 1);
    EXPECT_EQ(convert(false, false), 2);
    EXPECT_EQ(written, 0) << "off: no line and no clock";
    EXPECT_EQ(convert(true, true), 1);
    EXPECT_EQ(written, 1) << "the early return writes its line";
    EXPECT_GE(total, 0.0);
    EXPECT_EQ(convert(true, false), 2);
    EXPECT_EQ(written, 2);
}

}  // namespace
