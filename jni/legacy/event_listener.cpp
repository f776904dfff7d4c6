#include "legacy/event_listener.h"

#include "edge/engine_handles.h"
#include "edge/load_hooks.h"
#include "legacy/legacy_classes.h"
#include "legacy/legacy_objects.h"

namespace nativescope {

jlong g_listenerHandle = 0;
jobject g_listenerRef = nullptr;
jmethodID g_onEventMid = nullptr;

namespace {

// Delivers one engine event to the listener in the slot. It captures nothing and
// reads the slot at each call. A thread the JVM does not know is attached for the
// delivery and detached afterwards; a thread that was attached stays attached.
void DeliverToListener(const lldb_debug::DebugEvent& event) {
    JavaVM* vm = g_jvm;
    if (vm == nullptr) return;
    JNIEnv* env = nullptr;
    bool attachedHere = false;
    const jint status = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (status == JNI_EDETACHED) {
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) == JNI_OK) {
            attachedHere = true;
        } else {
            env = nullptr;
        }
    } else if (status != JNI_OK) {
        env = nullptr;
    }
    // No delivery on top of a pending exception: JNI calls are not allowed then.
    if (env != nullptr && g_listenerRef != nullptr && g_onEventMid != nullptr && !env->ExceptionCheck() &&
        env->PushLocalFrame(16) == 0) {
        jobject object = CreateDebugEvent(env, event);
        if (object != nullptr) env->CallVoidMethod(g_listenerRef, g_onEventMid, object);
        env->PopLocalFrame(nullptr);
    }
    if (attachedHere) vm->DetachCurrentThread();
}

}  // namespace

void SetEventListener(JNIEnv* env, jlong handle, lldb_debug::DebugEngine& engine, jobject listener) {
    if (handle == g_listenerHandle && g_listenerRef != nullptr) ReleaseListenerSlot(env, handle);
    engine.ClearEventCallback();
    if (listener == nullptr) return;
    jobject ref = env->NewGlobalRef(listener);
    if (ref == nullptr) return;
    jclass cls = env->GetObjectClass(listener);
    jmethodID onEvent = cls != nullptr ? env->GetMethodID(cls, "onEvent", legacy::kOnEventSignature) : nullptr;
    if (onEvent == nullptr) {
        env->DeleteGlobalRef(ref);
        return;
    }
    // The slot is one for the library: whoever held it loses its reference and
    // its callback, so no engine keeps delivering to a listener it did not set.
    if (g_listenerHandle != 0 || g_listenerRef != nullptr) ReleaseListenerSlot(env, 0);
    g_onEventMid = onEvent;
    g_listenerRef = ref;
    g_listenerHandle = handle;
    engine.SetEventCallback(DeliverToListener);
}

void ReleaseListenerSlot(JNIEnv* env, jlong handle) {
    if (handle != 0 && handle != g_listenerHandle) return;
    if (EngineRef owner = LiveEngine(g_listenerHandle)) owner->ClearEventCallback();
    if (g_listenerRef != nullptr && env != nullptr) env->DeleteGlobalRef(g_listenerRef);
    g_listenerRef = nullptr;
    g_listenerHandle = 0;
    g_onEventMid = nullptr;
}

}  // namespace nativescope
