/*
 * Implements the harness's child-process calls with posix_spawn, waitpid and kill. Spawn is the
 * common path: it sets up standard input, output and error for the child, makes the child the
 * leader of a new process group whose id equals its pid, and returns that pid.
 * SpawnAwaitingFirstLine adds a pipe for standard output and, after the first line, hands the read
 * end to a detached thread that owns it from then on. KillGroupAndReap depends on the group id
 * equalling the leader's pid, which Spawn arranges.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "child_process.h"

// posix_spawn takes the environment explicitly; passing this process's own gives children the same
// variables as the harness.
extern char** environ;

namespace nativescope_testing {
namespace {

// `stdoutFd` >= 0 becomes the child's standard output; otherwise `outputFile`, when given,
// takes standard output and error.
pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd, const std::string& outputFile) {
    // An empty argv has no program to run, so it fails like a missing program instead of reading
    // args[0].
    if (argv.empty()) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    } else if (!outputFile.empty()) {
        // Standard output is opened first and then copied onto descriptor 2, so both streams share
        // one open file and its offset, and their writes interleave instead of overwriting each
        // other.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    // The group exists before the child runs, so a kill right after spawning reaches it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 asks for a new group whose id is the child's own pid, which is the group kill(-pid)
    // in KillGroupAndReap reaches.
    posix_spawnattr_setpgroup(&attr, 0);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // posix_spawn wants non-const char pointers but leaves the strings alone; they stay valid
    // because argv outlives the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn reports failure through its return value, not errno, so only rc decides between
    // the pid and -1.
    const int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void AwaitFirstLineThenDrain(int fd, std::chrono::milliseconds timeout) {
    // Non-blocking, so the loop can check the deadline between reads instead of waiting inside
    // read.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            line.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            // End of file: the child closed its output or ended before writing a full line, so
            // waiting longer cannot help.
            break;
        } else {
            // No data yet; the short sleep keeps the loop from spinning until the deadline.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // From here on the thread owns fd. It switches back to blocking reads, discards output until
    // end of file, and then closes fd.
    std::thread([fd] {
        fcntl(fd, F_SETFL, 0);
        char buf[4096];
        while (read(fd, buf, sizeof buf) > 0) {
        }
        close(fd);
    }).detach();
}

}  // namespace

pid_t SpawnInOwnGroup(const std::vector<std::string>& argv, const std::string& outputFile) {
    return Spawn(argv, -1, outputFile);
}

pid_t SpawnAwaitingFirstLine(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    int fds[2];
    // Close-on-exec, so that no later child keeps the pipe's write end open.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = Spawn(argv, fds[1], {});
    // The harness closes its copy of the write end at once, so end of file on the read end depends
    // only on the child and what it started.
    close(fds[1]);
    if (pid <= 0) {
        close(fds[0]);
        return -1;
    }
    AwaitFirstLineThenDrain(fds[0], timeout);
    return pid;
}

bool ChildHasExited(pid_t pid) {
    if (pid <= 0) return true;
    const pid_t r = waitpid(pid, nullptr, WNOHANG);
    // ECHILD means pid is not, or is no longer, a child of this process (for example, an earlier
    // call already reaped it), which counts as ended.
    return r == pid || (r < 0 && errno == ECHILD);
}

bool ProcessExists(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

void KillGroupAndReap(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);  // in case it already left its group
    // SIGKILL cannot be caught, so this blocking wait returns; without it the child would stay a
    // zombie.
    waitpid(pid, nullptr, 0);
}

std::string MakePrivateTempDir(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the trailing six X's in place, so on success path holds the created name.
    // For example, prefix "a-" with TMPDIR unset gives /tmp/a-XXXXXX, which becomes /tmp/a-
    // followed by six generated characters.
    std::string path = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    return mkdtemp(path.data()) != nullptr ? path : std::string();
}

}  // namespace nativescope_testing
