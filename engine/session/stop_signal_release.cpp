/*
 * Formats a release command for the pid and runs it as a platform shell command with a timeout.
 */
#include "session/stop_signal_release.h"

#include <lldb/API/LLDB.h>

#include "relay/release_command.h"

namespace lldb_debug {

bool ReleasePendingStop(lldb::SBPlatform& platform, lldb::pid_t pid) {
    if (!platform.IsValid() || pid == LLDB_INVALID_PROCESS_ID || pid == 0) return false;
    // The buffer is zero-filled and one byte larger than the capacity given to the formatter, so
    // its last byte always stays a terminator.
    char command[kReleaseCommandCapacity + 1] = {};
    if (FormatReleaseCommand(pid, command, kReleaseCommandCapacity) == 0) return false;
    lldb::SBPlatformShellCommand shell(command);
    shell.SetTimeoutSeconds(kReleaseTimeoutSeconds);
    // True needs both the run to succeed and an exit status of 0.
    return platform.Run(shell).Success() && shell.GetStatus() == 0;
}

}  // namespace lldb_debug
