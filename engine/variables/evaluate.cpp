// Expression evaluation in one frame; the result is converted like a variable.
#include "state/engine_impl.h"
#include "variables/expression_limits.h"
#include "support/large_stack_thread.h"
#include "stack/thread_lookup.h"
#include "variables/sbvalue_to_variable.h"

namespace lldb_debug {
namespace {

Outcome<Variable> EvaluateInFrame(lldb::SBFrame& frame, const std::string& expression) {
    lldb::SBValue value = frame.EvaluateExpression(expression.c_str());
    if (value.IsValid() && !value.GetError().Fail()) {
        Variable result = SbValueToVariable(frame, value, "", expression);
        result.valueType = ValueType::ConstResult;
        return result;
    }
    lldb::SBError error = value.GetError();  // keeps the message text alive
    const char* message = value.IsValid() ? error.GetCString() : nullptr;
    return Fail(message != nullptr && message[0] != '\0' ? message : "evaluation failed");
}

// `thread` is what the caller's thread number found, possibly nothing.
Outcome<Variable> EvaluateOnThread(lldb::SBThread thread, int32_t frameIndex, const std::string& expression) {
    if (!thread.IsValid()) return Fail("invalid thread (no threads? try setSelectedThread)");
    lldb::SBFrame frame = thread.GetFrameAtIndex(static_cast<uint32_t>(frameIndex));
    if (!frame.IsValid()) return Fail("invalid frame");
    // LLDB's parser recurses along the text; on the caller's thread (a Java
    // thread may have 1 MiB of stack) a long or deep text would overflow it.
    if (std::string violation = ExpressionLimitViolation(expression, kMaxExpressionBytes); !violation.empty()) {
        return Fail(violation);
    }
    Outcome<Variable> result = Fail("evaluation thread could not be started");
    RunOnLargeStack(kEvaluationStackBytes, [&] { result = EvaluateInFrame(frame, expression); });
    return result;
}

}  // namespace

Outcome<Variable> DebugEngine::Evaluate(PositionOrSelected threadArgument, int32_t frameIndex,
                                        const std::string& expression) {
    lldb::SBProcess process = impl->process;
    if (!process.IsValid()) return Fail("no process");
    Outcome<Variable> result =
        EvaluateOnThread(PickThreadZeroMeansSelected(process, threadArgument), frameIndex, expression);
    ++impl->stateGeneration;  // an expression may write memory or registers without a stop
    return result;
}

Outcome<Variable> DebugEngine::Evaluate(ThreadId threadId, int32_t frameIndex, const std::string& expression) {
    // Only the thread is needed: LLDB finds an exact id without walking the list.
    lldb::SBThread thread = ThreadWithId(impl->process, threadId);
    if (!thread.IsValid()) return NoThreadWithId(impl->process, threadId);
    Outcome<Variable> result = EvaluateOnThread(thread, frameIndex, expression);
    ++impl->stateGeneration;
    return result;
}

}  // namespace lldb_debug
