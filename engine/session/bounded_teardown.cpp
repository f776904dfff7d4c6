#include "session/bounded_teardown.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace lldb_debug {
namespace {

// Shared by the waiting caller and the workers, so that a worker that outlives
// the wait still has it.
struct Completion {
    std::mutex mutex;
    std::condition_variable done;
    size_t finished = 0;
};

void RunAndCount(const std::function<void()>& work, Completion& completion) noexcept {
    try {
        work();
    } catch (...) {
        // teardown reports nothing; a failed piece counts as finished
    }
    std::lock_guard<std::mutex> lock(completion.mutex);
    ++completion.finished;
    completion.done.notify_all();
}

}  // namespace

size_t RunWithinBudget(std::vector<std::function<void()>> work, std::chrono::milliseconds budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    auto completion = std::make_shared<Completion>();
    for (auto& piece : work) {
        auto job = std::make_shared<std::function<void()>>(std::move(piece));
        try {
            std::thread([job, completion] {
                RunAndCount(*job, *completion);
                *job = nullptr;  // what the work captured is released on this thread too
            }).detach();
        } catch (const std::system_error&) {
            RunAndCount(*job, *completion);
        }
    }
    std::unique_lock<std::mutex> lock(completion->mutex);
    completion->done.wait_until(lock, deadline, [&] { return completion->finished == work.size(); });
    return completion->finished;
}

}  // namespace lldb_debug
