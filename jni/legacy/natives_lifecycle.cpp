// Engine creation and destruction of the older interface, and its listener.
#include <jni.h>

#include "edge/native_entry.h"
#include "legacy/event_listener.h"

using lldb_debug::DebugEngine;
using namespace nativescope;

extern "C" {

JNIEXPORT jlong JNICALL LEGACY_NATIVE(nCreate)(JNIEnv*, jobject) {
    return Guarded<jlong>(0, [] { return CreateEngine(nullptr); });
}

// Value handles and the current engine belong to the newer interface: untouched here.
JNIEXPORT void JNICALL LEGACY_NATIVE(nDestroy)(JNIEnv* env, jobject, jlong handle) {
    if (handle == 0) return;
    GuardedVoid([&] {
        if (handle == g_listenerHandle && g_listenerRef != nullptr) ReleaseListenerSlot(env, handle);
        DestroyEngine(handle);
    });
}

JNIEXPORT void JNICALL LEGACY_NATIVE(nSetEventListener)(JNIEnv* env, jclass, jlong handle, jobject listener) {
    EngineVoidNative(handle, [&](DebugEngine& engine) { SetEventListener(env, handle, engine, listener); });
}

}  // extern "C"
