// Control, event and breakpoint natives of LLDBNativeWrapper: continue, pause,
// steps, run to an address, the event wait, and source breakpoints.
#include <jni.h>

#include <chrono>

#include "core/wire_codes.h"
#include "edge/java_strings.h"
#include "edge/native_entry.h"
#include "support/diagnostics.h"
#include "support/env_switches.h"
#include "wrapper/wrapper_objects.h"

using lldb_debug::DebugEngine;
using namespace nativescope;

namespace {

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point start) { return lldb_debug::KotlinTypeElapsedMs(start, Clock::now()); }

// The step natives: a handle that names no live engine (0 included) is refused
// before anything changes; otherwise it becomes the current engine and the step
// runs on it, timed when a label is given.
template <typename Step>
jboolean RunStep(jlong handle, const char* timingLabel, Step step) {
    return EngineNative<jboolean>(handle, CurrentEnginePolicy::kSetWhenLive, JNI_FALSE, [&](DebugEngine& engine) {
        const Clock::time_point start = Clock::now();
        const bool ok = step(engine);
        if (timingLabel != nullptr) lldb_debug::LogStepTimingMs(timingLabel, MsSince(start));
        return ok;
    });
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(continueExecution)(JNIEnv*, jclass, jlong handle) {
    return EngineNative<jboolean>(handle, CurrentEnginePolicy::kSetBeforeCall, JNI_FALSE,
                                  [](DebugEngine& engine) { return engine.ContinueProcess(); });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(pauseExecution)(JNIEnv*, jclass, jlong handle) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [](DebugEngine& engine) { return engine.StopProcess(); });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(stepOver__JJ)(JNIEnv*, jclass, jlong handle, jlong threadId) {
    return RunStep(handle, "JNI.stepOver", [&](DebugEngine& e) { return e.StepOver(threadId); });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(stepInto__JJ)(JNIEnv*, jclass, jlong handle, jlong threadId) {
    return RunStep(handle, "JNI.stepInto", [&](DebugEngine& e) { return e.StepInto(threadId); });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(stepOut__JJ)(JNIEnv*, jclass, jlong handle, jlong threadId) {
    return RunStep(handle, nullptr, [&](DebugEngine& e) { return e.StepOut(threadId); });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(stepInstructionInto)(JNIEnv*, jclass, jlong handle, jlong threadId) {
    return RunStep(handle, nullptr, [&](DebugEngine& e) { return e.StepInstructionInto(threadId); });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(stepInstructionOver)(JNIEnv*, jclass, jlong handle, jlong threadId) {
    return RunStep(handle, nullptr, [&](DebugEngine& e) { return e.StepInstructionOver(threadId); });
}

// Address 0 goes nowhere: refused before the handle is even looked at.
JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(runToAddress)(JNIEnv*, jclass, jlong handle, jlong threadId,
                                                        jlong address) {
    if (address == 0) return JNI_FALSE;
    return RunStep(handle, nullptr,
                   [&](DebugEngine& e) { return e.RunToAddress(static_cast<uint64_t>(address), threadId); });
}

JNIEXPORT jobject JNICALL WRAPPER_NATIVE(waitForEvent)(JNIEnv* env, jclass, jlong handle, jint timeoutSeconds) {
    const Clock::time_point callStart = Clock::now();
    return EngineNative<jobject>(handle, CurrentEnginePolicy::kSetBeforeCall, nullptr,
                                 [&](DebugEngine& engine) -> jobject {
        lldb_debug::DebugEvent event;
        if (!engine.WaitForEvent(timeoutSeconds, event)) return nullptr;
        // States the pump leaves undescribed carry no stop: like a time-out to Java.
        if (CarriesNoState(event)) return nullptr;
        lldb_debug::LogStepTimingMs("JNI.waitForEvent.engine", MsSince(callStart));
        const Clock::time_point boxStart = Clock::now();
        jobject result = CreateSpecDebugEvent(env, event);
        lldb_debug::LogStepTimingMs("JNI.waitForEvent.box", MsSince(boxStart));
        lldb_debug::LogStepTimingMs("JNI.waitForEvent.total", MsSince(callStart));
        return result;
    });
}

JNIEXPORT jobject JNICALL WRAPPER_NATIVE(setBreakpoint)(JNIEnv* env, jclass, jlong handle, jlong, jstring file,
                                                        jint line) {
    return EngineNative<jobject>(handle, kKeep, nullptr, [&](DebugEngine& engine) {
        return CreateBreakpointInfo(env, engine.SetBreakpoint(FromJstring(env, file), line, "", {}));
    });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(deleteBreakpoint)(JNIEnv*, jclass, jlong handle, jlong, jint id) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE,
                                  [&](DebugEngine& engine) { return engine.RemoveBreakpoint(id); });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(setBreakpointCondition)(JNIEnv* env, jclass, jlong handle, jlong, jint id,
                                                                  jstring condition) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [&](DebugEngine& engine) {
        return engine.SetBreakpointCondition(id, FromJstring(env, condition));
    });
}

}  // extern "C"
