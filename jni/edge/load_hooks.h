// The library's load hooks and the VM they record.
#pragma once

#include <jni.h>

namespace nativescope {

// Set by JNI_OnLoad, cleared by JNI_OnUnload.
extern JavaVM* g_jvm;

}  // namespace nativescope
