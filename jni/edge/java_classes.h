// Java classes with their field and method ids, looked up once when the library
// loads, so that no native looks up a class, field or method while it runs. Each
// Java interface keeps its own table of classes (wrapper/, legacy/) and spells
// each class name and descriptor there once. A class or member missing at load
// stays unset; its users then look it up at the call, which raises the JVM's
// error as an uncached look-up would.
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
    const char* name;  // slash form
    JavaFieldId* fields;
    size_t fieldCount;
    JavaMethodId* methods;
    size_t methodCount;
    jclass cls;  // global reference, or null
};

#define NATIVESCOPE_COUNT(table) (sizeof(table) / sizeof((table)[0]))
// A class whose objects are filled field by field, and one reached through its methods.
#define JAVA_CLASS_WITH_FIELDS(name, fields) {name, fields, NATIVESCOPE_COUNT(fields), nullptr, 0, nullptr}
#define JAVA_CLASS_WITH_METHODS(name, methods) {name, nullptr, 0, methods, NATIVESCOPE_COUNT(methods), nullptr}

// Resolves every class of `classes` with its members; leaves no exception pending.
void LoadJavaClasses(JNIEnv* env, JavaClassIds* const* classes, size_t count);
// Drops the global references of `classes`.
void UnloadJavaClasses(JNIEnv* env, JavaClassIds* const* classes, size_t count);

// The class of `ids`: the cached global reference, else a fresh look-up (a local
// reference, or null with the JVM's exception pending) that ReleaseClass deletes.
jclass AcquireClass(JNIEnv* env, const JavaClassIds& ids);
void ReleaseClass(JNIEnv* env, const JavaClassIds& ids, jclass cls);

// The table entry of field `name`, searched from `*cursor` (fields are usually set
// in table order) and leaving the cursor after the match; null when not in the table.
const JavaFieldId* FindJavaField(const JavaClassIds& ids, const char* name, size_t* cursor);

// Method `index` of the table: the cached id, else looked up on `cls` (null with
// the JVM's exception pending when it does not exist).
jmethodID JavaMethod(JNIEnv* env, const JavaClassIds& ids, jclass cls, size_t index);

}  // namespace nativescope
