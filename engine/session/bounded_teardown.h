// Running teardown work that may block inside LLDB without holding the caller
// longer than a budget.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

namespace lldb_debug {

// Runs every piece of `work` on a thread of its own, all at once, and waits until
// they are done or `budget` has passed. Returns how many finished in time. Work
// still running then goes on (or stays blocked) on its thread, which owns what
// the work captured; the caller is free. Work whose thread cannot be started
// runs on the caller's thread instead.
size_t RunWithinBudget(std::vector<std::function<void()>> work, std::chrono::milliseconds budget);

}  // namespace lldb_debug
