// The stop-before-step guard of run control.
#pragma once

#include <cstdint>

namespace lldb {
class SBListener;
class SBProcess;
}  // namespace lldb

namespace lldb_debug {

// Stops a running process and waits up to 5000 ms for it to come to rest, taking
// its stop events off `listener` (the step's own stop follows through the pump).
// False when the process is not at rest afterwards: a step cannot start then.
// `opName` tags the log lines.
bool EnsureStoppedBeforeStepOps(lldb::SBProcess& process, lldb::SBListener& listener, const char* opName);

}  // namespace lldb_debug
