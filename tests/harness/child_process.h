// Starting and ending the helper programs of tests: each child runs in a process group of
// its own, so that ending it also ends whatever it started (lldb-server forks a process per
// connection and a gdb server per attach).
//
// These declarations are the only operating-system specific part of the harness; this build
// implements them in child_process_posix.cpp with posix_spawn and signals. A Windows build
// would provide child_process_windows.cpp over a job object (CreateProcess into a job,
// TerminateJobObject) and pick it in CMakeLists.txt.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace nativescope_testing {

// Starts argv[0] (a path, not looked up on PATH) with `argv` as its arguments, as the leader of
// a new process group, with standard input from the null device. Standard output and error go
// to `outputFile` when it is given and are inherited otherwise. Returns the pid, or -1 when the
// program could not be started.
pid_t SpawnInOwnGroup(const std::vector<std::string>& argv, const std::string& outputFile = {});

// Like SpawnInOwnGroup, with standard output read by the harness: returns once the child has
// written its first line (or ended, or `timeout` passed) and keeps draining the rest in the
// background so the child never blocks on a full pipe.
pid_t SpawnAwaitingFirstLine(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// True once the child `pid` has ended; reaps it then.
bool ChildHasExited(pid_t pid);

// True while `pid` names a process (an ended child that nobody reaped still counts).
bool ProcessExists(pid_t pid);

// Kills the whole process group that `pid` leads and reaps `pid`. Does nothing for pid <= 0.
void KillGroupAndReap(pid_t pid);

// A new private folder below the system's temporary folder, or "" on failure.
std::string MakePrivateTempDir(const std::string& prefix);

}  // namespace nativescope_testing
