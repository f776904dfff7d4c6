// Load hooks and engine creation/destruction for both Java interfaces.
#include <jni.h>

#include "core/value_handle_registry.h"
#include "jni_support.h"
#include "library_state.h"

using lldb_debug::DebugEngine;
using namespace nativescope;

namespace {

// Reads the entries of a java.util.Map as (name, value) pairs in iteration order.
// False when the map cannot be iterated.
bool ReadEnvMap(JNIEnv* env, jobject map, lldb_debug::EnvPairs& pairs) {
    // Each lookup needs the one before it. A null class or method id ends with false before the
    // next call could use it.
    jclass mapClass = env->GetObjectClass(map);
    jmethodID entrySetMid = mapClass ? env->GetMethodID(mapClass, "entrySet", "()Ljava/util/Set;") : nullptr;
    if (entrySetMid == nullptr) return false;
    // entrySet runs code in the caller's map, so a throw is checked before any further JNI call.
    jobject set = env->CallObjectMethod(map, entrySetMid);
    if (set == nullptr || env->ExceptionCheck()) return false;
    jclass setClass = env->GetObjectClass(set);
    jmethodID iteratorMid = env->GetMethodID(setClass, "iterator", "()Ljava/util/Iterator;");
    if (iteratorMid == nullptr) return false;
    jobject iterator = env->CallObjectMethod(set, iteratorMid);
    if (iterator == nullptr || env->ExceptionCheck()) return false;
    jclass iteratorClass = env->GetObjectClass(iterator);
    jmethodID hasNext = env->GetMethodID(iteratorClass, "hasNext", "()Z");
    // The ternary chain stops at the first missing method or class, so the single getValue check
    // covers all five lookups.
    jmethodID next = hasNext ? env->GetMethodID(iteratorClass, "next", "()Ljava/lang/Object;") : nullptr;
    jclass entryClass = next ? env->FindClass("java/util/Map$Entry") : nullptr;
    jmethodID getKey = entryClass ? env->GetMethodID(entryClass, "getKey", "()Ljava/lang/Object;") : nullptr;
    jmethodID getValue = getKey ? env->GetMethodID(entryClass, "getValue", "()Ljava/lang/Object;") : nullptr;
    if (getValue == nullptr) return false;

    // String is looked up once so that each key and value can be type-checked in the loop.
    jclass stringClass = env->FindClass("java/lang/String");
    if (stringClass == nullptr) return false;
    // Every call into Java may throw (a map of the caller's own making can do
    // anything); each is checked before the next JNI call.
    while (true) {
        const jboolean more = env->CallBooleanMethod(iterator, hasNext);
        if (env->ExceptionCheck()) return false;
        if (more != JNI_TRUE) break;
        jobject entry = env->CallObjectMethod(iterator, next);
        if (env->ExceptionCheck()) return false;
        // A null entry ends the loop as if the iterator had run out, and the pairs read so far are
        // kept.
        if (entry == nullptr) break;
        jobject key = env->CallObjectMethod(entry, getKey);
        if (env->ExceptionCheck()) return false;
        jobject value = env->CallObjectMethod(entry, getValue);
        if (env->ExceptionCheck()) return false;
        // Only strings can be read as text; anything else is skipped like a null.
        if (key != nullptr && value != nullptr && env->IsInstanceOf(key, stringClass) &&
            env->IsInstanceOf(value, stringClass)) {
            pairs.emplace_back(FromJstring(env, static_cast<jstring>(key)),
                               FromJstring(env, static_cast<jstring>(value)));
        }
        // Locals are deleted for each entry, so a large map does not pile up local references
        // within this one native call.
        env->DeleteLocalRef(key);
        env->DeleteLocalRef(value);
        env->DeleteLocalRef(entry);
    }
    // On a normal loop exit no exception is pending, so this gives true. Pairs holds only the
    // string entries; for example, {"A":"1","B":5} yields one pair.
    return !env->ExceptionCheck();
}

// Environment pairs are set on the engine only if there are some. The older interface passes
// nullptr, so its engines get none.
jlong CreateEngine(const lldb_debug::EnvPairs* pairs) {
    auto engine = std::make_unique<DebugEngine>();
    if (pairs != nullptr && !pairs->empty()) engine->SetEnvironmentVariables(*pairs);
    // AdoptEngine takes the unique_ptr and returns the jlong handle that Java keeps.
    return AdoptEngine(std::move(engine));
}

}  // namespace

extern "C" {

// g_jvm is stored first, so DeliverToListener can attach threads even if loading the class cache
// fails.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    g_jvm = vm;
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK) {
        GuardedVoid([env] { LoadJavaClassCache(env); });
    }
    // JNI_VERSION_1_6 is returned even when GetEnv failed and no cache was loaded.
    return JNI_VERSION_1_6;
}

JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* vm, void*) {
    // LLDB is terminated before the class cache is dropped, and each step runs under its own
    // GuardedVoid.
    GuardedVoid([] { TerminateLldb(); });
    JNIEnv* env = nullptr;
    // With no usable env, UnloadJavaClassCache receives null.
    if (vm != nullptr && vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) env = nullptr;
    GuardedVoid([env] { UnloadJavaClassCache(env); });
    g_jvm = nullptr;
}

JNIEXPORT jlong JNICALL WRAPPER_NATIVE(initDebugger)(JNIEnv* env, jclass,
                                                                                              jobject map) {
    // A null map returns 0 before any engine is made, so Java must pass an empty map to request no
    // variables.
    if (map == nullptr) return 0;
    return Guarded<jlong>(0, [&]() -> jlong {
        lldb_debug::EnvPairs pairs;
        // A map that cannot be read, or whose Java calls threw, gives 0 and creates no engine.
        if (!ReadEnvMap(env, map, pairs)) return 0;
        // The same pairs are passed to ApplyProcessEnvPairs and are then set on the new engine.
        lldb_debug::ApplyProcessEnvPairs(pairs);
        return CreateEngine(&pairs);
    });
}

JNIEXPORT void JNICALL WRAPPER_NATIVE(destroyDebugger)(JNIEnv*, jclass,
                                                                                                jlong handle) {
    // Handle 0 does nothing.
    if (handle == 0) return;
    GuardedVoid([&] {
        // Bookkeeping needs no live engine, so a handle already destroyed through
        // the older interface still gets its value handles released here.
        ValueHandles().ReleaseEngine(handle);
        // If this handle was made current by a disassembly call, it is cleared so
        // g_specEngineHandle no longer names a destroyed engine.
        if (g_specEngineHandle == handle) g_specEngineHandle = 0;
        DestroyEngine(handle);
    });
}

// This path has no environment pairs, so the engine is created bare.
JNIEXPORT jlong JNICALL LEGACY_NATIVE(nCreate)(JNIEnv*, jobject) {
    return Guarded<jlong>(0, [] { return CreateEngine(nullptr); });
}

JNIEXPORT void JNICALL LEGACY_NATIVE(nDestroy)(JNIEnv* env, jobject, jlong handle) {
    GuardedVoid([&] {
        // The listener slot is released only if this engine holds it, so another engine's listener
        // stays in place. Value handles are not released here, unlike in destroyDebugger.
        if (handle != 0 && handle == g_listenerHandle && g_listenerRef != nullptr) ReleaseListenerSlot(env, handle);
        if (handle != 0) DestroyEngine(handle);
    });
}

}  // extern "C"
