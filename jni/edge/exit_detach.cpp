// The native behind the Java shutdown hook: every live engine lets its process
// go before the JVM ends.
#include <jni.h>

#include "edge/native_entry.h"

using namespace nativescope;

extern "C" {

JNIEXPORT void JNICALL Java_org_qzt_kmp_tools_ohos_debugger_jni_ExitDetach_detachAllEngines(JNIEnv*, jclass) {
    GuardedVoid([] { DetachAllEngines(); });
}

}  // extern "C"
