// Session natives of LLDBNativeWrapper: platform, search path, scripts, interpreter
// commands, attach and detach, and the two library-wide messages.
#include <jni.h>

#include "core/failure_mapping.h"
#include "edge/java_strings.h"
#include "edge/native_entry.h"
#include "wrapper/session_messages.h"

using lldb_debug::DebugEngine;
using namespace nativescope;

extern "C" {

// The handle is ignored: the name is stored library-wide and used by every later connectPlatform,
// whichever engine that call names. An empty name falls back to the default the variable starts
// with. The fallback given to Guarded is also JNI_TRUE, so Java gets true either way.
JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(selectPlatform)(JNIEnv* env, jclass, jlong, jstring name) {
    return Guarded<jboolean>(JNI_TRUE, [&] {
        g_specPlatformName = FromJstring(env, name);
        if (g_specPlatformName.empty()) g_specPlatformName = "remote-ohos";
        return JNI_TRUE;
    });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(connectPlatform)(JNIEnv* env, jclass, jlong handle, jstring url) {
    // Cleared first so that a message left by an earlier failed connect is never read after this
    // call succeeds.
    g_lastConnectError.clear();
    // The second lambda sets the text Java reads when EngineNative refuses the handle.
    return EngineNative<jboolean>(
        handle, kKeep, JNI_FALSE,
        [&](DebugEngine& engine) {
            const lldb_debug::Outcome<void> connected = engine.ConnectPlatform(g_specPlatformName, FromJstring(env, url));
            // The outcome's own reason when it carries one, else the fixed text;
            // getLastConnectErrorMessage returns it.
            if (!connected) g_lastConnectError = ReasonOr(connected, "connect failed");
            return connected.ok();
        },
        [] { g_lastConnectError = "invalid debugger handle"; });
}

JNIEXPORT jstring JNICALL WRAPPER_NATIVE(getLastConnectErrorMessage)(JNIEnv* env, jclass) {
    return Guarded<jstring>(nullptr, [&] { return ToJstring(env, g_lastConnectError); });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(setExecSearchPath)(JNIEnv* env, jclass, jlong handle, jstring path) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [&](DebugEngine& engine) {
        return engine.SetExecSearchPaths({FromJstring(env, path)});
    });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(loadKotlinScript)(JNIEnv* env, jclass, jlong handle, jstring path) {
    // This text is shared with handleInterpreterCommand, and each call clears it first, so
    // getLastInterpreterCommandOutput reports only the latest of the two.
    g_lastInterpreterOutput.clear();
    return EngineNative<jboolean>(
        handle, kKeep, JNI_FALSE,
        [&](DebugEngine& engine) {
            std::string output;
            const bool ok = engine.ImportKotlinScript(FromJstring(env, path), &output);
            g_lastInterpreterOutput = output;
            // A failure that printed nothing gets a fixed text, so Java never reads an empty
            // message after a failed import.
            if (!ok && g_lastInterpreterOutput.empty()) g_lastInterpreterOutput = "command script import failed";
            return ok;
        },
        [] { g_lastInterpreterOutput = "debugger handle is 0"; });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(handleInterpreterCommand)(JNIEnv* env, jclass, jlong handle,
                                                                 jstring command) {
    g_lastInterpreterOutput.clear();
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [&](DebugEngine& engine) {
        const std::string text = FromJstring(env, command);
        // An empty command succeeds without reaching the engine and leaves the output empty. A
        // refused handle also leaves it empty, because no second lambda is passed here, unlike
        // loadKotlinScript.
        if (text.empty()) return true;
        std::string output;
        const bool ok = engine.HandleInterpreterCommand(text, &output);
        g_lastInterpreterOutput = output;
        return ok;
    });
}

JNIEXPORT jstring JNICALL WRAPPER_NATIVE(getLastInterpreterCommandOutput)(JNIEnv* env, jclass) {
    return Guarded<jstring>(nullptr, [&] { return ToJstring(env, g_lastInterpreterOutput); });
}

// The one native that makes an engine current on its own: when the attach succeeds.
JNIEXPORT jlong JNICALL WRAPPER_NATIVE(attachToProcess)(JNIEnv*, jclass, jlong handle, jint pid) {
    g_lastAttachError.clear();
    return EngineNative<jlong>(
        handle, CurrentEnginePolicy::kSetOnSuccess, 0,
        [&](DebugEngine& engine) -> jlong {
            // The target must exist before Attach; if creating it fails, no attach is tried and 0
            // is returned.
            if (const lldb_debug::Outcome<void> target = engine.CreateTarget(); !target) {
                g_lastAttachError = ReasonOr(target, "createTarget failed");
                return 0;
            }
            const lldb_debug::Outcome<lldb_debug::AttachedProcess> attached = engine.Attach(pid);
            // On success the caller's own handle is returned (handle 7 with a good attach gives
            // 7), so Java can tell success from failure by a nonzero value alone.
            if (attached) return handle;
            g_lastAttachError = ReasonOr(attached, "attach failed");
            return 0;
        },
        [] { g_lastAttachError = "invalid debugger handle"; });
}

JNIEXPORT jstring JNICALL WRAPPER_NATIVE(getLastAttachErrorMessage)(JNIEnv* env, jclass) {
    return Guarded<jstring>(nullptr, [&] { return ToJstring(env, g_lastAttachError); });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(detachProcess)(JNIEnv*, jclass, jlong handle) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [](DebugEngine& engine) { return engine.Detach(); });
}

}  // extern "C"
