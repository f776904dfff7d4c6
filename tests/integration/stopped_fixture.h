// A fixture debuggee (kotlin_objects unless told otherwise) stopped at a
// breakpoint, with a stand-in formatter script loaded.
#pragma once

#include <map>
#include <string>

#include "engine_fixture.h"
#include "variable_rows.h"

namespace nativescope_testing {

// The fixture stops on its worker thread: frame 1 of the selected thread holds the locals.
constexpr int32_t kLocalsFrame = 1;

struct StoppedFixture {
    explicit StoppedFixture(const std::string& fixture = "kotlin_objects",
                            const std::string& script = "kotlin_formatter.py")
        : s{fixture}, script_(script) {}
    AttachedEngine s;
    std::string script_;
    lldb_debug::DebugEngine& engine() { return *s.engine; }

    // Stops in `function` by running the interpreter synchronously for one continue,
    // so the test does not depend on the event pump.
    bool StopIn(const std::string& function, bool withScript = true) {
        return StopAt("breakpoint set -n " + function, withScript);
    }
    // The same with any breakpoint command.
    bool StopAt(const std::string& breakpointCommand, bool withScript = true) {
        if (!s.attached()) return false;
        std::string out;
        if (withScript && !engine().ImportKotlinScript(s.paths.fixtureDir + "/" + script_, &out)) return false;
        return engine().HandleInterpreterCommand(breakpointCommand, &out) &&
               engine().HandleInterpreterCommand("script lldb.debugger.SetAsync(False)", &out) &&
               engine().HandleInterpreterCommand("process continue", &out) &&
               engine().HandleInterpreterCommand("script lldb.debugger.SetAsync(True)", &out) &&
               engine().HandleInterpreterCommand("breakpoint delete -f", &out);
    }

    std::map<std::string, lldb_debug::Variable> Locals(int32_t frame = kLocalsFrame) {
        std::map<std::string, lldb_debug::Variable> byName;
        for (lldb_debug::Variable& v : Listed(engine().GetVariables(lldb_debug::kSelectedThread, frame))) byName[v.name] = v;
        return byName;
    }
};

// The Kotlin/Native-shaped fixture stopped by `breakpointCommand` with its formatter
// stand-in, and LLDB's own formatters (category "default") off so that only the
// runtime's real shapes apply. The release turns them on again.
inline StoppedFixture* StopKotlinNativeWithoutDefaults(const std::string& breakpointCommand) {
    auto* shared = new StoppedFixture("kotlin_native", "kotlin_native_formatter.py");
    if (!shared->StopAt(breakpointCommand)) ADD_FAILURE() << "could not stop: " << breakpointCommand;
    std::string out;
    shared->engine().HandleInterpreterCommand("type category disable default", &out);
    return shared;
}
inline void ReleaseKotlinNativeStop(StoppedFixture*& shared) {
    if (shared == nullptr) return;
    std::string out;
    shared->engine().HandleInterpreterCommand("type category enable default", &out);
    delete shared;
    shared = nullptr;
}

}  // namespace nativescope_testing
