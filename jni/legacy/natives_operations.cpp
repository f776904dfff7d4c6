// Engine operations of the older interface lldb.debug.LldbDebugEngine, one to one,
// with model objects of org.qzt.kmp.tools.lldb.debug as results. Every native
// takes the engine handle first; a handle that names no live engine gives the
// native's failure value. None of them touches the newer interface's current engine.
#include <jni.h>

#include "edge/java_strings.h"
#include "edge/native_entry.h"
#include "legacy/legacy_objects.h"

using lldb_debug::DebugEngine;
using lldb_debug::PositionOrSelected;
using lldb_debug::ThreadPosition;
using namespace nativescope;

extern "C" {

// EngineNative's third argument is the value returned for an unknown handle. Only whether
// ConnectPlatform succeeded reaches Java, and the Outcome's reason is dropped. So false can mean
// either an unknown handle or a failed connection.
JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nConnectPlatform)(JNIEnv* env, jclass, jlong handle, jstring url) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE,
                                  [&](DebugEngine& e) { return e.ConnectPlatform(FromJstring(env, url)).ok(); });
}

// AppendExecSearchPaths already returns a plain bool, so no .ok() is taken.
JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nAppendExecSearchPaths)(JNIEnv* env, jclass, jlong handle, jstring path) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE,
                                  [&](DebugEngine& e) { return e.AppendExecSearchPaths(FromJstring(env, path)); });
}

// The debug-file search path takes the same string conversion and plain bool result as the exec
// path.
JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nAppendDebugFileSearchPaths)(JNIEnv* env, jclass, jlong handle, jstring path) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE,
                                  [&](DebugEngine& e) { return e.AppendDebugFileSearchPaths(FromJstring(env, path)); });
}

// The second argument is null. Only the boolean result returns.
JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nImportKotlinScript)(JNIEnv* env, jclass, jlong handle, jstring path) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [&](DebugEngine& e) {
        return e.ImportKotlinScript(FromJstring(env, path), nullptr);
    });
}

// The target is created with no arguments from Java.
JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nCreateTarget)(JNIEnv*, jclass, jlong handle) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [](DebugEngine& e) { return e.CreateTarget().ok(); });
}

// The Java long pid is passed to Attach as it is.
JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nAttach)(JNIEnv*, jclass, jlong handle, jlong pid) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [&](DebugEngine& e) { return e.Attach(pid).ok(); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nDetach)(JNIEnv*, jclass, jlong handle) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [](DebugEngine& e) { return e.Detach(); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nHasProcess)(JNIEnv*, jclass, jlong handle) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [](DebugEngine& e) { return e.HasProcess(); });
}

// Yields null for an unknown handle, or when CreateProcessInfo stopped on a pending exception.
JNIEXPORT jobject JNICALL LEGACY_NATIVE(nGetProcessInfo)(JNIEnv* env, jclass, jlong handle) {
    return EngineNative<jobject>(handle, kKeep, nullptr,
                                 [&](DebugEngine& e) { return CreateProcessInfo(env, e.GetProcessInfo()); });
}

// These step natives take no thread argument, unlike the newer interface's.
JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nContinue)(JNIEnv*, jclass, jlong handle) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [](DebugEngine& e) { return e.ContinueProcess().ok(); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nStop)(JNIEnv*, jclass, jlong handle) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [](DebugEngine& e) { return e.StopProcess().ok(); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nStepOver)(JNIEnv*, jclass, jlong handle) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [](DebugEngine& e) { return e.StepOver().ok(); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nStepInto)(JNIEnv*, jclass, jlong handle) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [](DebugEngine& e) { return e.StepInto().ok(); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nStepOut)(JNIEnv*, jclass, jlong handle) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [](DebugEngine& e) { return e.StepOut().ok(); });
}

// timeoutSeconds is passed through unchanged. A time-out and an unknown handle both give false.
JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nWaitForStopEvent)(JNIEnv*, jclass, jlong handle, jint timeoutSeconds) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE,
                                  [&](DebugEngine& e) { return e.WaitForStopEvent(timeoutSeconds); });
}

// ValueOr(0) turns a failed add into 0, the same value an unknown handle gives, so Java sees 0 for
// any failure.
JNIEXPORT jint JNICALL LEGACY_NATIVE(nAddBreakpointByLocation)(JNIEnv* env, jclass, jlong handle, jstring file,
                                                               jint line) {
    return EngineNative<jint>(handle, kKeep, 0,
                              [&](DebugEngine& e) { return e.AddBreakpointByLocation(FromJstring(env, file), line).ValueOr(0); });
}

// The same 0-on-failure rule applies for a breakpoint set by function name.
JNIEXPORT jint JNICALL LEGACY_NATIVE(nAddBreakpointByName)(JNIEnv* env, jclass, jlong handle, jstring name) {
    return EngineNative<jint>(handle, kKeep, 0,
                              [&](DebugEngine& e) { return e.AddBreakpointByName(FromJstring(env, name)).ValueOr(0); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nRemoveBreakpoint)(JNIEnv*, jclass, jlong handle, jint id) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [&](DebugEngine& e) { return e.RemoveBreakpoint(id).ok(); });
}

// Only JNI_TRUE (1) enables the breakpoint. Any other jboolean value disables it.
JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nSetBreakpointEnabled)(JNIEnv*, jclass, jlong handle, jint id,
                                                                jboolean enabled) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE,
                                  [&](DebugEngine& e) { return e.SetBreakpointEnabled(id, enabled == JNI_TRUE).ok(); });
}

JNIEXPORT jobject JNICALL LEGACY_NATIVE(nGetBreakpoints)(JNIEnv* env, jclass, jlong handle) {
    return EngineNative<jobject>(handle, kKeep, nullptr,
                                 [&](DebugEngine& e) { return CreateBreakpointList(env, e.GetBreakpoints()); });
}

// GetThreadsFull supplies whole thread records, each converted with its stop info and its frame
// list.
JNIEXPORT jobject JNICALL LEGACY_NATIVE(nGetThreads)(JNIEnv* env, jclass, jlong handle) {
    return EngineNative<jobject>(handle, kKeep, nullptr,
                                 [&](DebugEngine& e) { return CreateThreadList(env, e.GetThreadsFull()); });
}

// The thread arguments here go through ThreadPosition, while nGetVariables and nEvaluate wrap
// theirs in PositionOrSelected.
JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nSetSelectedThread)(JNIEnv*, jclass, jlong handle, jint position) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE,
                                  [&](DebugEngine& e) { return e.SetSelectedThread(ThreadPosition(position)).ok(); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nSetSelectedFrame)(JNIEnv*, jclass, jlong handle, jint position,
                                                            jint frameIndex) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [&](DebugEngine& e) {
        return e.SetSelectedFrame(ThreadPosition(position), frameIndex).ok();
    });
}

// ValueOr({}) turns a failed lookup into an empty ArrayList. Null comes only from an unknown
// handle or a conversion that failed.
JNIEXPORT jobject JNICALL LEGACY_NATIVE(nGetVariables)(JNIEnv* env, jclass, jlong handle, jint thread,
                                                       jint frameIndex) {
    return EngineNative<jobject>(handle, kKeep, nullptr, [&](DebugEngine& e) {
        return CreateList(env, e.GetVariables(PositionOrSelected(thread), frameIndex).ValueOr({}));
    });
}

// Children are looked up by the string variableId that CreateVariable stored in each Variable.
JNIEXPORT jobject JNICALL LEGACY_NATIVE(nGetVariableChildren)(JNIEnv* env, jclass, jlong handle, jstring variableId) {
    return EngineNative<jobject>(handle, kKeep, nullptr, [&](DebugEngine& e) {
        return CreateList(env, e.GetVariableChildren(FromJstring(env, variableId)).ValueOr({}));
    });
}

// GetRegisterSets returns the vector directly, with no Outcome to unwrap.
JNIEXPORT jobject JNICALL LEGACY_NATIVE(nGetRegisterSets)(JNIEnv* env, jclass, jlong handle, jint position,
                                                          jint frameIndex) {
    return EngineNative<jobject>(handle, kKeep, nullptr, [&](DebugEngine& e) {
        return CreateRegisterSetList(env, e.GetRegisterSets(ThreadPosition(position), frameIndex));
    });
}

JNIEXPORT jobject JNICALL LEGACY_NATIVE(nReadMemory)(JNIEnv* env, jclass, jlong handle, jlong address, jlong size) {
    return EngineNative<jobject>(handle, kKeep, nullptr, [&](DebugEngine& e) {
        // The Java long is reinterpreted as unsigned, so -1 becomes 0xFFFFFFFFFFFFFFFF. The same
        // value is passed to CreateMemoryBlock, so a failed read still reports the requested
        // address.
        const uint64_t from = static_cast<uint64_t>(address);
        // size goes through the same unsigned cast before the read.
        return CreateMemoryBlock(env, from, e.ReadMemory(from, static_cast<uint64_t>(size)));
    });
}

JNIEXPORT jobject JNICALL LEGACY_NATIVE(nEvaluate)(JNIEnv* env, jclass, jlong handle, jint thread, jint frameIndex,
                                                   jstring expression) {
    return EngineNative<jobject>(handle, kKeep, nullptr, [&](DebugEngine& e) {
        // The whole Outcome is converted, so a failed evaluation reaches Java as an EvalResult
        // with success false rather than as null.
        return CreateEvalResult(env, e.Evaluate(PositionOrSelected(thread), frameIndex, FromJstring(env, expression)));
    });
}

}  // extern "C"
