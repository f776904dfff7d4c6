// Control, event and breakpoint natives of LLDBNativeWrapper: continue, pause,
// steps, run to an address, the event wait, and source breakpoints.
#include <jni.h>

#include <chrono>

#include "convert_threads.h"
#include "core/wire_codes.h"
#include "support/diagnostics.h"
#include "support/env_switches.h"
#include "jni_support.h"
#include "library_state.h"

using lldb_debug::DebugEngine;
using lldb_debug::ThreadId;
using namespace nativescope;

namespace {

using Clock = std::chrono::steady_clock;
// Milliseconds from start to now, as a double, for the step-timing logs.
double MsSince(Clock::time_point start) { return lldb_debug::KotlinTypeElapsedMs(start, Clock::now()); }

jboolean Bool(bool value) { return value ? JNI_TRUE : JNI_FALSE; }

// The step natives: a handle that names no live engine (0 included) is refused
// before anything changes; otherwise it becomes the current engine and the step
// runs on it, timed when a label is given.
template <typename Step>
jboolean RunStep(jlong handle, const char* timingLabel, Step step) {
    // An exception escaping the body gives JNI_FALSE.
    return Guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
        // The EngineRef is held for the whole step, so a concurrent destroy cannot free the engine
        // underneath it.
        const EngineRef engine = LiveEngine(handle);
        if (engine == nullptr) return JNI_FALSE;
        // Set only after the live check, so a refused handle leaves the current engine unchanged.
        g_specEngineHandle = handle;
        // Timing starts after the lookup, so it measures the step alone.
        const Clock::time_point start = Clock::now();
        const bool ok = step(*engine);
        // The time is logged whether the step succeeded or not.
        if (timingLabel != nullptr) lldb_debug::LogStepTimingMs(timingLabel, MsSince(start));
        return Bool(ok);
    });
}

// Every result gets an object, so a rejected breakpoint reaches Java with its valid and
// errorMessage fields from the result.
jobject CreateBreakpointInfo(JNIEnv* env, const lldb_debug::BreakpointResult& result) {
    return JavaObject(env, WRAPPER_CLASS("BreakpointInfo"))
        .Int("breakpointId", result.breakpointId)
        .Bool("valid", result.valid)
        .Int("locationCount", result.locationCount)
        .Str("errorMessage", result.errorMessage)
        .get();
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(continueExecution)(JNIEnv*, jclass, jlong handle) {
    return Guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
        g_specEngineHandle = handle;
        const EngineRef engine = LiveEngine(handle);
        // The && stops before any engine call when the handle is unknown.
        return Bool(engine != nullptr && engine->ContinueProcess());
    });
}

// Unlike continueExecution and the steps, a pause does not change the current engine.
JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(pauseExecution)(JNIEnv*, jclass, jlong handle) {
    return Guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
        const EngineRef engine = LiveEngine(handle);
        return Bool(engine != nullptr && engine->StopProcess());
    });
}

// Only stepOver and stepInto are timed. The other steps pass a null label.
JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(stepOver__JJ)(JNIEnv*, jclass, jlong handle, jlong threadId) {
    return RunStep(handle, "JNI.stepOver", [&](DebugEngine& e) { return e.StepOver(ThreadId(threadId)); });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(stepInto__JJ)(JNIEnv*, jclass, jlong handle, jlong threadId) {
    return RunStep(handle, "JNI.stepInto", [&](DebugEngine& e) { return e.StepInto(ThreadId(threadId)); });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(stepOut__JJ)(JNIEnv*, jclass, jlong handle, jlong threadId) {
    return RunStep(handle, nullptr, [&](DebugEngine& e) { return e.StepOut(ThreadId(threadId)); });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(stepInstructionInto)(JNIEnv*, jclass, jlong handle, jlong threadId) {
    return RunStep(handle, nullptr, [&](DebugEngine& e) { return e.StepInstructionInto(ThreadId(threadId)); });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(stepInstructionOver)(JNIEnv*, jclass, jlong handle, jlong threadId) {
    return RunStep(handle, nullptr, [&](DebugEngine& e) { return e.StepInstructionOver(ThreadId(threadId)); });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(runToAddress)(JNIEnv*, jclass, jlong handle, jlong threadId,
                                                        jlong address) {
    // Address 0 is refused before RunStep, so it neither steps nor changes the current engine.
    if (address == 0) return JNI_FALSE;
    return RunStep(handle, nullptr,
                   [&](DebugEngine& e) { return e.RunToAddress(static_cast<uint64_t>(address), ThreadId(threadId)); });
}

JNIEXPORT jobject JNICALL WRAPPER_NATIVE(waitForEvent)(JNIEnv* env, jclass, jlong handle, jint timeoutSeconds) {
    return Guarded<jobject>(nullptr, [&]() -> jobject {
        g_specEngineHandle = handle;
        const Clock::time_point callStart = Clock::now();
        const EngineRef engine = LiveEngine(handle);
        if (engine == nullptr) return nullptr;
        lldb_debug::DebugEvent event;
        // A time-out or a failed wait gives null, as does an unknown handle.
        if (!engine->WaitForEvent(timeoutSeconds, event)) return nullptr;
        // States the pump leaves undescribed carry no stop: like a time-out to Java.
        if (CarriesNoState(event)) return nullptr;
        // The engine time counts from before the handle lookup. The box time covers only the Java
        // conversion, and the total covers both. All three are logged only when an event is
        // returned.
        lldb_debug::LogStepTimingMs("JNI.waitForEvent.engine", MsSince(callStart));
        const Clock::time_point boxStart = Clock::now();
        jobject result = CreateSpecDebugEvent(env, event);
        lldb_debug::LogStepTimingMs("JNI.waitForEvent.box", MsSince(boxStart));
        lldb_debug::LogStepTimingMs("JNI.waitForEvent.total", MsSince(callStart));
        return result;
    });
}

// The unnamed long parameter is ignored. The breakpoint is set with an empty string and an empty
// {} as its last two arguments.
JNIEXPORT jobject JNICALL WRAPPER_NATIVE(setBreakpoint)(JNIEnv* env, jclass, jlong handle, jlong, jstring file,
                                                        jint line) {
    return Guarded<jobject>(nullptr, [&]() -> jobject {
        const EngineRef engine = LiveEngine(handle);
        if (engine == nullptr) return nullptr;
        return CreateBreakpointInfo(env, engine->SetBreakpoint(FromJstring(env, file), line, "", {}));
    });
}

// The unnamed long is ignored here too, and an unknown handle gives false without calling the
// engine.
JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(deleteBreakpoint)(JNIEnv*, jclass, jlong handle, jlong, jint id) {
    return Guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
        const EngineRef engine = LiveEngine(handle);
        return Bool(engine != nullptr && engine->RemoveBreakpoint(id));
    });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(setBreakpointCondition)(JNIEnv* env, jclass, jlong handle, jlong, jint id,
                                                                  jstring condition) {
    // The condition string is converted only once the handle has named a live engine.
    return Guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
        const EngineRef engine = LiveEngine(handle);
        return Bool(engine != nullptr && engine->SetBreakpointCondition(id, FromJstring(env, condition)));
    });
}

}  // extern "C"
