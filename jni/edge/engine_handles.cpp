#include "edge/engine_handles.h"

#include <mutex>
#include <unordered_map>

namespace nativescope {

jlong g_specEngineHandle = 0;

namespace {
std::mutex g_liveMutex;
// Handle (the engine's address, as Java has always seen it) to engine. Never
// destroyed: engines Java did not destroy must not be torn down by static
// destructors at process exit, after LLDB itself may already be gone.
std::unordered_map<jlong, EngineRef>& LiveEngines() {
    static auto* live = new std::unordered_map<jlong, EngineRef>();
    return *live;
}
}  // namespace

jlong CreateEngine(const lldb_debug::EnvPairs* pairs) {
    auto engine = std::make_unique<lldb_debug::DebugEngine>();
    if (pairs != nullptr && !pairs->empty()) engine->SetEnvironmentVariables(*pairs);
    const jlong handle = static_cast<jlong>(reinterpret_cast<intptr_t>(engine.get()));
    std::lock_guard<std::mutex> lock(g_liveMutex);
    LiveEngines().emplace(handle, EngineRef(std::move(engine)));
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

EngineRef CurrentEngine() { return LiveEngine(g_specEngineHandle); }

}  // namespace nativescope
