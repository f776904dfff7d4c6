/*
 * Implements the field-by-field result builder and enum constant look-up. JavaObject acquires its
 * class when constructed and allocates the object. Each setter resolves its field through Field,
 * whose first failure clears ok_, so later setters do nothing and get() yields null. The
 * destructor releases the class.
 */
#include "edge/java_objects.h"

#include "edge/java_strings.h"

namespace nativescope {

JavaObject::JavaObject(JNIEnv* env, const JavaClassIds& ids) : env_(env), ids_(ids), cls_(AcquireClass(env, ids)) {
    if (cls_ == nullptr) return;
    // AllocObject runs no constructor: fields keep their Java defaults until set.
    object_ = env_->AllocObject(cls_);
    ok_ = object_ != nullptr;
}

JavaObject::~JavaObject() { ReleaseClass(env_, ids_, cls_); }

jfieldID JavaObject::Field(const char* name) {
    if (!ok_) return nullptr;
    const JavaFieldId* field = FindJavaField(ids_, name, &fieldCursor_);
    jfieldID id = nullptr;
    if (field != nullptr) {
        // A table id is valid only for the cached class; when cls_ came from a fresh look-up, the
        // field is looked up on it again.
        const bool cached = field->id != nullptr && cls_ == ids_.cls;
        id = cached ? field->id : env_->GetFieldID(cls_, field->name, field->signature);
    }
    // A field missing from the table or the class makes ok_ false for good.
    if (id == nullptr) ok_ = false;
    return id;
}

JavaObject& JavaObject::Int(const char* field, jint value) {
    if (jfieldID id = Field(field)) env_->SetIntField(object_, id, value);
    return *this;
}

JavaObject& JavaObject::Long(const char* field, jlong value) {
    if (jfieldID id = Field(field)) env_->SetLongField(object_, id, value);
    return *this;
}

JavaObject& JavaObject::Bool(const char* field, bool value) {
    if (jfieldID id = Field(field)) env_->SetBooleanField(object_, id, value ? JNI_TRUE : JNI_FALSE);
    return *this;
}

JavaObject& JavaObject::Str(const char* field, const std::string& value) {
    if (jfieldID id = Field(field)) {
        jstring text = ToJstring(env_, value);
        env_->SetObjectField(object_, id, text);
        // The local string reference is dropped after the store, so filling many objects does not
        // pile up local references.
        if (text != nullptr) env_->DeleteLocalRef(text);
    }
    return *this;
}

JavaObject& JavaObject::Obj(const char* field, jobject value) {
    if (jfieldID id = Field(field)) env_->SetObjectField(object_, id, value);
    return *this;
}

jobject EnumConstant(JNIEnv* env, const JavaClassIds& enumClass, int ordinal) {
    jclass cls = AcquireClass(env, enumClass);
    if (cls == nullptr) return nullptr;
    // A negative ordinal skips calling values() and yields null.
    jmethodID values = ordinal >= 0 ? JavaMethod(env, enumClass, cls, 0) : nullptr;
    auto array = values != nullptr ? static_cast<jobjectArray>(env->CallStaticObjectMethod(cls, values)) : nullptr;
    ReleaseClass(env, enumClass, cls);
    if (array == nullptr || env->ExceptionCheck()) return nullptr;
    // With three constants, ordinal 2 gives the third and ordinal 3 gives null.
    jobject constant = ordinal < env->GetArrayLength(array) ? env->GetObjectArrayElement(array, ordinal) : nullptr;
    env->DeleteLocalRef(array);
    return constant;
}

}  // namespace nativescope
