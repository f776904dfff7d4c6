// How an engine failure reaches Java: the few rules the natives share.
#pragma once

#include <string>

#include "support/outcome.h"

namespace nativescope {

// A request named its thread by id and no thread has it: Java gets null for that,
// while other failures give an empty or error-carrying result.
template <typename T>
bool NamesNoThread(const lldb_debug::Outcome<T>& outcome) {
    return !outcome.ok() && outcome.kind() == lldb_debug::FailureKind::NoSuchThread;
}

// The reason for a library-wide error message, `fallback` when the engine gave none.
template <typename T>
std::string ReasonOr(const lldb_debug::Outcome<T>& outcome, const char* fallback) {
    return outcome.reason().empty() ? std::string(fallback) : outcome.reason();
}

}  // namespace nativescope
