// Starting and ending the helper programs of tests: each child runs in a process group of
// its own, so that ending it also ends whatever it started (lldb-server forks a process per
// connection and a gdb server per attach).
//
// These functions are the only operating-system specific part of the harness; this build
// implements them with POSIX spawn and signals. A Windows build would provide them over a
// job object (CreateProcess into a job, TerminateJobObject) in a file of its own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace nativescope_testing {

// Redirections for a spawned child; -1 keeps this process's descriptor. Standard input
// always reads /dev/null, so a child never competes with the test for the terminal.
struct ChildStreams {
    int stdoutFd = -1;
    int stderrFd = -1;
};

// Starts argv[0] (a path, not looked up on PATH) with `argv` as its arguments as the leader
// of a new process group. Returns its pid, or -1 when it could not be started.
pid_t SpawnInOwnGroup(const std::vector<std::string>& argv, const ChildStreams& streams = {});

// True once the child `pid` has ended; reaps it then.
bool ChildHasExited(pid_t pid);

// Kills the whole process group that `pid` leads and reaps `pid`. Does nothing for pid <= 0.
void KillGroupAndReap(pid_t pid);

}  // namespace nativescope_testing
