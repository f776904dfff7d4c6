// Java strings of one result made once per distinct text: the 200 frames of a
// recursion share one function-name and one file-path string, the 10,000
// elements of an array one type string. Java strings are immutable, so sharing
// them changes nothing the Java side can observe except identity.
#pragma once

#include <jni.h>

#include <string>
#include <unordered_map>

#include "edge/java_strings.h"

namespace nativescope {

class SharedJavaStrings {
public:
    explicit SharedJavaStrings(JNIEnv* env) : env_(env) {}
    ~SharedJavaStrings() { Clear(); }
    SharedJavaStrings(const SharedJavaStrings&) = delete;
    SharedJavaStrings& operator=(const SharedJavaStrings&) = delete;

    // The string for `text`, valid until the next call (the table is emptied when
    // it holds too many local references). Null when the JVM could not make it.
    jstring Get(const std::string& text) {
        auto it = strings_.find(text);
        if (it != strings_.end()) return it->second;
        if (strings_.size() >= kMaxKept) Clear();
        jstring made = ToJstring(env_, text);
        if (made != nullptr) strings_.emplace(text, made);
        return made;
    }

private:
    // Stays well inside the 16 local references every native may hold beyond its own.
    static constexpr size_t kMaxKept = 8;

    void Clear() {
        for (auto& entry : strings_) env_->DeleteLocalRef(entry.second);
        strings_.clear();
    }

    JNIEnv* env_;
    std::unordered_map<std::string, jstring> strings_;
};

}  // namespace nativescope
