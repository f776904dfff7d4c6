// A kotlin_objects debuggee stopped in one of its stop functions, with the
// stand-in formatter script loaded.
#pragma once

#include <map>
#include <string>

#include "engine_fixture.h"

namespace nativescope_testing {

// The fixture stops on its worker thread: frame 1 of the selected thread holds the locals.
constexpr int32_t kLocalsFrame = 1;

struct StoppedFixture {
    AttachedEngine s{"kotlin_objects"};
    lldb_debug::DebugEngine& engine() { return *s.engine; }

    // Stops in `function` by running the interpreter synchronously for one continue,
    // so the test does not depend on the event pump.
    bool StopIn(const std::string& function, bool withScript = true) {
        if (!s.attached()) return false;
        std::string out;
        if (withScript && !engine().ImportKotlinScript(s.paths.fixtureDir + "/kotlin_formatter.py", &out)) return false;
        return engine().HandleInterpreterCommand("breakpoint set -n " + function, &out) &&
               engine().HandleInterpreterCommand("script lldb.debugger.SetAsync(False)", &out) &&
               engine().HandleInterpreterCommand("process continue", &out) &&
               engine().HandleInterpreterCommand("script lldb.debugger.SetAsync(True)", &out) &&
               engine().HandleInterpreterCommand("breakpoint delete -f", &out);
    }

    std::map<std::string, lldb_debug::Variable> Locals() {
        std::map<std::string, lldb_debug::Variable> byName;
        for (lldb_debug::Variable& v : engine().GetVariables(0, kLocalsFrame)) byName[v.name] = v;
        return byName;
    }
};

}  // namespace nativescope_testing
