// Thread choice and the stop-before-step guard shared by run control and the
// machine-level views.
#pragma once

#include <cstdint>

namespace lldb {
class SBListener;
class SBProcess;
class SBThread;
}  // namespace lldb

namespace lldb_debug {

// The thread a step (or a disassembly) works on: by LLDB thread id when one is
// given and found, else the selected thread, else the thread at position 0.
// The result may be invalid.
lldb::SBThread ResolveSbThreadForStep(lldb::SBProcess& process, int64_t threadId);

// Stops a running process and waits up to 5000 ms for it to come to rest, taking
// its stop events off `listener` (the step's own stop follows through the pump).
// False when the process is not at rest afterwards: a step cannot start then.
// `opName` tags the log lines.
bool EnsureStoppedBeforeStepOps(lldb::SBProcess& process, lldb::SBListener& listener, const char* opName);

}  // namespace lldb_debug
