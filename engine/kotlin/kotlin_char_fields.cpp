/*
 * Decides which 16-bit fields of a Kotlin class layout are Chars and sets their isChar flag. Mark
 * keeps one bool per 16-bit field, in field order, in a map keyed by class name and guarded by a
 * mutex. It computes these through IsChar only when the class has no entry or its entry is stale.
 */
#include "kotlin/kotlin_char_fields.h"

#include "kotlin/kotlin_object_layout.h"
#include "support/ascii_case.h"

namespace lldb_debug {
namespace {

bool IsInt16(const KotlinField& field) { return field.runtimeType == static_cast<uint8_t>(KotlinRuntimeType::Int16); }

}  // namespace

std::string KotlinGetterSymbol(const std::string& className, const std::string& property, const char* returnType) {
    return "kfun:" + className + "#<get-" + property + ">(){}" + returnType;
}

// A Char getter symbol settles it as true, and a Short getter as false. With neither, or with no
// lookup at all, a field name containing "char" in any letter case decides.
bool KotlinCharFields::IsChar(const std::string& className, const std::string& field) const {
    if (exists_) {
        if (exists_(KotlinGetterSymbol(className, field, "kotlin.Char"))) return true;
        if (exists_(KotlinGetterSymbol(className, field, "kotlin.Short"))) return false;
    }
    return ContainsIgnoringCase(field.c_str(), "char");
}

void KotlinCharFields::Mark(KotlinClassLayout& layout) {
    std::vector<bool> chars;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = byClass_.find(layout.className);
        if (it != byClass_.end()) chars = it->second;
    }
    size_t count = 0;
    for (const KotlinField& field : layout.fields) count += IsInt16(field) ? 1 : 0;
    // A cached vector whose length differs from this layout's count of 16-bit fields is
    // recomputed. The recomputing runs outside the lock, so symbol lookups never hold the mutex.
    if (chars.size() != count) {
        chars.clear();
        for (const KotlinField& field : layout.fields) {
            if (IsInt16(field)) chars.push_back(IsChar(layout.className, field.name));
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // At kMaxClasses entries the whole cache is dropped rather than trimmed.
        if (byClass_.size() >= kMaxClasses) byClass_.clear();
        byClass_[layout.className] = chars;
    }
    size_t k = 0;
    for (KotlinField& field : layout.fields) {
        if (IsInt16(field)) field.isChar = chars[k++];
    }
}

}  // namespace lldb_debug
