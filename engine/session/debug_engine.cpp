// Engine object: construction, LLDB's once-per-process start, environment
// handover, callback, detach and teardown.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "session/engine_impl.h"
#include "support/env_switches.h"
#include "support/log.h"
#include "session/process_rest.h"
#include "session/python_home.h"
#include "session/python_symbols.h"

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
    // Detaching while LLDB still handles a stop (a breakpoint hit just after a
    // resume, say) races its stop processing against the teardown of threads and
    // breakpoint sites and can crash the host. So the process is first brought to
    // rest with every stop published; only then is it let go.
    const RestOutcome rest = BringProcessToRest(impl->process, impl->listener, kDetachRestBudgetMs);
    if (rest == RestOutcome::TimedOut) {
        LogFlow("[ENGINE_FLOW][detach] WARN process did not come to rest in %dms\n", kDetachRestBudgetMs);
    }
    if (rest != RestOutcome::Gone) {
        lldb::SBError error = impl->process.Detach();
        if (error.Fail()) impl->process.Destroy();
    }
    impl->process = lldb::SBProcess();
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
