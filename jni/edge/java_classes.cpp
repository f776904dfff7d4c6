/*
 * Fills each interface's class tables when the library loads and serves look-ups from them while
 * natives run. LoadJavaClasses resolves each class once, fills its field and method ids, and then
 * pins the class with a global reference, which UnloadJavaClasses drops. AcquireClass and
 * ReleaseClass pair either the cached class or a freshly found one. FindJavaField and JavaMethod
 * hand out cached ids only when the caller holds the cached class.
 */
#include "edge/java_classes.h"

#include <cstring>

namespace nativescope {
namespace {

// A failed look-up at load is not an error of any call: its exception is dropped.
void ClearPending(JNIEnv* env) {
    if (env->ExceptionCheck()) env->ExceptionClear();
}

jmethodID LookUpMethod(JNIEnv* env, jclass cls, const JavaMethodId& method) {
    return method.isStatic ? env->GetStaticMethodID(cls, method.name, method.signature)
                           : env->GetMethodID(cls, method.name, method.signature);
}

}  // namespace

void LoadJavaClasses(JNIEnv* env, JavaClassIds* const* classes, size_t count) {
    if (env == nullptr) return;
    for (size_t c = 0; c < count; ++c) {
        JavaClassIds& ids = *classes[c];
        // A class already pinned is skipped, so loading twice keeps the existing ids and
        // reference.
        if (ids.cls != nullptr) continue;
        jclass local = env->FindClass(ids.name);
        // A missing class leaves its entry unset, and users then look it up at each call.
        if (local == nullptr) {
            ClearPending(env);
            continue;
        }
        for (size_t i = 0; i < ids.fieldCount; ++i) {
            JavaFieldId& field = ids.fields[i];
            field.id = env->GetFieldID(local, field.name, field.signature);
            if (field.id == nullptr) ClearPending(env);
        }
        for (size_t i = 0; i < ids.methodCount; ++i) {
            ids.methods[i].id = LookUpMethod(env, local, ids.methods[i]);
            if (ids.methods[i].id == nullptr) ClearPending(env);
        }
        // The ids were taken from the local reference and stay valid under the global one; if
        // NewGlobalRef fails, cls stays null and users fall back to fresh look-ups.
        ids.cls = static_cast<jclass>(env->NewGlobalRef(local));
        ClearPending(env);
        env->DeleteLocalRef(local);
    }
}

void UnloadJavaClasses(JNIEnv* env, JavaClassIds* const* classes, size_t count) {
    for (size_t c = 0; c < count; ++c) {
        JavaClassIds& ids = *classes[c];
        if (ids.cls != nullptr && env != nullptr) env->DeleteGlobalRef(ids.cls);
        ids.cls = nullptr;
    }
}

jclass AcquireClass(JNIEnv* env, const JavaClassIds& ids) {
    return ids.cls != nullptr ? ids.cls : env->FindClass(ids.name);
}

void ReleaseClass(JNIEnv* env, const JavaClassIds& ids, jclass cls) {
    // Deletes only a local reference from a fresh look-up; the cached global reference is never
    // freed here.
    if (cls != nullptr && cls != ids.cls) env->DeleteLocalRef(cls);
}

const JavaFieldId* FindJavaField(const JavaClassIds& ids, const char* name, size_t* cursor) {
    // With 4 fields and a cursor of 2, the search checks 2, 3, 0, 1. A match at 3 leaves the
    // cursor at 4, which is out of range, so the next search starts at 0.
    const size_t start = cursor != nullptr && *cursor < ids.fieldCount ? *cursor : 0;
    for (size_t k = 0; k < ids.fieldCount; ++k) {
        const size_t i = (start + k) % ids.fieldCount;
        if (std::strcmp(ids.fields[i].name, name) == 0) {
            if (cursor != nullptr) *cursor = i + 1;
            return &ids.fields[i];
        }
    }
    return nullptr;
}

jmethodID JavaMethod(JNIEnv* env, const JavaClassIds& ids, jclass cls, size_t index) {
    if (index >= ids.methodCount) return nullptr;
    const JavaMethodId& method = ids.methods[index];
    // A cached id is returned only when `cls` is the cached class; any other class object gets a
    // fresh look-up.
    if (method.id != nullptr && cls == ids.cls) return method.id;
    return cls != nullptr ? LookUpMethod(env, cls, method) : nullptr;
}

}  // namespace nativescope
