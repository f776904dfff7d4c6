#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"

extern char** environ;

namespace nativescope_testing {

pid_t SpawnInOwnGroup(const std::vector<std::string>& argv, const ChildStreams& streams) {
    if (argv.empty()) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (streams.stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, streams.stdoutFd, STDOUT_FILENO);
    if (streams.stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, streams.stderrFd, STDERR_FILENO);
    // The group exists before the child runs, so a kill right after spawning reaches it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool ChildHasExited(pid_t pid) {
    if (pid <= 0) return true;
    const pid_t r = waitpid(pid, nullptr, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}

void KillGroupAndReap(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);  // in case it already left its group
    waitpid(pid, nullptr, 0);
}

}  // namespace nativescope_testing
