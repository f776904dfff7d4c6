#include "edge/java_strings.h"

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
    if (units.empty()) return env->NewStringUTF("");
    jstring result = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    if (result == nullptr) {
        if (env->ExceptionCheck()) return nullptr;  // out of memory: leave it to the caller
        return env->NewStringUTF("");
    }
    return result;
}

}  // namespace nativescope
