// Text across the boundary: Java strings to engine text (UTF-8) and back.
#pragma once

#include <jni.h>

#include <string>

namespace nativescope {

// Null gives the empty text.
std::string FromJstring(JNIEnv* env, jstring text);
// Null only when the JVM cannot allocate even an empty string.
jstring ToJstring(JNIEnv* env, const std::string& text);

}  // namespace nativescope
