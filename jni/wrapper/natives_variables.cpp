// Variable and evaluation natives of LLDBNativeWrapper: frame variables (all or a
// page), children through value handles, handle release and expression evaluation.
#include <jni.h>

#include "core/value_handle_registry.h"
#include "core/wire_codes.h"
#include "core/failure_mapping.h"
#include "edge/java_strings.h"
#include "edge/native_entry.h"
#include "support/log.h"
#include "wrapper/wrapper_objects.h"

using lldb_debug::DebugEngine;
using lldb_debug::ThreadId;
using namespace nativescope;

namespace {

// A frame handle carries the OS thread id in its upper 32 bits, the frame index in the lower 32.
ThreadId FrameHandleThread(jlong frameHandle) { return ThreadId(FrameHandleThreadId(frameHandle)); }

// The engine and variable id behind a value handle, or no engine.
struct HandleTarget {
    // Null when the handle is unknown or its engine is no longer live.
    EngineRef engine;
    // Taken from the registry entry, so it survives the engine's destruction; it is handed to the
    // converter for child values.
    jlong engineHandle = 0;
    std::string variableId;
    // Set as soon as the registry knows the handle, even when the engine is gone, so
    // getChildVariables can log the two failures apart.
    bool registered = false;
};

HandleTarget LookUpValueHandle(jlong valueHandle) {
    HandleTarget target;
    const auto entry = ValueHandles().Lookup(valueHandle);
    // An unknown or released handle yields the default target: not registered, with no engine.
    if (!entry) return target;
    target.registered = true;
    target.engineHandle = entry->engine;
    target.variableId = entry->variableId;
    // Resolved last: it is null once the engine has been destroyed, while the other fields still
    // hold the registry's data.
    target.engine = LiveEngine(entry->engine);
    return target;
}

}  // namespace

extern "C" {

// Runs on the current engine, and that engine's handle is passed to the converter along with the
// variables. The frame handle is split into OS thread id and frame index.
JNIEXPORT jobjectArray JNICALL WRAPPER_NATIVE(getFrameVariables)(JNIEnv* env, jclass, jlong frameHandle) {
    return CurrentEngineNative<jobjectArray>(nullptr, [&](DebugEngine& engine, jlong handle) -> jobjectArray {
        const auto variables = engine.GetVariables(FrameHandleThread(frameHandle), FrameHandleFrameIndex(frameHandle));
        // Only a missing thread gives null; any other failure becomes an empty array through
        // ValueOr({}).
        if (NamesNoThread(variables)) return nullptr;
        return NewJniVariableInfoArray(env, variables.ValueOr({}), handle);
    });
}

// offset and count reach the engine unchanged; null versus empty follows the same rule as
// getFrameVariables.
JNIEXPORT jobject JNICALL WRAPPER_NATIVE(getFrameVariablesPage)(JNIEnv* env, jclass, jlong frameHandle, jint offset,
                                                               jint count) {
    return CurrentEngineNative<jobject>(nullptr, [&](DebugEngine& engine, jlong handle) -> jobject {
        const auto page =
            engine.GetVariablesPage(FrameHandleThread(frameHandle), FrameHandleFrameIndex(frameHandle), offset, count);
        if (NamesNoThread(page)) return nullptr;
        return CreateFrameVariablesPage(env, page.ValueOr({}), handle);
    });
}

// Goes through the value handle registry, not the current engine, so children come from the engine
// that produced the parent value, whichever engine is current now.
JNIEXPORT jobjectArray JNICALL WRAPPER_NATIVE(getChildVariables)(JNIEnv* env, jclass, jlong valueHandle) {
    return Guarded<jobjectArray>(nullptr, [&]() -> jobjectArray {
        using lldb_debug::LogWrite;
        LogWrite("[JNI getChildVariables] value_handle=%lld\n", static_cast<long long>(valueHandle));
        const HandleTarget target = LookUpValueHandle(valueHandle);
        if (!target.registered) {
            LogWrite("[JNI getChildVariables] LOOKUP FAILED (released or unknown handle)\n");
            return nullptr;
        }
        if (target.engine == nullptr) {
            LogWrite("[JNI getChildVariables] engine null for handle=%lld\n", static_cast<long long>(valueHandle));
            return nullptr;
        }
        LogWrite("[JNI getChildVariables] variable_id='%s' engine=%p\n", target.variableId.c_str(),
                 static_cast<void*>(target.engine.get()));
        // Timing runs only while the ChildFetchTiming channel is on; the two laps split the engine
        // call from the Java conversion.
        lldb_debug::Stopwatch watch(lldb_debug::LogChannelOn(lldb_debug::LogChannel::ChildFetchTiming));
        const std::vector<lldb_debug::Variable> children =
            target.engine->GetVariableChildren(target.variableId).ValueOr({});
        const double engineMs = watch.LapMs();
        LogWrite("[JNI getChildVariables] engine returned %d children\n", static_cast<int>(children.size()));
        jobjectArray array = NewJniVariableInfoArray(env, children, target.engineHandle);
        const double boxMs = watch.LapMs();
        if (array != nullptr && watch.on()) {
            LogWrite("[TIMING] JNI getChildVariables variable_id=%s eng_getVariableChildren_ms=%.3f "
                     "jni_VariableInfo_box_ms=%.3f jni_total_ms=%.3f n=%d\n",
                     target.variableId.c_str(), engineMs, boxMs, watch.ElapsedMs(), static_cast<int>(children.size()));
            lldb_debug::LogFlush();
        }
        return array;
    });
}

// This works like getChildVariables but logs nothing: an unknown handle and a dead engine both
// give null, and start and count pass through unchecked.
JNIEXPORT jobjectArray JNICALL WRAPPER_NATIVE(getChildVariablesRange)(JNIEnv* env, jclass, jlong valueHandle,
                                                                    jint start, jint count) {
    return Guarded<jobjectArray>(nullptr, [&]() -> jobjectArray {
        const HandleTarget target = LookUpValueHandle(valueHandle);
        if (target.engine == nullptr) return nullptr;
        return NewJniVariableInfoArray(
            env, target.engine->GetVariableChildrenRange(target.variableId, start, count).ValueOr({}),
            target.engineHandle);
    });
}

JNIEXPORT void JNICALL WRAPPER_NATIVE(releaseValueHandle)(JNIEnv*, jclass, jlong valueHandle) {
    GuardedVoid([&] { ValueHandles().Release(valueHandle); });
}

// The argument is an engine handle. Every value handle registered under it is released, and this
// bookkeeping needs no live engine.
JNIEXPORT void JNICALL WRAPPER_NATIVE(releaseAllValueHandles)(JNIEnv*, jclass, jlong engine) {
    GuardedVoid([&] { ValueHandles().ReleaseEngine(engine); });
}

JNIEXPORT void JNICALL WRAPPER_NATIVE(clearFrameVariablesPageCache)(JNIEnv*, jclass, jlong handle) {
    // Nothing is returned, so Java cannot tell a refused handle from a cleared cache.
    EngineVoidNative(handle, [](DebugEngine& engine) { engine.ClearFrameVariablesPageCache(); });
}

// Evaluates in the frame named by the handle but on the current engine, which need not be the
// engine that issued the handle. A missing thread gives null; other failures still go to
// CreateEvaluationResult.
JNIEXPORT jobject JNICALL WRAPPER_NATIVE(evaluateExpression)(JNIEnv* env, jclass, jlong frameHandle,
                                                            jstring expression) {
    return CurrentEngineNative<jobject>(nullptr, [&](DebugEngine& engine) -> jobject {
        const auto result = engine.Evaluate(FrameHandleThread(frameHandle), FrameHandleFrameIndex(frameHandle),
                                            FromJstring(env, expression));
        return NamesNoThread(result) ? nullptr : CreateEvaluationResult(env, result);
    });
}

}  // extern "C"
