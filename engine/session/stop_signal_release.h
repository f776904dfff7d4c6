// Letting go of a stop signal that a detach can leave pending in the program.
#pragma once

#include <lldb/lldb-types.h>

namespace lldb {
class SBPlatform;
}

namespace lldb_debug {

// An interrupt that crosses a stop the program makes by itself (a breakpoint
// hit, also one whose condition LLDB then finds false) leaves lldb-server's
// SIGSTOP pending in a thread, and the program stops for good as soon as it is
// let go. Sending SIGCONT through `platform` (the machine the program runs on)
// discards a pending stop signal and continues a stopped program; a running one
// only sees a signal whose default action does nothing. False when the platform
// could not run the command.
bool ReleasePendingStop(lldb::SBPlatform& platform, lldb::pid_t pid);

}  // namespace lldb_debug
