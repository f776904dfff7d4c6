// The VM the library's load hooks record, for threads that attach to it later.
#pragma once

#include <jni.h>

namespace nativescope {

// Set by JNI_OnLoad, cleared by JNI_OnUnload (jni/library_hooks.cpp).
extern JavaVM* g_jvm;

}  // namespace nativescope
