// Expression evaluation in one frame; the result is converted like a variable.
#include "state/engine_impl.h"
#include "variables/expression_limits.h"
#include "support/large_stack_thread.h"
#include "stack/thread_lookup.h"
#include "variables/sbvalue_to_variable.h"

namespace lldb_debug {
namespace {

void EvaluateInFrame(lldb::SBFrame& frame, const std::string& expression, EvalResult& result) {
    lldb::SBValue value = frame.EvaluateExpression(expression.c_str());
    if (value.IsValid() && !value.GetError().Fail()) {
        result.success = true;
        result.result = SbValueToVariable(frame, value, "", expression);
        result.result.valueType = ValueType::ConstResult;
        return;
    }
    lldb::SBError error = value.GetError();  // keeps the message text alive
    const char* message = value.IsValid() ? error.GetCString() : nullptr;
    result.error = message != nullptr && message[0] != '\0' ? message : "evaluation failed";
}

EvalResult NoProcess() {
    EvalResult result;
    result.error = "no process";
    return result;
}

// `thread` is what the caller's thread number found, possibly nothing.
EvalResult EvaluateOnThread(lldb::SBThread thread, int32_t frameIndex, const std::string& expression) {
    EvalResult result;
    if (!thread.IsValid()) {
        result.error = "invalid thread (no threads? try setSelectedThread)";
        return result;
    }
    lldb::SBFrame frame = thread.GetFrameAtIndex(static_cast<uint32_t>(frameIndex));
    if (!frame.IsValid()) {
        result.error = "invalid frame";
        return result;
    }
    // LLDB's parser recurses along the text; on the caller's thread (a Java
    // thread may have 1 MiB of stack) a long or deep text would overflow it.
    if (std::string violation = ExpressionLimitViolation(expression, kMaxExpressionBytes); !violation.empty()) {
        result.error = violation;
        return result;
    }
    const bool ran = RunOnLargeStack(kEvaluationStackBytes, [&] { EvaluateInFrame(frame, expression, result); });
    if (!ran) result.error = "evaluation thread could not be started";
    return result;
}

}  // namespace

EvalResult DebugEngine::Evaluate(PositionOrSelected threadArgument, int32_t frameIndex, const std::string& expression) {
    lldb::SBProcess process = impl->process;
    if (!process.IsValid()) return NoProcess();
    EvalResult result = EvaluateOnThread(PickThreadZeroMeansSelected(process, threadArgument), frameIndex, expression);
    ++impl->stateGeneration;  // an expression may write memory or registers without a stop
    return result;
}

EvalResult DebugEngine::Evaluate(ThreadPosition position, int32_t frameIndex, const std::string& expression) {
    lldb::SBProcess process = impl->process;
    if (!process.IsValid()) return NoProcess();
    EvalResult result = EvaluateOnThread(ThreadAtPosition(process, position), frameIndex, expression);
    ++impl->stateGeneration;
    return result;
}

std::optional<EvalResult> DebugEngine::Evaluate(ThreadId threadId, int32_t frameIndex, const std::string& expression) {
    lldb::SBThread thread = ThreadWithId(impl->process, threadId);
    if (!thread.IsValid()) return std::nullopt;
    EvalResult result = EvaluateOnThread(thread, frameIndex, expression);
    ++impl->stateGeneration;
    return result;
}

}  // namespace lldb_debug
