#include "session/stop_signal_release.h"

#include <lldb/API/LLDB.h>

#include <string>

namespace lldb_debug {
namespace {
constexpr uint32_t kShellTimeoutSeconds = 2;
}

bool ReleasePendingStop(lldb::SBPlatform& platform, lldb::pid_t pid) {
    if (!platform.IsValid() || pid == LLDB_INVALID_PROCESS_ID || pid == 0) return false;
    const std::string command = "kill -CONT " + std::to_string(pid);
    lldb::SBPlatformShellCommand shell(command.c_str());
    shell.SetTimeoutSeconds(kShellTimeoutSeconds);
    return platform.Run(shell).Success() && shell.GetStatus() == 0;
}

}  // namespace lldb_debug
