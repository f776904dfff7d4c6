// The older interface's single event-listener slot: at most one Java listener for
// the whole library, with the engine it was registered for.
#pragma once

#include <jni.h>

#include "debug_engine.h"

namespace nativescope {

extern jlong g_listenerHandle;
extern jobject g_listenerRef;  // global reference
extern jmethodID g_onEventMid;

// Registers `listener` (null: none) for `engine`, whose handle is `handle`:
// the engine's callback is cleared first, and a listener without
// onEvent(DebugEvent) leaves the engine without one.
void SetEventListener(JNIEnv* env, jlong handle, lldb_debug::DebugEngine& engine, jobject listener);

// Empties the slot when it belongs to `handle` (or always, with 0): drops the
// global reference and clears the engine's callback.
void ReleaseListenerSlot(JNIEnv* env, jlong handle);

}  // namespace nativescope
