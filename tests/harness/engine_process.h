// The SBProcess of an engine attached to `pid`, found through LLDB's debugger list,
// so tests and benchmarks can inspect threads and memory beside the engine, and a
// way to run the engine's debuggee to a function without the event pump.
#pragma once

#include <lldb/API/LLDB.h>
#include <sys/types.h>

#include <string>

#include "debug_engine.h"

namespace nativescope_testing {

inline lldb::SBProcess ProcessWithPid(pid_t pid) {
    for (int id = 0; id < 512; ++id) {
        lldb::SBDebugger debugger = lldb::SBDebugger::FindDebuggerWithID(id);
        if (!debugger.IsValid()) continue;
        for (uint32_t t = 0; t < debugger.GetNumTargets(); ++t) {
            lldb::SBProcess process = debugger.GetTargetAtIndex(t).GetProcess();
            if (process.IsValid() && process.GetProcessID() == static_cast<lldb::pid_t>(pid)) return process;
        }
    }
    return {};
}

// Runs the debuggee to its next call of `function`, with the interpreter made
// synchronous for that one continue.
inline bool StopAtNextCall(lldb_debug::DebugEngine& engine, const std::string& function) {
    std::string out;
    return engine.HandleInterpreterCommand("breakpoint set -n " + function, &out) &&
           engine.HandleInterpreterCommand("script lldb.debugger.SetAsync(False)", &out) &&
           engine.HandleInterpreterCommand("process continue", &out) &&
           engine.HandleInterpreterCommand("script lldb.debugger.SetAsync(True)", &out) &&
           engine.HandleInterpreterCommand("breakpoint delete -f", &out);
}

}  // namespace nativescope_testing
