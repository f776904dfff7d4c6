// Building Java result objects from engine records: objects filled field by
// field, arrays and lists of converted records, enum constants. Classes and ids
// come from the tables loaded at library load (java_classes.h).
#pragma once

#include <jni.h>

#include <string>
#include <vector>

#include "edge/java_classes.h"
#include "edge/jdk_classes.h"

namespace nativescope {

// True while a Java exception is pending: no JNI call but a few clean-ups may follow.
inline bool ExceptionPending(JNIEnv* env) { return env->ExceptionCheck() == JNI_TRUE; }

// A result object made with AllocObject (no constructor runs) and filled field by
// field, each field named as in its class table, which holds its descriptor. A
// missing class or field leaves the JVM's exception pending and makes get()
// return null, so no invalid id ever reaches a Set...Field call.
class JavaObject {
public:
    JavaObject(JNIEnv* env, const JavaClassIds& ids);
    ~JavaObject();
    JavaObject(const JavaObject&) = delete;
    JavaObject& operator=(const JavaObject&) = delete;

    JavaObject& Int(const char* field, jint value);
    JavaObject& Long(const char* field, jlong value);
    JavaObject& Bool(const char* field, bool value);
    JavaObject& Str(const char* field, const std::string& value);
    JavaObject& Obj(const char* field, jobject value);

    jobject get() const { return ok_ ? object_ : nullptr; }

private:
    jfieldID Field(const char* name);

    JNIEnv* env_;
    const JavaClassIds& ids_;
    jclass cls_;
    size_t fieldCursor_ = 0;
    jobject object_ = nullptr;
    bool ok_ = false;
};

// Constant `ordinal` of the enum `enumClass` (whose method 0 is its static
// "values"), or null when the ordinal is out of range.
jobject EnumConstant(JNIEnv* env, const JavaClassIds& enumClass, int ordinal);

// Array of `elementClass` objects, one per item, built by `make`; an element
// whose conversion gives null stays null, and one that leaves a Java exception
// pending ends the filling (no JNI call may follow it). Null when the class is missing.
template <typename T, typename Make>
jobjectArray MakeObjectArray(JNIEnv* env, const JavaClassIds& elementClass, const std::vector<T>& items, Make make) {
    jclass cls = AcquireClass(env, elementClass);
    if (cls == nullptr) return nullptr;
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(items.size()), cls, nullptr);
    ReleaseClass(env, elementClass, cls);
    if (array == nullptr) return nullptr;
    for (size_t i = 0; i < items.size() && !ExceptionPending(env); ++i) {
        jobject element = make(env, items[i]);
        if (ExceptionPending(env)) break;
        if (element != nullptr) {
            env->SetObjectArrayElement(array, static_cast<jsize>(i), element);
            env->DeleteLocalRef(element);
        }
    }
    return array;
}

// java.util.ArrayList of the converted items (null conversions are left out); a
// conversion that leaves a Java exception pending ends the list.
template <typename T, typename Make>
jobject MakeArrayList(JNIEnv* env, const std::vector<T>& items, Make make) {
    jclass cls = AcquireClass(env, jdk::ArrayListClass);
    if (cls == nullptr) return nullptr;
    jmethodID ctor = JavaMethod(env, jdk::ArrayListClass, cls, jdk::kArrayListInit);
    jmethodID add = ctor != nullptr ? JavaMethod(env, jdk::ArrayListClass, cls, jdk::kArrayListAdd) : nullptr;
    jobject list = ctor != nullptr && add != nullptr ? env->NewObject(cls, ctor) : nullptr;
    ReleaseClass(env, jdk::ArrayListClass, cls);
    if (list == nullptr) return nullptr;
    for (const T& item : items) {
        if (ExceptionPending(env)) break;
        jobject element = make(env, item);
        if (ExceptionPending(env)) break;
        if (element != nullptr) {
            env->CallBooleanMethod(list, add, element);
            env->DeleteLocalRef(element);
        }
    }
    return list;
}

}  // namespace nativescope
