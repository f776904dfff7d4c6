// Teardown work that blocks does not hold its caller past the budget, finishes
// on its own thread once unblocked, and releases what it captured there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "session/bounded_teardown.h"

using namespace lldb_debug;
using namespace std::chrono_literals;

namespace {

// A gate that work waits at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

// Records the thread it is destroyed on.
struct Owned {
    explicit Owned(std::atomic<std::thread::id>* where) : destroyedOn(where) {}
    std::atomic<std::thread::id>* destroyedOn;
    ~Owned() { *destroyedOn = std::this_thread::get_id(); }
};

TEST(BoundedTeardown, QuickWorkAllFinishesAtOnce) {
    std::atomic<int> ran{0};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(3u, RunWithinBudget({[&] { ++ran; }, [&] { ++ran; }, [&] { throw 1; }}, 5s));
    EXPECT_EQ(2, ran.load());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(0u, RunWithinBudget({}, 5s));
}

TEST(BoundedTeardown, BlockedWorkIsLeftRunningAndFinishesOnItsOwnThread) {
    auto gate = std::make_shared<Gate>();
    std::atomic<std::thread::id> destroyedOn{};
    std::atomic<bool> finished{false};
    auto owned = std::make_shared<Owned>(&destroyedOn);
    std::function<void()> blocked = [gate, owned, &finished] {
        gate->Wait();
        finished = true;
    };
    owned.reset();  // the work holds the only reference now

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1u, RunWithinBudget({[] {}, std::move(blocked)}, 200ms)) << "only the quick piece in time";
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 2s);
    EXPECT_FALSE(finished.load());

    gate->Open();
    for (int i = 0; i < 200 && destroyedOn.load() == std::thread::id(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(finished.load());
    EXPECT_NE(std::thread::id(), destroyedOn.load()) << "what the work captured was released";
    EXPECT_NE(std::this_thread::get_id(), destroyedOn.load()) << "on the work's thread, not the caller's";
}

}  // namespace
