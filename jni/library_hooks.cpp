// JNI_OnLoad records the VM and looks up every Java class the natives use;
// JNI_OnUnload lets every debugged process go, shuts LLDB down and drops those
// classes.
#include "debug_engine.h"
#include "edge/jdk_classes.h"
#include "edge/load_hooks.h"
#include "edge/native_entry.h"
#include "legacy/legacy_classes.h"
#include "wrapper/wrapper_classes.h"

namespace nativescope {
JavaVM* g_jvm = nullptr;
}

using namespace nativescope;

// The hooks sit above both interfaces (this is the one file that names both
// class tables), so neither interface nor the shared edge depends on the other.
extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    g_jvm = vm;
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK) {
        GuardedVoid([env] {
            jdk::LoadClasses(env);
            wrapper::LoadClasses(env);
            legacy::LoadClasses(env);
        });
    }
    return JNI_VERSION_1_6;
}

JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* vm, void*) {
    // Engines Java never destroyed still trace their processes; shutting LLDB
    // down under them would leave breakpoint traps in the programs' code.
    GuardedVoid([] {
        DetachAllEngines();
        ::TerminateLldb();
    });
    JNIEnv* env = nullptr;
    if (vm != nullptr && vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) env = nullptr;
    GuardedVoid([env] {
        legacy::UnloadClasses(env);
        wrapper::UnloadClasses(env);
        jdk::UnloadClasses(env);
    });
    g_jvm = nullptr;
}

}  // extern "C"
