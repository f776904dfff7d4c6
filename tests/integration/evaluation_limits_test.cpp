// Long and deeply nested expressions from a thread with a small stack, the way a
// Java thread calls in: a result or an error, never a crash.
#include "engine_fixture.h"
#include "event_waiting.h"
#include "variables/expression_limits.h"
#include "support/large_stack_thread.h"

using namespace lldb_debug;
using namespace nativescope_testing;
using namespace nativescope_testing::fixture_lines;

namespace {

// 1 MiB: the stack size each evaluation below runs on.
constexpr size_t kJavaThreadStack = 1u << 20;

// Repeats unit while unit plus last still fit, then appends last, so the result never exceeds
// bytes; Chain("1+", "1", 6) stops at "1+1+" because one more unit would need 7 bytes, and returns
// "1+1+1".
std::string Chain(const std::string& unit, const std::string& last, size_t bytes) {
    std::string text;
    while (text.size() + unit.size() + last.size() <= bytes) text += unit;
    return text + last;
}

TEST(EvaluationLimits, LongAndDeepTextsFromASmallStackGiveAResultOrAnError) {
    AttachedEngine s("run_control_target", {"hot"});
    ASSERT_TRUE(s.attached()) << s.result.reason();
    DebugEngine& e = *s.engine;
    // Stops in the hot loop so the expressions have a frame in which i is defined.
    ASSERT_TRUE(e.SetBreakpoint("run_control_target.c", kHotLoop, "", {}));
    ASSERT_TRUE(e.ContinueProcess());
    DebugEvent stop;
    ASSERT_TRUE(NextRest(e, stop));

    struct Case {
        const char* label;
        std::string text;
        bool success;
        const char* error;  // part of the error text when !success
    };
    const Case cases[] = {
        // Each of these overflows a 1 MiB stack inside LLDB's parser.
        {"sum at the length limit", Chain("1+", "1", kMaxExpressionBytes), true, ""},
        {"unary chain at the length limit", Chain("!", "1", kMaxExpressionBytes), true, ""},
        {"64 KiB sum", Chain("1+", "1", 64 * 1024), false, "expression too long: "},
        {"1024-deep parentheses", std::string(1024, '(') + "1" + std::string(1024, ')'), false,
         "expression nested too deeply (limit 256)"},
        {"plain", "i * 2", true, ""},
    };
    for (const Case& c : cases) {
        // Starts as a failure, so if the lambda never assigns it, the case cannot pass as a
        // success.
        Outcome<Variable> result = Fail("not run");
        // The lambda writes result by reference; the assertion requires the large-stack run itself
        // to report success.
        ASSERT_TRUE(RunOnLargeStack(kJavaThreadStack, [&] { result = e.Evaluate(kSelectedThread, 0, c.text); })) << c.label;
        EXPECT_EQ(result.ok(), c.success) << c.label << ": " << result.reason();
        if (!c.success) {
            // A substring match, because the length error also carries the byte counts.
            EXPECT_NE(result.reason().find(c.error), std::string::npos) << c.label << ": " << result.reason();
        }
    }
}

TEST(EvaluationLimits, ConditionsBeyondTheLimitAreRefused) {
    AttachedEngine s("run_control_target", {"hot"});
    ASSERT_TRUE(s.attached()) << s.result.reason();
    DebugEngine& e = *s.engine;
    // Chain gives 1024 '!' characters plus '1', which is 1025 bytes and one past the limit, as the
    // refusal text states.
    const std::string tooLong = Chain("!", "1", kMaxConditionBytes + 1);
    const char* const kRefusal = "condition refused: expression too long: 1025 bytes (limit 1024)";
    const Outcome<PlacedBreakpoint> refused = e.SetBreakpoint("run_control_target.c", kHotLoop, tooLong, {});
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.reason(), kRefusal);
    // A refused condition must not leave a breakpoint behind.
    EXPECT_TRUE(e.GetBreakpoints().empty()) << "nothing was created";

    const Outcome<PlacedBreakpoint> bp = e.SetBreakpoint("run_control_target.c", kHotLoop, "i >= 0", {});
    ASSERT_TRUE(bp) << bp.reason();
    EXPECT_EQ(e.SetBreakpointCondition(bp->breakpointId, tooLong).reason(), kRefusal);
    EXPECT_EQ(e.GetBreakpoints().at(0).condition, "i >= 0") << "the old condition stands";
    // A condition of exactly the limit is accepted.
    EXPECT_TRUE(e.SetBreakpointCondition(bp->breakpointId, Chain("!", "1", kMaxConditionBytes)));
}

}  // namespace
