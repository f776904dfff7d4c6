#include "edge/engine_handles.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "session/bounded_teardown.h"
#include "support/log.h"

namespace nativescope {

std::atomic<jlong> g_specEngineHandle{0};

namespace {
// Whoever lets an engine go (a destroy native, or the last native still using
// it) gets control back within this budget, however LLDB behaves in teardown:
// a stuck private-state thread can keep SBDebugger::Destroy waiting for good.
// It leaves room for the detach's own rest budget (5 s) plus the detach.
constexpr std::chrono::milliseconds kTeardownBudget{8000};

std::mutex g_liveMutex;
// Handle (the engine's address, as Java has always seen it) to engine. Never
// destroyed: engines Java did not destroy must not be torn down by static
// destructors at process exit, after LLDB itself may already be gone.
std::unordered_map<jlong, EngineRef>& LiveEngines() {
    static auto* live = new std::unordered_map<jlong, EngineRef>();
    return *live;
}
// The engine's destructor (detach with breakpoints out, then the debugger's
// destruction) runs on a thread of its own; if it overruns the budget, it goes on
// there holding the engine's LLDB objects, and the caller returns.
void DeleteWithinBudget(lldb_debug::DebugEngine* engine) {
    const size_t finished = lldb_debug::RunWithinBudget({[engine] { delete engine; }}, kTeardownBudget);
    if (finished == 0) {
        lldb_debug::LogFlow("[ENGINE_FLOW][destroy] WARN engine teardown still running after %lldms; "
                            "it finishes on its own thread\n",
                            static_cast<long long>(kTeardownBudget.count()));
    }
}

}  // namespace

jlong CreateEngine(const lldb_debug::EnvPairs* pairs) {
    auto engine = std::make_unique<lldb_debug::DebugEngine>();
    if (pairs != nullptr && !pairs->empty()) engine->SetEnvironmentVariables(*pairs);
    const jlong handle = static_cast<jlong>(reinterpret_cast<intptr_t>(engine.get()));
    // A shared_ptr that cannot allocate its control block deletes the engine itself.
    EngineRef ref(engine.release(), DeleteWithinBudget);
    std::lock_guard<std::mutex> lock(g_liveMutex);
    LiveEngines().emplace(handle, std::move(ref));
    return handle;
}

EngineRef LiveEngine(jlong handle) {
    if (handle == 0) return nullptr;
    std::lock_guard<std::mutex> lock(g_liveMutex);
    auto it = LiveEngines().find(handle);
    return it == LiveEngines().end() ? nullptr : it->second;
}

bool DestroyEngine(jlong handle) {
    EngineRef doomed;  // released outside the lock: teardown talks to LLDB
    {
        std::lock_guard<std::mutex> lock(g_liveMutex);
        auto it = LiveEngines().find(handle);
        if (it == LiveEngines().end()) return false;
        doomed = std::move(it->second);
        LiveEngines().erase(it);
    }
    return true;
}

size_t DetachAllEngines() {
    std::vector<std::function<void()>> detaches;
    {
        std::lock_guard<std::mutex> lock(g_liveMutex);
        for (const auto& [handle, engine] : LiveEngines()) {
            detaches.emplace_back([engine = engine] { engine->Detach(); });
        }
    }
    const size_t count = detaches.size();
    const size_t finished = lldb_debug::RunWithinBudget(std::move(detaches), kTeardownBudget);
    if (finished < count) {
        lldb_debug::LogFlow("[ENGINE_FLOW][exit] WARN %zu of %zu engines still detaching after %lldms\n",
                            count - finished, count, static_cast<long long>(kTeardownBudget.count()));
    }
    return count;
}

EngineRef CurrentEngine(jlong& handle) {
    handle = g_specEngineHandle.load();
    return LiveEngine(handle);
}

void ForgetCurrentEngine(jlong handle) { g_specEngineHandle.compare_exchange_strong(handle, 0); }

}  // namespace nativescope
