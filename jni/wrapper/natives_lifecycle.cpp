// Engine creation and destruction of LLDBNativeWrapper.
#include <jni.h>

#include "core/value_handle_registry.h"
#include "edge/java_objects.h"
#include "edge/java_strings.h"
#include "edge/native_entry.h"

using namespace nativescope;

namespace {

// Method `index` of the JDK interface `ids`, valid for any object implementing it.
jmethodID InterfaceMethod(JNIEnv* env, const JavaClassIds& ids, size_t index) {
    jclass cls = AcquireClass(env, ids);
    jmethodID method = JavaMethod(env, ids, cls, index);
    ReleaseClass(env, ids, cls);
    return method;
}

// Reads the entries of a java.util.Map as (name, value) pairs in iteration order.
// False when the map cannot be iterated.
bool ReadEnvMap(JNIEnv* env, jobject map, lldb_debug::EnvPairs& pairs) {
    jmethodID entrySet = InterfaceMethod(env, jdk::MapClass, 0);
    if (entrySet == nullptr) return false;
    jobject set = env->CallObjectMethod(map, entrySet);
    if (set == nullptr || env->ExceptionCheck()) return false;
    jmethodID iteratorOf = InterfaceMethod(env, jdk::SetClass, 0);
    if (iteratorOf == nullptr) return false;
    jobject iterator = env->CallObjectMethod(set, iteratorOf);
    if (iterator == nullptr || env->ExceptionCheck()) return false;
    jmethodID hasNext = InterfaceMethod(env, jdk::IteratorClass, jdk::kIteratorHasNext);
    jmethodID next = hasNext ? InterfaceMethod(env, jdk::IteratorClass, jdk::kIteratorNext) : nullptr;
    jmethodID getKey = next ? InterfaceMethod(env, jdk::MapEntryClass, jdk::kEntryGetKey) : nullptr;
    jmethodID getValue = getKey ? InterfaceMethod(env, jdk::MapEntryClass, jdk::kEntryGetValue) : nullptr;
    if (getValue == nullptr) return false;

    jclass stringClass = AcquireClass(env, jdk::StringClass);
    if (stringClass == nullptr) return false;
    // Every call into Java may throw (a map of the caller's own making can do
    // anything); each is checked before the next JNI call.
    bool ok = true;
    while (true) {
        const jboolean more = env->CallBooleanMethod(iterator, hasNext);
        if (env->ExceptionCheck()) {
            ok = false;
            break;
        }
        if (more != JNI_TRUE) break;
        jobject entry = env->CallObjectMethod(iterator, next);
        if (env->ExceptionCheck()) {
            ok = false;
            break;
        }
        if (entry == nullptr) break;
        jobject key = env->CallObjectMethod(entry, getKey);
        jobject value = env->ExceptionCheck() ? nullptr : env->CallObjectMethod(entry, getValue);
        if (env->ExceptionCheck()) {
            ok = false;
            break;
        }
        // Only strings can be read as text; anything else is skipped like a null.
        if (key != nullptr && value != nullptr && env->IsInstanceOf(key, stringClass) &&
            env->IsInstanceOf(value, stringClass)) {
            pairs.emplace_back(FromJstring(env, static_cast<jstring>(key)),
                               FromJstring(env, static_cast<jstring>(value)));
        }
        env->DeleteLocalRef(key);
        env->DeleteLocalRef(value);
        env->DeleteLocalRef(entry);
    }
    ReleaseClass(env, jdk::StringClass, stringClass);
    return ok && !env->ExceptionCheck();
}

}  // namespace

extern "C" {

// The current engine is not changed: only an attach makes an engine current.
JNIEXPORT jlong JNICALL WRAPPER_NATIVE(initDebugger)(JNIEnv* env, jclass, jobject map) {
    if (map == nullptr) return 0;
    return Guarded<jlong>(0, [&]() -> jlong {
        lldb_debug::EnvPairs pairs;
        if (!ReadEnvMap(env, map, pairs)) return 0;
        lldb_debug::ApplyProcessEnvPairs(pairs);
        return CreateEngine(&pairs);
    });
}

JNIEXPORT void JNICALL WRAPPER_NATIVE(destroyDebugger)(JNIEnv*, jclass, jlong handle) {
    if (handle == 0) return;
    GuardedVoid([&] {
        // Bookkeeping needs no live engine, so a handle already destroyed through
        // the older interface still gets its value handles released here.
        ValueHandles().ReleaseEngine(handle);
        ForgetCurrentEngine(handle);
        DestroyEngine(handle);
    });
}

}  // extern "C"
