// Natives of the older interface lldb.debug.LldbDebugEngine: the engine's
// operations one to one, model objects of org.qzt.kmp.tools.lldb.debug, and the
// library's single event-listener slot. Every native takes the engine handle
// first; a handle that names no live engine gives the native's failure value.
#include <jni.h>

#include "convert_legacy.h"
#include "jni_support.h"
#include "library_state.h"

using lldb_debug::DebugEngine;
using lldb_debug::PositionOrSelected;
using lldb_debug::ThreadPosition;
using namespace nativescope;

namespace {

// Maps a C++ bool to the two JNI constants, so Java only ever gets JNI_TRUE or JNI_FALSE from
// BoolNative.
jboolean ToJboolean(bool value) { return value ? JNI_TRUE : JNI_FALSE; }

// Runs body against the engine the handle names and casts its result to R. A handle with no live
// engine yields failure without calling body, and the same failure value is what Guarded is given.
// Unlike the disassembly natives, nothing here changes g_specEngineHandle.
template <typename R, typename Body>
R WithEngine(jlong handle, R failure, Body&& body) {
    return Guarded<R>(failure, [&]() -> R {
        const EngineRef engine = LiveEngine(handle);
        // The cast lets body return any type convertible to R while the native returns the JNI
        // type.
        return engine != nullptr ? static_cast<R>(body(*engine)) : failure;
    });
}

// The failure value is JNI_FALSE, so to Java a dead handle looks the same as an engine call that
// returned false.
template <typename Body>
jboolean BoolNative(jlong handle, Body&& body) {
    return WithEngine<jboolean>(handle, JNI_FALSE, [&](DebugEngine& engine) { return ToJboolean(body(engine)); });
}

// The failure value is null, so a dead handle never reaches the converter in the body.
template <typename Body>
jobject ObjectNative(jlong handle, Body&& body) {
    return WithEngine<jobject>(handle, nullptr, body);
}

// Delivers one engine event to the listener in the slot. It captures nothing and
// reads the slot at each call. A thread the JVM does not know is attached for the
// delivery and detached afterwards; a thread that was attached stays attached.
void DeliverToListener(const lldb_debug::DebugEvent& event) {
    // JNI_OnUnload clears g_jvm, so events that arrive after unload are dropped here.
    JavaVM* vm = g_jvm;
    if (vm == nullptr) return;
    JNIEnv* env = nullptr;
    bool attachedHere = false;
    // GetEnv tells whether this thread is already attached. JNI_OK means it is; JNI_EDETACHED
    // means a thread the JVM has not seen, such as an engine thread.
    const jint status = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (status == JNI_EDETACHED) {
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) == JNI_OK) {
            attachedHere = true;
        } else {
            // After a failed attach there is no env, so nothing below touches JNI, and
            // attachedHere stays false so no detach follows.
            env = nullptr;
        }
    } else if (status != JNI_OK) {
        // Any other status, such as JNI_EVERSION, is treated as having no env.
        env = nullptr;
    }
    // No delivery on top of a pending exception: JNI calls are not allowed then.
    if (env != nullptr && g_listenerRef != nullptr && g_onEventMid != nullptr && !env->ExceptionCheck() &&
        env->PushLocalFrame(16) == 0) {
        // The local frame of 16 holds the event object and the locals CreateDebugEvent makes.
        // PopLocalFrame frees them all, which matters on a thread that stays attached and never
        // returns to Java to free them.
        jobject object = CreateDebugEvent(env, event);
        // A null event object means the event could not be converted; the listener is not called
        // for that event.
        if (object != nullptr) env->CallVoidMethod(g_listenerRef, g_onEventMid, object);
        // Passing nullptr discards every local made inside the frame; nothing is carried out of
        // it.
        env->PopLocalFrame(nullptr);
    }
    if (attachedHere) vm->DetachCurrentThread();
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL LEGACY_NATIVE(nSetEventListener)(JNIEnv* env, jclass, jlong handle, jobject listener) {
    // Handle 0 returns before any work, so it can neither set nor clear the slot.
    if (handle == 0) return;
    GuardedVoid([&] {
        const EngineRef engine = LiveEngine(handle);
        if (engine == nullptr) return;
        // If this engine already holds the slot, the slot is released for this handle first.
        // Setting a new listener, or clearing with a null listener, on the same handle therefore
        // drops the earlier reference.
        if (handle == g_listenerHandle && g_listenerRef != nullptr) ReleaseListenerSlot(env, handle);
        // The engine's callback is cleared before the new listener is checked. A null listener, or
        // one without onEvent, leaves this engine with no callback.
        engine->ClearEventCallback();
        if (listener == nullptr) return;
        // A global reference keeps the listener alive past this call, because DeliverToListener
        // uses it later from whatever thread the engine calls it on.
        jobject ref = env->NewGlobalRef(listener);
        if (ref == nullptr) return;
        // onEvent is looked up on the listener's runtime class with this exact signature. If it is
        // missing, GetMethodID returns null and leaves a NoSuchMethodError pending for Java.
        jclass cls = env->GetObjectClass(listener);
        jmethodID onEvent =
            cls != nullptr ? env->GetMethodID(cls, "onEvent", "(Lorg/qzt/kmp/tools/lldb/debug/DebugEvent;)V") : nullptr;
        if (onEvent == nullptr) {
            // Deleting the global reference means a rejected listener is not kept alive.
            env->DeleteGlobalRef(ref);
            return;
        }
        // The slot is one for the library: whoever held it loses its reference and
        // its callback, so no engine keeps delivering to a listener it did not set.
        if (g_listenerHandle != 0 || g_listenerRef != nullptr) ReleaseListenerSlot(env, 0);
        // The method id, the reference and the owner handle are all set after the previous holder
        // is released. DeliverToListener therefore reads them as one listener, with a method id
        // taken from this listener's class.
        g_onEventMid = onEvent;
        g_listenerRef = ref;
        g_listenerHandle = handle;
        // The callback is registered last, after the slot is filled, so the first event already
        // finds this listener.
        engine->SetEventCallback(DeliverToListener);
    });
}

// Each native below wraps one engine call. The jstring is converted inside the body, so a dead
// handle skips the conversion too.
JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nConnectPlatform)(JNIEnv* env, jclass, jlong handle, jstring url) {
    return BoolNative(handle, [&](DebugEngine& e) { return e.ConnectPlatform(FromJstring(env, url)); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nAppendExecSearchPaths)(JNIEnv* env, jclass, jlong handle, jstring path) {
    return BoolNative(handle, [&](DebugEngine& e) { return e.AppendExecSearchPaths(FromJstring(env, path)); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nAppendDebugFileSearchPaths)(JNIEnv* env, jclass, jlong handle,
                                                                        jstring path) {
    return BoolNative(handle, [&](DebugEngine& e) { return e.AppendDebugFileSearchPaths(FromJstring(env, path)); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nImportKotlinScript)(JNIEnv* env, jclass, jlong handle, jstring path) {
    return BoolNative(handle, [&](DebugEngine& e) { return e.ImportKotlinScript(FromJstring(env, path), nullptr); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nCreateTarget)(JNIEnv*, jclass, jlong handle) {
    return BoolNative(handle, [](DebugEngine& e) { return e.CreateTarget(); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nAttach)(JNIEnv*, jclass, jlong handle, jlong pid) {
    return BoolNative(handle, [&](DebugEngine& e) { return e.Attach(pid); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nDetach)(JNIEnv*, jclass, jlong handle) {
    return BoolNative(handle, [](DebugEngine& e) { return e.Detach(); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nHasProcess)(JNIEnv*, jclass, jlong handle) {
    return BoolNative(handle, [](DebugEngine& e) { return e.HasProcess(); });
}

JNIEXPORT jobject JNICALL LEGACY_NATIVE(nGetProcessInfo)(JNIEnv* env, jclass, jlong handle) {
    return ObjectNative(handle, [&](DebugEngine& e) { return CreateProcessInfo(env, e.GetProcessInfo()); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nContinue)(JNIEnv*, jclass, jlong handle) {
    return BoolNative(handle, [](DebugEngine& e) { return e.ContinueProcess(); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nStop)(JNIEnv*, jclass, jlong handle) {
    return BoolNative(handle, [](DebugEngine& e) { return e.StopProcess(); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nStepOver)(JNIEnv*, jclass, jlong handle) {
    return BoolNative(handle, [](DebugEngine& e) { return e.StepOver(); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nStepInto)(JNIEnv*, jclass, jlong handle) {
    return BoolNative(handle, [](DebugEngine& e) { return e.StepInto(); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nStepOut)(JNIEnv*, jclass, jlong handle) {
    return BoolNative(handle, [](DebugEngine& e) { return e.StepOut(); });
}

// The timeout in seconds goes to the engine unchanged. False covers both a dead handle and a false
// answer from the engine.
JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nWaitForStopEvent)(JNIEnv*, jclass, jlong handle, jint timeoutSeconds) {
    return BoolNative(handle, [&](DebugEngine& e) { return e.WaitForStopEvent(timeoutSeconds); });
}

JNIEXPORT jint JNICALL LEGACY_NATIVE(nAddBreakpointByLocation)(JNIEnv* env, jclass, jlong handle, jstring file,
                                                                 jint line) {
    // The failure value is 0, so Java cannot tell a dead handle from an engine that returned 0.
    return WithEngine<jint>(handle, 0, [&](DebugEngine& e) { return e.AddBreakpointByLocation(FromJstring(env, file), line); });
}

JNIEXPORT jint JNICALL LEGACY_NATIVE(nAddBreakpointByName)(JNIEnv* env, jclass, jlong handle, jstring name) {
    return WithEngine<jint>(handle, 0, [&](DebugEngine& e) { return e.AddBreakpointByName(FromJstring(env, name)); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nRemoveBreakpoint)(JNIEnv*, jclass, jlong handle, jint id) {
    return BoolNative(handle, [&](DebugEngine& e) { return e.RemoveBreakpoint(id); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nSetBreakpointEnabled)(JNIEnv*, jclass, jlong handle, jint id,
                                                                  jboolean enabled) {
    // Only JNI_TRUE counts as enabled; any other jboolean value becomes false.
    return BoolNative(handle, [&](DebugEngine& e) { return e.SetBreakpointEnabled(id, enabled == JNI_TRUE); });
}

JNIEXPORT jobject JNICALL LEGACY_NATIVE(nGetBreakpoints)(JNIEnv* env, jclass, jlong handle) {
    return ObjectNative(handle, [&](DebugEngine& e) { return CreateBreakpointList(env, e.GetBreakpoints()); });
}

JNIEXPORT jobject JNICALL LEGACY_NATIVE(nGetThreads)(JNIEnv* env, jclass, jlong handle) {
    return ObjectNative(handle, [&](DebugEngine& e) { return CreateThreadList(env, e.GetThreadsFull()); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nSetSelectedThread)(JNIEnv*, jclass, jlong handle, jint position) {
    // Here the Java int is a thread position, not a thread id, unlike the LLDBNativeWrapper
    // natives, which build a ThreadId.
    return BoolNative(handle, [&](DebugEngine& e) { return e.SetSelectedThread(ThreadPosition(position)); });
}

JNIEXPORT jboolean JNICALL LEGACY_NATIVE(nSetSelectedFrame)(JNIEnv*, jclass, jlong handle, jint position,
                                                              jint frameIndex) {
    return BoolNative(handle,
                      [&](DebugEngine& e) { return e.SetSelectedFrame(ThreadPosition(position), frameIndex); });
}

JNIEXPORT jobject JNICALL LEGACY_NATIVE(nGetVariables)(JNIEnv* env, jclass, jlong handle, jint thread,
                                                       jint frameIndex) {
    return ObjectNative(handle, [&](DebugEngine& e) {
        // The int is wrapped in PositionOrSelected here, whereas the selection and register
        // natives use ThreadPosition.
        return CreateList(env, e.GetVariables(PositionOrSelected(thread), frameIndex));
    });
}

JNIEXPORT jobject JNICALL LEGACY_NATIVE(nGetVariableChildren)(JNIEnv* env, jclass, jlong handle, jstring variableId) {
    return ObjectNative(handle, [&](DebugEngine& e) {
        return CreateList(env, e.GetVariableChildren(FromJstring(env, variableId)));
    });
}

JNIEXPORT jobject JNICALL LEGACY_NATIVE(nGetRegisterSets)(JNIEnv* env, jclass, jlong handle, jint position,
                                                          jint frameIndex) {
    return ObjectNative(handle, [&](DebugEngine& e) {
        return CreateRegisterSetList(env, e.GetRegisterSets(ThreadPosition(position), frameIndex));
    });
}

JNIEXPORT jobject JNICALL LEGACY_NATIVE(nReadMemory)(JNIEnv* env, jclass, jlong handle, jlong address, jlong size) {
    return ObjectNative(handle, [&](DebugEngine& e) {
        // Address and size are reinterpreted as unsigned 64-bit, so a negative jlong becomes a
        // large value; for example, -1 becomes 0xFFFFFFFFFFFFFFFF.
        return CreateMemoryBlock(env, e.ReadMemory(static_cast<uint64_t>(address), static_cast<uint64_t>(size)));
    });
}

JNIEXPORT jobject JNICALL LEGACY_NATIVE(nEvaluate)(JNIEnv* env, jclass, jlong handle, jint thread, jint frameIndex,
                                                   jstring expression) {
    return ObjectNative(handle, [&](DebugEngine& e) {
        return CreateEvalResult(env, e.Evaluate(PositionOrSelected(thread), frameIndex, FromJstring(env, expression)));
    });
}

}  // extern "C"
