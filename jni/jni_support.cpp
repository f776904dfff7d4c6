/*
 * Converts text between std::string and Java strings through UTF-16, and looks up constants of the
 * legacy enums. It also implements JavaObject, which allocates a result object without running a
 * constructor and then sets its fields one by one. Class references and field and method ids come
 * from the load-time cache when it holds them, otherwise from JNI look-ups at the call.
 */
#include "jni_support.h"

#include "support/text_codec.h"

namespace nativescope {

// Java text crosses as UTF-16 through the shared codec, never as the JVM's
// modified UTF-8 (which encodes U+0000 and supplementary characters in forms
// that are not UTF-8 and that LLDB and its Python cannot take).
std::string FromJstring(JNIEnv* env, jstring text) {
    if (text == nullptr) return "";
    const jsize length = env->GetStringLength(text);
    const jchar* units = env->GetStringChars(text, nullptr);
    if (units == nullptr) return "";
    std::string result;
    // If the codec throws, the characters are released before the exception moves on, so the
    // buffer from GetStringChars is always given back.
    try {
        result = Utf16UnitsToUtf8(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(length));
    } catch (...) {
        env->ReleaseStringChars(text, units);
        throw;
    }
    env->ReleaseStringChars(text, units);
    return result;
}

jstring ToJstring(JNIEnv* env, const std::string& text) {
    if (text.empty()) return env->NewStringUTF("");
    // Plain ASCII without NUL means the same in modified UTF-8: the direct path.
    if (IsAllAscii(text) && text.find('\0') == std::string::npos) return env->NewStringUTF(text.c_str());
    const std::u16string units = Utf8ToUtf16Units(text);
    // A conversion that yields no UTF-16 units gives an empty Java string rather than null.
    if (units.empty()) return env->NewStringUTF("");
    jstring result = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    if (result == nullptr) {
        if (env->ExceptionCheck()) return nullptr;  // out of memory: leave it to the caller
        return env->NewStringUTF("");
    }
    return result;
}

jobject GetEnumByOrdinal(JNIEnv* env, const char* simpleName, int ordinal) {
    const std::string className = std::string("org/qzt/kmp/tools/lldb/debug/") + simpleName;
    const JavaClassIds* cached = CachedJavaClass(className.c_str());
    // The class comes from the cache or from FindClass. ReleaseClass later deletes it only when it
    // is a local reference made by this call.
    jclass cls = AcquireClass(env, className.c_str());
    if (cls == nullptr) return nullptr;
    const std::string signature = "()[L" + className + ";";
    jmethodID values = cached != nullptr ? CachedMethodId(*cached, "values", signature.c_str()) : nullptr;
    // A negative ordinal skips both the look-up and the call, so array stays null and the function
    // answers null.
    if (values == nullptr && ordinal >= 0) values = env->GetStaticMethodID(cls, "values", signature.c_str());
    auto array = values != nullptr && ordinal >= 0
                     ? static_cast<jobjectArray>(env->CallStaticObjectMethod(cls, values))
                     : nullptr;
    // The class is released before the result is checked, so no return path keeps the local
    // reference.
    ReleaseClass(env, className.c_str(), cls);
    if (array == nullptr || env->ExceptionCheck()) return nullptr;
    // An ordinal at or beyond the number of constants gives null; for example, an enum with four
    // constants and ordinal 4 answers null.
    jobject constant = ordinal < env->GetArrayLength(array) ? env->GetObjectArrayElement(array, ordinal) : nullptr;
    env->DeleteLocalRef(array);
    return constant;
}

JavaObject::JavaObject(JNIEnv* env, const char* className) : env_(env) {
    ids_ = CachedJavaClass(className);
    if (ids_ != nullptr) {
        // The cached global reference is borrowed, not owned, so ownsClass_ stays false and the
        // destructor leaves it alone.
        cls_ = ids_->cls;
    } else {
        cls_ = env_->FindClass(className);
        ownsClass_ = cls_ != nullptr;
    }
    Allocate();
}

JavaObject::JavaObject(JNIEnv* env, jclass cls) : env_(env), cls_(cls) { Allocate(); }

JavaObject::JavaObject(JNIEnv* env, const JavaClassIds& ids) : env_(env), cls_(ids.cls), ids_(&ids) { Allocate(); }

JavaObject::~JavaObject() {
    if (ownsClass_) env_->DeleteLocalRef(cls_);
}

void JavaObject::Allocate() {
    if (cls_ == nullptr) return;
    // No constructor runs, so every field not set afterwards keeps its Java default of 0, false or
    // null.
    object_ = env_->AllocObject(cls_);
    ok_ = object_ != nullptr;
}

jfieldID JavaObject::Field(const char* name, const char* signature) {
    if (!ok_) return nullptr;
    // The cursor carries over between calls, so fields set in table order are each found on the
    // first comparison.
    jfieldID id = ids_ != nullptr ? CachedFieldId(*ids_, name, signature, &fieldCursor_) : nullptr;
    if (id == nullptr) id = env_->GetFieldID(cls_, name, signature);
    // Once ok_ is false it stays false: every later setter skips its field, and get() returns
    // null.
    if (id == nullptr) ok_ = false;
    return id;
}

JavaObject& JavaObject::Int(const char* field, jint value) {
    if (jfieldID id = Field(field, "I")) env_->SetIntField(object_, id, value);
    return *this;
}

JavaObject& JavaObject::Long(const char* field, jlong value) {
    if (jfieldID id = Field(field, "J")) env_->SetLongField(object_, id, value);
    return *this;
}

JavaObject& JavaObject::Bool(const char* field, bool value) {
    if (jfieldID id = Field(field, "Z")) env_->SetBooleanField(object_, id, value ? JNI_TRUE : JNI_FALSE);
    return *this;
}

JavaObject& JavaObject::Str(const char* field, const std::string& value) {
    if (jfieldID id = Field(field, "Ljava/lang/String;")) {
        jstring text = ToJstring(env_, value);
        env_->SetObjectField(object_, id, text);
        // Each string's local reference is dropped right after it is stored, so an object with
        // many string fields does not pile up local references.
        if (text != nullptr) env_->DeleteLocalRef(text);
    }
    return *this;
}

JavaObject& JavaObject::Obj(const char* field, const char* signature, jobject value) {
    // The caller keeps ownership of `value`; this setter does not delete its local reference.
    if (jfieldID id = Field(field, signature)) env_->SetObjectField(object_, id, value);
    return *this;
}

}  // namespace nativescope
