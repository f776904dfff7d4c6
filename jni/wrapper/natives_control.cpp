// Control, event and breakpoint natives of LLDBNativeWrapper: continue, pause,
// steps, run to an address, the event wait, and source breakpoints.
#include <jni.h>

#include "core/wire_codes.h"
#include "edge/java_strings.h"
#include "edge/native_entry.h"
#include "support/log.h"
#include "wrapper/wrapper_objects.h"

using lldb_debug::DebugEngine;
using lldb_debug::ThreadId;
using namespace nativescope;

namespace {

// The step natives: a handle that names no live engine (0 included) is refused
// before anything changes; otherwise it becomes the current engine and the step
// runs on it, timed when a label is given.
template <typename Step>
jboolean RunStep(jlong handle, const char* timingLabel, Step step) {
    return EngineNative<jboolean>(handle, CurrentEnginePolicy::kSetWhenLive, JNI_FALSE, [&](DebugEngine& engine) {
        const lldb_debug::Stopwatch watch(timingLabel != nullptr &&
                                          lldb_debug::LogChannelOn(lldb_debug::LogChannel::StepTiming));
        const bool ok = step(engine).ok();
        if (timingLabel != nullptr) lldb_debug::LogStepTiming(timingLabel, watch);
        return ok;
    });
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(continueExecution)(JNIEnv*, jclass, jlong handle) {
    return EngineNative<jboolean>(handle, CurrentEnginePolicy::kSetBeforeCall, JNI_FALSE,
                                  [](DebugEngine& engine) { return engine.ContinueProcess().ok(); });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(pauseExecution)(JNIEnv*, jclass, jlong handle) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [](DebugEngine& engine) { return engine.StopProcess().ok(); });
}

// The three source steps are exported only under JNI's long name, the one meant
// for overloaded natives: "__JJ" spells their (long, long) parameters. The JVM
// tries the short name and then the long one, so these bind while the Java
// declarations keep exactly two longs; the exported names are part of the
// library's interface and stay as they are.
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

// Address 0 goes nowhere: refused before the handle is even looked at.
JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(runToAddress)(JNIEnv*, jclass, jlong handle, jlong threadId,
                                                        jlong address) {
    if (address == 0) return JNI_FALSE;
    return RunStep(handle, nullptr,
                   [&](DebugEngine& e) { return e.RunToAddress(static_cast<uint64_t>(address), ThreadId(threadId)); });
}

JNIEXPORT jobject JNICALL WRAPPER_NATIVE(waitForEvent)(JNIEnv* env, jclass, jlong handle, jint timeoutSeconds) {
    const lldb_debug::Stopwatch call(lldb_debug::LogChannelOn(lldb_debug::LogChannel::StepTiming));
    return EngineNative<jobject>(handle, CurrentEnginePolicy::kSetBeforeCall, nullptr,
                                 [&](DebugEngine& engine) -> jobject {
        lldb_debug::DebugEvent event;
        if (!engine.WaitForEvent(timeoutSeconds, event)) return nullptr;
        // States the pump leaves undescribed carry no stop: like a time-out to Java.
        if (CarriesNoState(event)) return nullptr;
        lldb_debug::LogStepTiming("JNI.waitForEvent.engine", call);
        const lldb_debug::Stopwatch box(call.on());
        jobject result = CreateSpecDebugEvent(env, event);
        lldb_debug::LogStepTiming("JNI.waitForEvent.box", box);
        lldb_debug::LogStepTiming("JNI.waitForEvent.total", call);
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
                                  [&](DebugEngine& engine) { return engine.RemoveBreakpoint(id).ok(); });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(setBreakpointCondition)(JNIEnv* env, jclass, jlong handle, jlong, jint id,
                                                                  jstring condition) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [&](DebugEngine& engine) {
        return engine.SetBreakpointCondition(id, FromJstring(env, condition)).ok();
    });
}

}  // extern "C"
