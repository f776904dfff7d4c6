// Engine object: construction, LLDB's once-per-process start, environment
// handover, callback, detach and teardown.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "breakpoints/breakpoint_suspension.h"
#include "state/engine_impl.h"
#include "support/env_switches.h"
#include "support/log.h"
#include "session/process_rest.h"
#include "session/python_home.h"
#include "session/python_symbols.h"
#include "session/stop_signal_release.h"

namespace lldb_debug {
namespace {
std::once_flag g_gSbDebuggerInitOnce;
std::atomic<bool> g_gLldbTerminated{false};

constexpr int kDetachRestBudgetMs = 5000;

}  // namespace

// An empty name is never written: setenv rejects it anyway and _putenv_s would
// treat it as an invalid parameter.
void ApplyProcessEnvPairs(const EnvPairs& pairs) {
    for (const auto& [name, value] : pairs) {
        if (!name.empty()) SetProcessEnv(name.c_str(), value.c_str());
    }
}

void DebugEngine::EnsureSbdebuggerInitialized() {
    std::call_once(g_gSbDebuggerInitOnce, [] {
#ifdef _WIN32
        ApplyDefaultPythonHomeFromDeveco(SystemPythonHomeSeam());
#endif
        const char* pythonHome = std::getenv("LLDB_PYTHON_HOME");
        if (pythonHome != nullptr && pythonHome[0] != '\0') SetProcessEnv("PYTHONHOME", pythonHome);
        PromoteLoadedLibpythonToGlobal();
        lldb::SBDebugger::Initialize();
    });
}

DebugEngine::DebugEngine() : impl(std::make_unique<Impl>()) {
    EnsureSbdebuggerInitialized();
    impl->debugger = lldb::SBDebugger::Create(false);
    // Standard output belongs to the host (an IDE's JVM): what LLDB prints on its own, such as a script's
    // "Stop hook #1 added.", goes to standard error with the other diagnostics.
    impl->debugger.SetOutputFileHandle(stderr, false);
    impl->debugger.SetAsync(false);
}

DebugEngine::~DebugEngine() {
    impl->eventCallback = nullptr;  // nothing is reported during teardown
    if (impl->process.IsValid()) Detach();
    if (impl->debugger.IsValid()) {
        lldb::SBDebugger::Destroy(impl->debugger);
        impl->debugger = lldb::SBDebugger();
    }
    impl->target = lldb::SBTarget();
    impl->process = lldb::SBProcess();
    impl->platform = lldb::SBPlatform();
}

void DebugEngine::SetEventCallback(std::function<void(const DebugEvent&)> callback) {
    impl->eventCallback = std::move(callback);
}

void DebugEngine::ClearEventCallback() { impl->eventCallback = nullptr; }

void DebugEngine::EmitEvent(const DebugEvent& event) {
    if (impl->eventCallback) impl->eventCallback(event);
}

bool DebugEngine::Detach() {
    if (!impl->process.IsValid()) return false;
    ClearFrameVariablesPageCache();  // the cached values belong to this process
    // The breakpoints come out first, whatever the process is doing. A hot
    // breakpoint with a condition keeps LLDB's private-state thread evaluating it
    // and resuming the process by itself, so an interrupt finds no quiet moment
    // and a detach could meet that thread mid-stop (a crash inside LLDB). Without
    // traps the process runs plainly, and none is left behind in its code if the
    // detach below fails half-way.
    lldb::SBTarget target = impl->process.GetTarget();
    const std::vector<lldb::break_id_t> suspended = SuspendBreakpoints(target);
    // Detaching while LLDB still handles a stop (a breakpoint hit just after a
    // resume, say) races its stop processing against the teardown of threads and
    // breakpoint sites and can crash the host. So the process is first brought to
    // rest with every stop published; only then is it let go.
    const RestOutcome rest = BringProcessToRest(impl->process, impl->listener, kDetachRestBudgetMs);
    if (rest == RestOutcome::TimedOut) {
        LogFlow("[ENGINE_FLOW][detach] WARN process did not come to rest in %dms\n", kDetachRestBudgetMs);
    }
    if (rest != RestOutcome::Gone) {
        const lldb::pid_t pid = impl->process.GetProcessID();
        lldb::SBError error = impl->process.Detach();
        if (error.Fail()) {
            impl->process.Destroy();
        } else {
            lldb::SBPlatform platform = impl->platform.IsValid() && impl->platform.IsConnected()
                                            ? impl->platform
                                            : impl->debugger.GetSelectedPlatform();
            if (!ReleasePendingStop(platform, pid)) {
                LogFlow("[ENGINE_FLOW][detach] WARN could not send SIGCONT to pid %llu after the detach\n",
                        static_cast<unsigned long long>(pid));
            }
        }
    }
    impl->process = lldb::SBProcess();
    RestoreBreakpoints(target, suspended);  // they are the session's, for the next attach
    return true;
}

void DebugEngine::SetEnvironmentVariables(const EnvPairs& pairs) {
    if (&pairs != &impl->envPairs) impl->envPairs = pairs;
    ApplyProcessEnvPairs(impl->envPairs);
}

uint64_t DebugEngine::GetDebuggerHandle() const { return impl->debugger.IsValid() ? 1 : 0; }
uint64_t DebugEngine::GetTargetHandle() const { return impl->target.IsValid() ? 1 : 0; }
uint64_t DebugEngine::GetProcessHandle() const { return impl->process.IsValid() ? 1 : 0; }

}  // namespace lldb_debug

void TerminateLldb() {
    if (!lldb_debug::g_gLldbTerminated.exchange(true)) lldb::SBDebugger::Terminate();
}
