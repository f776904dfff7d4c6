// Running a piece of work on a thread of our own with a stack of a chosen size.
#pragma once

#include <cstddef>
#include <functional>

namespace lldb_debug {

// Runs `work` on a new thread whose stack holds at least `stackBytes` and waits
// for it; an exception thrown by `work` is rethrown here. False, with `work` not
// run, when no such thread can be started. Callers' own threads (a Java thread
// may have 1 MiB or less) never carry the work's recursion.
bool RunOnLargeStack(size_t stackBytes, const std::function<void()>& work);

}  // namespace lldb_debug
