// The shell command that lets go of a stop signal a detach can leave pending,
// worded in one place for the engine's detach and for the relay process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lldb_debug {

// Room for the command with any 64-bit pid.
constexpr size_t kReleaseCommandCapacity = 256;
// How long the platform lets the command run.
constexpr uint32_t kReleaseTimeoutSeconds = 2;

// Writes the command for `pid` into `out` (no terminating NUL); 0 when it does
// not fit. Allocation-free, so that a forked process may use it.
size_t FormatReleaseCommand(uint64_t pid, char* out, size_t capacity);

}  // namespace lldb_debug
