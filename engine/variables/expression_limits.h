// Limits on expression texts handed to LLDB's compiler, whose parser recurses
// once per nesting level and per chained operator.
#pragma once

#include <cstddef>
#include <string>

namespace lldb_debug {

// Watch and evaluation expressions: parsed on an engine thread with
// kEvaluationStackBytes of stack.
constexpr size_t kMaxExpressionBytes = 8 * 1024;
// Breakpoint conditions: parsed at each hit on LLDB's own thread, whose 8 MiB
// stack is LLDB's to choose, so they get less room (at most half of it).
constexpr size_t kMaxConditionBytes = 1024;
// Brackets nest no deeper than the compiler accepts anyway.
constexpr int kMaxExpressionNesting = 256;
// Stack of the evaluation thread. Measured with LLDB 15, a chain of unary
// operators costs the parser 2 to 4 KiB of stack per character, the worst text
// known; this leaves four times the room the longest one needs. It is address
// space only: pages are touched as the recursion reaches them.
constexpr size_t kEvaluationStackBytes = 128u * 1024 * 1024;

// Empty when `text` is within `maxBytes` and the nesting limit; otherwise the
// reason, for the caller's error text. Brackets inside string and character
// literals do not count.
std::string ExpressionLimitViolation(const std::string& text, size_t maxBytes);

}  // namespace lldb_debug
