// Java classes of the result objects with their field and constructor ids, looked
// up once when the library loads, so converters build objects without any class,
// field or method look-up. A class or member missing at load stays unset and its
// users fall back to looking it up at the call (which then fails as before).
#pragma once

#include <jni.h>

#include <cstddef>

namespace nativescope {

struct JavaFieldId {
    const char* name;
    const char* signature;
    jfieldID id;
};

struct JavaMethodId {
    const char* name;
    const char* signature;
    bool isStatic;
    jmethodID id;
};

struct JavaClassIds {
    const char* name;
    jclass cls;  // global reference, or null
    JavaFieldId* fields;
    size_t fieldCount;
    JavaMethodId* methods;
    size_t methodCount;
};

// Resolves every class of the table; call from JNI_OnLoad. Leaves no exception pending.
void LoadJavaClassCache(JNIEnv* env);
// Drops the global references; call from JNI_OnUnload.
void UnloadJavaClassCache(JNIEnv* env);

// The cached ids of `className` (slash form), or null when the class is not in
// the table or was not found at load.
const JavaClassIds* CachedJavaClass(const char* className);

// The id of field `name` with `signature`, starting the search at `*cursor` (fields
// are usually set in table order) and leaving the cursor after the match; null when
// the table does not hold it.
jfieldID CachedFieldId(const JavaClassIds& ids, const char* name, const char* signature, size_t* cursor);

// The id of method `name` with `signature` ("<init>" for a constructor), or null.
jmethodID CachedMethodId(const JavaClassIds& ids, const char* name, const char* signature);

}  // namespace nativescope
