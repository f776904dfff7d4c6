// Which 16-bit fields of a Kotlin class hold a Char: the runtime records Char and
// Short alike, but a debug binary's property getter ends its symbol with the return
// type (kfun:com.example.Sample#<get-initial>(){}kotlin.Char). Looked up once per
// class and remembered by class name; where no getter exists, a field whose name
// contains "char" is taken for a Char.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lldb_debug {

struct KotlinClassLayout;

// Whether the debuggee's symbol table holds a symbol of exactly this name.
using KotlinSymbolExists = std::function<bool(const std::string& symbol)>;

// The getter symbol of `property` of `className` returning `returnType`.
std::string KotlinGetterSymbol(const std::string& className, const std::string& property, const char* returnType);

class KotlinCharFields {
public:
    // Without a lookup only the name rule applies.
    explicit KotlinCharFields(KotlinSymbolExists exists = nullptr) : exists_(std::move(exists)) {}
    // Sets isChar on the layout's 16-bit fields.
    void Mark(KotlinClassLayout& layout);

private:
    bool IsChar(const std::string& className, const std::string& field) const;

    static constexpr size_t kMaxClasses = 4096;
    KotlinSymbolExists exists_;
    std::mutex mutex_;
    std::map<std::string, std::vector<bool>> byClass_;  // per 16-bit field, in field order
};

}  // namespace lldb_debug
