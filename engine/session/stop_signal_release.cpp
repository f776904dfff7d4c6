#include "session/stop_signal_release.h"

#include <lldb/API/LLDB.h>

#include <string>

namespace lldb_debug {
namespace {
constexpr uint32_t kShellTimeoutSeconds = 2;
}

bool ReleasePendingStop(lldb::SBPlatform& platform, lldb::pid_t pid) {
    if (!platform.IsValid() || pid == LLDB_INVALID_PROCESS_ID || pid == 0) return false;
    // LLDB sends the detach packet without waiting for its answer, so the server
    // may still trace the program: the signal waits (at most 1 s) until no tracer
    // is left, else a stop that the detach releases would come after it. The
    // platform quotes the command itself and treats `;`, `&`, `|` and `$` in its
    // own way: the script uses none of them outside the inner shell's quotes,
    // and no `|` or `$` at all.
    const std::string p = std::to_string(pid);
    const std::string command = "sh -c 'for t in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do "
                                "if grep -q ^TracerPid:.[1-9] /proc/" + p + "/status 2>/dev/null; "
                                "then sleep 0.05; fi; done; kill -CONT " + p + "'";
    lldb::SBPlatformShellCommand shell(command.c_str());
    shell.SetTimeoutSeconds(kShellTimeoutSeconds);
    return platform.Run(shell).Success() && shell.GetStatus() == 0;
}

}  // namespace lldb_debug
