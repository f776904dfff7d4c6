/*
 * Runs a callable on a new thread with a requested stack size, using _beginthreadex on Windows and
 * pthreads elsewhere, and blocks until it ends. The Job lives on the caller's stack and carries
 * the work in and any exception out. It stays valid because the caller waits for the thread before
 * returning.
 */
#include "support/large_stack_thread.h"

#include <exception>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace lldb_debug {
namespace {

struct Job {
    const std::function<void()>* work;
    std::exception_ptr failure;
};

// An exception escaping a thread entry would end the process, so it is caught and stored.
void RunJob(Job& job) noexcept {
    try {
        (*job.work)();
    } catch (...) {
        job.failure = std::current_exception();
    }
}

#ifdef _WIN32
unsigned __stdcall JobEntry(void* arg) {
    RunJob(*static_cast<Job*>(arg));
    return 0;
}
#else
void* JobEntry(void* arg) {
    RunJob(*static_cast<Job*>(arg));
    return nullptr;
}
#endif

}  // namespace

bool RunOnLargeStack(size_t stackBytes, const std::function<void()>& work) {
    Job job{&work, nullptr};
#ifdef _WIN32
    // The size is reserved, not committed, so a large one costs address space only.
    const uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(stackBytes), JobEntry, &job,
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) return false;
    WaitForSingleObject(reinterpret_cast<HANDLE>(handle), INFINITE);
    CloseHandle(reinterpret_cast<HANDLE>(handle));
#else
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_t thread;
    // setstacksize fails below PTHREAD_STACK_MIN. Then no thread starts and false is returned.
    const bool started =
        pthread_attr_setstacksize(&attr, stackBytes) == 0 && pthread_create(&thread, &attr, JobEntry, &job) == 0;
    pthread_attr_destroy(&attr);
    if (!started) return false;
    pthread_join(thread, nullptr);
#endif
    // Rethrown on the caller's thread, after the worker has finished.
    if (job.failure) std::rethrow_exception(job.failure);
    return true;
}

}  // namespace lldb_debug
