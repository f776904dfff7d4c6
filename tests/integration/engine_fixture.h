// A DebugEngine attached over the loopback platform to a fixture debuggee.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "debug_engine.h"
#include "loopback_session.h"

namespace nativescope_testing {

struct AttachedEngine {
    HarnessPaths paths = DefaultHarnessPaths();
    LoopbackPlatform platform{paths};
    std::unique_ptr<Debuggee> debuggee;
    std::unique_ptr<lldb_debug::DebugEngine> engine;

    // Creates the engine, connects "remote-linux" and attaches to `fixture`.
    // Check attached() before use.
    explicit AttachedEngine(const std::string& fixture, const std::vector<std::string>& args = {}) {
        lldb_debug::ApplyProcessEnvPairs(LldbEnvironmentPairs(paths));
        debuggee = std::make_unique<Debuggee>(paths, fixture, args);
        engine = std::make_unique<lldb_debug::DebugEngine>();
        if (!platform.ok() || debuggee->pid() <= 0) return;
        if (auto connected = engine->ConnectPlatform("remote-linux", platform.connectUrl()); !connected) {
            result = connected.failure();
        } else if (auto target = engine->CreateTarget(); !target) {
            result = target.failure();
        } else {
            result = engine->Attach(debuggee->pid());
        }
    }
    ~AttachedEngine() { engine.reset(); }  // detach before the debuggee is killed

    bool attached() const { return result.ok(); }
    // The attached process, or why the session has none.
    lldb_debug::Outcome<lldb_debug::AttachedProcess> result = lldb_debug::Fail("no platform or debuggee");
};

}  // namespace nativescope_testing
