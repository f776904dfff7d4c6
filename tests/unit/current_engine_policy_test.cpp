#include "core/current_engine_policy.h"

#include <gtest/gtest.h>

using namespace nativescope;

namespace {

constexpr int64_t kCurrent = 0x1000;  // the engine that was current before the native
constexpr int64_t kHandle = 0x2000;   // the handle the native was given

// The current engine after one native: checked on entry, and after the engine
// call when the handle named a live engine.
int64_t AfterNative(CurrentEnginePolicy policy, int64_t handle, bool live, bool succeeded) {
    int64_t current = CurrentEngineOnEntry(policy, kCurrent, handle, live);
    if (live) current = CurrentEngineOnReturn(policy, current, handle, succeeded);
    return current;
}

TEST(CurrentEnginePolicy, EachPolicyOverLiveStaleAndZeroHandles) {
    using P = CurrentEnginePolicy;
    struct Case {
        P policy;
        int64_t handle;
        bool live;
        bool succeeded;
        int64_t expected;
    };
    const Case cases[] = {
        // Breakpoints, thread reads, pause: never touch it.
        {P::kUnchanged, kHandle, true, true, kCurrent},
        {P::kUnchanged, kHandle, false, false, kCurrent},
        // continue and the event wait record even a handle that names nothing, as
        // "no engine": a stale handle must not stand for a later engine at its address.
        {P::kSetBeforeCall, kHandle, true, false, kHandle},
        {P::kSetBeforeCall, 0, false, false, 0},
        {P::kSetBeforeCall, kHandle, false, false, 0},
        // Steps and disassembly: only when they go ahead, whatever the engine answers.
        {P::kSetWhenLive, kHandle, true, false, kHandle},
        {P::kSetWhenLive, 0, false, false, kCurrent},
        {P::kSetWhenLive, kHandle, false, false, kCurrent},
        // Attach: only a successful one.
        {P::kSetOnSuccess, kHandle, true, true, kHandle},
        {P::kSetOnSuccess, kHandle, true, false, kCurrent},
        {P::kSetOnSuccess, kHandle, false, false, kCurrent},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AfterNative(c.policy, c.handle, c.live, c.succeeded), c.expected)
            << "policy " << static_cast<int>(c.policy) << " handle " << c.handle << " live " << c.live
            << " succeeded " << c.succeeded;
    }
}

}  // namespace
