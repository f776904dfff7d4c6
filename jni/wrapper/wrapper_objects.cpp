/*
 * Converts debug engine records (frames, threads, stop events, breakpoints, variables, evaluation
 * results and disassembly rows) into objects of the wrapper Java classes, setting each field by
 * name through JavaObject. Array builders hand each element to MakeObjectArray through a lambda.
 * Nested objects are built first, stored into their parent, and then have their local references
 * deleted. A pending JNI exception usually turns the whole result into null. SharedJavaStrings
 * lives for one array, so repeated texts are shared only within that call, and variable arrays
 * register a value handle per element in ValueHandles.
 */
#include "wrapper/wrapper_objects.h"

#include "core/value_handle_registry.h"
#include "core/wire_codes.h"
#include "edge/java_objects.h"
#include "edge/shared_java_strings.h"
#include "support/env_switches.h"
#include "support/hex_text.h"
#include "support/log.h"
#include "wrapper/wrapper_classes.h"

using namespace lldb_debug;

namespace nativescope {
namespace {

// Builders may yield null on failure, so every release goes through this null check.
void DeleteLocal(JNIEnv* env, jobject ref) {
    if (ref != nullptr) env->DeleteLocalRef(ref);
}

// Texts that repeat within one result (function names and file paths of a deep
// stack) are made once when `strings` is given.
jobject NewFrameInfo(JNIEnv* env, const Frame& frame, int32_t threadId, SharedJavaStrings* strings) {
    // Prefers frame.file and falls back to frame.filename only when file is empty; for example,
    // file "" and filename "main.cpp" gives "main.cpp".
    const std::string& path = frame.file.empty() ? frame.filename : frame.file;
    JavaObject object(env, wrapper::StackFrameInfoClass);
    object.Int("frameId", frame.index);
    // With shared strings, frames with the same function or path receive the same Java string
    // through Obj; without them, Str makes a fresh string for each frame.
    if (strings != nullptr) {
        object.Obj("functionName", strings->Get(frame.functionName));
        object.Obj("filePath", strings->Get(path));
    } else {
        object.Str("functionName", frame.functionName).Str("filePath", path);
    }
    object.Int("line", frame.line).Int("column", frame.column).Long("frameHandle",
                                                                     EncodeFrameHandle(threadId, frame.index));
    return object.get();
}

// topFrame is a separate object built from the first frame without shared strings, not the first
// element of the preview array. Both are skipped when haveFrameClass is false, which leaves those
// fields null.
jobject CreateSpecThreadInfo(JNIEnv* env, bool haveFrameClass, const Thread& thread, int32_t selectedThreadId) {
    jobject topFrame = (thread.frames.empty() || !haveFrameClass)
                           ? nullptr
                           : NewFrameInfo(env, thread.frames.front(), thread.id, nullptr);
    if (ExceptionPending(env)) return nullptr;
    jobjectArray preview = haveFrameClass ? CreateSpecStackFrameArray(env, thread.frames, thread.id) : nullptr;
    // Releases topFrame here so that a failed preview array leaks no local reference.
    if (ExceptionPending(env)) {
        DeleteLocal(env, topFrame);
        return nullptr;
    }
    // threadId carries indexId, while threadHandle and systemThreadId both carry thread.id.
    // currentThread compares thread.id, not indexId, with selectedThreadId, and suspended is
    // always true.
    jobject object = JavaObject(env, wrapper::ThreadInfoClass)
                         .Int("threadId", static_cast<jint>(thread.indexId))
                         .Long("threadHandle", static_cast<jlong>(thread.id))
                         .Str("name", thread.name)
                         .Str("queue", thread.queueName)
                         .Long("systemThreadId", static_cast<jlong>(thread.id))
                         .Str("stopReason", StopReasonText(thread.stopReason))
                         .Bool("suspended", true)
                         .Bool("currentThread", thread.id == selectedThreadId)
                         .Obj("topFrame", topFrame)
                         .Obj("previewFrames", preview)
                         .Int("totalFrameCount", thread.totalFrameCount)
                         .Bool("framesTruncated", thread.framesTruncated)
                         .get();
    // Once stored in the Java object, the nested objects are held by its fields, so the local
    // references can go.
    DeleteLocal(env, preview);
    DeleteLocal(env, topFrame);
    return object;
}

// Only the type goes through the shared strings, because types repeat across elements; name, value
// and address are made per element.
jobject NewVariableInfo(JNIEnv* env, const Variable& variable, jlong valueHandle, SharedJavaStrings& strings) {
    return JavaObject(env, wrapper::VariableInfoClass)
        .Str("name", variable.name)
        .Str("value", variable.value)
        .Obj("type", strings.Get(variable.type))
        .Bool("hasChildren", variable.hasChildren)
        .Int("childCount", static_cast<jint>(variable.numChildren))
        .Long("valueHandle", valueHandle)
        .Str("address", VariableAddressText(variable.address))
        .get();
}

}  // namespace

// A fresh SharedJavaStrings per call, so texts are shared only among this array's frames.
jobjectArray CreateSpecStackFrameArray(JNIEnv* env, const std::vector<Frame>& frames, int32_t threadId) {
    SharedJavaStrings strings(env);
    return MakeObjectArray(env, wrapper::StackFrameInfoClass, frames, [&](JNIEnv* e, const Frame& frame) {
        return NewFrameInfo(e, frame, threadId, &strings);
    });
}

jobjectArray CreateSpecThreadInfoArray(JNIEnv* env, const std::vector<Thread>& threads, int32_t selectedThreadId) {
    // The class is acquired only to test its presence and is released at once. The answer decides,
    // for every thread, whether frame objects are built.
    jclass frameClass = AcquireClass(env, wrapper::StackFrameInfoClass);  // missing: the frame fields stay null
    const bool haveFrameClass = frameClass != nullptr;
    ReleaseClass(env, wrapper::StackFrameInfoClass, frameClass);
    // A lookup that left an exception pending makes the whole array null.
    if (ExceptionPending(env)) return nullptr;
    return MakeObjectArray(env, wrapper::ThreadInfoClass, threads, [&](JNIEnv* e, const Thread& thread) {
        return CreateSpecThreadInfo(e, haveFrameClass, thread, selectedThreadId);
    });
}

jobject CreateSpecDebugEvent(JNIEnv* env, const DebugEvent& event) {
    // Timing is measured only when the StepTiming channel is on, and it is logged on every path
    // that reaches the end.
    const Stopwatch watch(LogChannelOn(LogChannel::StepTiming));
    JavaObject object(env, wrapper::SpecDebugEventClass);
    // Returns early only when allocation failed with an exception. A null object without an
    // exception falls through, skips the frames and returns null at the end.
    if (object.get() == nullptr && ExceptionPending(env)) return nullptr;
    object.Int("eventType", EventCodeOf(event))
        .Int("threadId", event.threadId)
        .Str("stopReason", StopReasonText(event.stopInfo.reason))
        .Int("breakpointId", event.breakpointId)
        .Str("signalName", event.stopInfo.description)
        .Str("inferiorStdout", event.inferiorStdout)
        .Str("inferiorStderr", event.inferiorStderr)
        .Int("totalFrameCount", event.totalFrameCount)
        .Bool("stackFramesTruncated", event.framesTruncated);
    if (object.get() != nullptr) {
        jobjectArray frames = CreateSpecStackFrameArray(env, event.frames, event.threadId);
        // stackFrames stays null when the array could not be made or raised an exception.
        if (frames != nullptr && !ExceptionPending(env)) object.Obj("stackFrames", frames);
        DeleteLocal(env, frames);
    }
    // Any exception pending at this point discards the object, even one that was fully built.
    jobject result = ExceptionPending(env) ? nullptr : object.get();
    LogStepTiming("CreateJniSpecDebugEventObject", watch);
    return result;
}

jobject CreateBreakpointInfo(JNIEnv* env, const Outcome<PlacedBreakpoint>& placed) {
    // On failure the id and location count come from a default-constructed PlacedBreakpoint.
    const PlacedBreakpoint where = placed.ValueOr({});
    return JavaObject(env, wrapper::BreakpointInfoClass)
        .Int("breakpointId", where.breakpointId)
        .Bool("valid", placed.ok())
        .Int("locationCount", where.locationCount)
        .Str("errorMessage", placed.reason())
        .get();
}

std::string VariableAddressText(uint64_t address) {
    // For example, 4096 gives "0x1000", while 0 gives "" rather than "0x0".
    return address == 0 ? "" : "0x" + LowerHex(address);
}

jobjectArray NewJniVariableInfoArray(JNIEnv* env, const std::vector<Variable>& variables, jlong engine) {
    // Types repeat across the elements of an array: one Java string per distinct type.
    SharedJavaStrings strings(env);
    return MakeObjectArray(env, wrapper::VariableInfoClass, variables, [&](JNIEnv* e, const Variable& variable) {
        // The handle is registered before the element is built, so it exists even if building that
        // element fails.
        const jlong handle = ValueHandles().Register(engine, variable.variableId);
        return NewVariableInfo(e, variable, handle, strings);
    });
}

jobject CreateFrameVariablesPage(JNIEnv* env, const DebugEngine::FrameVariablesPageResult& page, jlong engine) {
    // Steps in order: page class, constructor at index 0, presence of VariableInfo (released at
    // once), array, then the constructor call. Each missing step yields null. The early return
    // here needs no release because nothing was acquired.
    jclass pageClass = AcquireClass(env, wrapper::FrameVariablesPageClass);
    if (pageClass == nullptr) return nullptr;
    jmethodID ctor = JavaMethod(env, wrapper::FrameVariablesPageClass, pageClass, 0);
    jclass variableClass = ctor != nullptr ? AcquireClass(env, wrapper::VariableInfoClass) : nullptr;
    ReleaseClass(env, wrapper::VariableInfoClass, variableClass);
    jobjectArray array = variableClass != nullptr ? NewJniVariableInfoArray(env, page.variables, engine) : nullptr;
    // The constructor's int is page.totalFiltered, not the length of the array.
    jobject result = array != nullptr && !ExceptionPending(env)
                         ? env->NewObject(pageClass, ctor, static_cast<jint>(page.totalFiltered), array)
                         : nullptr;
    // The page class is released on every path after it was acquired.
    ReleaseClass(env, wrapper::FrameVariablesPageClass, pageClass);
    return result;
}

// On failure, value and type are empty strings.
jobject CreateEvaluationResult(JNIEnv* env, const Outcome<Variable>& result) {
    return JavaObject(env, wrapper::EvaluationResultClass)
        .Bool("success", result.ok())
        .Str("value", result ? result->value : std::string())
        .Str("type", result ? result->type : std::string())
        .Str("errorMessage", result.reason())
        .get();
}

jobjectArray CreateInstructionInfoArray(JNIEnv* env, const std::vector<DebugEngine::DisassemblyInstruction>& rows) {
    return MakeObjectArray(env, wrapper::DisassemblyInstructionInfoClass, rows,
                           [](JNIEnv* e, const DebugEngine::DisassemblyInstruction& row) {
                               return JavaObject(e, wrapper::DisassemblyInstructionInfoClass)
                                   .Long("address", static_cast<jlong>(row.address))
                                   .Str("machineCode", row.machineCode)
                                   .Str("mnemonic", row.mnemonic)
                                   .Str("operands", row.operands)
                                   .Str("comment", row.comment)
                                   .Bool("currentInstruction", row.currentInstruction)
                                   .get();
                           });
}

}  // namespace nativescope
