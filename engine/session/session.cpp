// Platform, target, attach, process facts, search paths, script import and
// interpreter commands.

#include <algorithm>

#include "relay/relay_launch.h"
#include "session/command_quoting.h"
#include "state/engine_impl.h"
#include "session/session_failures.h"
#include "stack/thread_lookup.h"
#include "support/env_switches.h"
#include "support/log.h"

namespace lldb_debug {
namespace {

// Result of one interpreter command; null texts from LLDB become empty strings.
struct CommandOutcome {
    bool succeeded = false;
    std::string output;
    std::string error;
};

// Runs `text` through the debugger's command interpreter without adding it to the command history,
// and copies out success plus both texts.
CommandOutcome RunCommand(lldb::SBDebugger& debugger, const std::string& text) {
    lldb::SBCommandReturnObject result;
    lldb::SBCommandInterpreter interpreter = debugger.GetCommandInterpreter();
    interpreter.HandleCommand(text.c_str(), result, false);
    CommandOutcome outcome;
    outcome.succeeded = result.Succeeded();
    if (const char* out = result.GetOutput()) outcome.output = out;
    if (const char* err = result.GetError()) outcome.error = err;
    return outcome;
}

// Output, then a newline and the error text when both are present.
std::string CollectOutput(const CommandOutcome& outcome) {
    std::string text = outcome.output;
    if (!outcome.error.empty()) {
        if (!text.empty()) text += '\n';
        text += outcome.error;
    }
    return text;
}

// The names of the platforms this LLDB was built with, in its order.
std::vector<std::string> AvailablePlatformNames(lldb::SBDebugger& debugger) {
    std::vector<std::string> names;
    const uint32_t count = debugger.GetNumAvailablePlatforms();
    // Collection stops once the list holds one more name than kListedPlatformNames.
    for (uint32_t i = 0; i < count && names.size() <= kListedPlatformNames; ++i) {
        char name[128] = {};
        debugger.GetAvailablePlatformInfoAtIndex(i).GetValueForKey("name").GetStringValue(name, sizeof name);
        // LLDB lists "host" twice (the host platform and its generic entry).
        if (name[0] != '\0' && std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
    }
    return names;
}

// Whether the selected platform says that no process has this id (LLDB's attach
// error for that case only speaks of the process architecture).
bool PlatformHasNoSuchProcess(lldb::SBDebugger& debugger, int64_t pid) {
    // Asks the selected platform about the pid. Only a failed command whose combined text contains
    // "no process information" counts as "no such process".
    const CommandOutcome outcome = RunCommand(debugger, "platform process info " + std::to_string(pid));
    // In asynchronous mode LLDB puts the error text into the output.
    return !outcome.succeeded && CollectOutput(outcome).find("no process information") != std::string::npos;
}

}  // namespace

// Creates the platform by name; an unknown name fails with a message listing the available
// platforms. The platform becomes the selected one only after its connection succeeds.
Outcome<void> DebugEngine::ConnectPlatform(const std::string& platformName, const std::string& url) {
    impl->platform = lldb::SBPlatform(platformName.c_str());
    if (!impl->platform.IsValid()) {
        return Fail(UnknownPlatformMessage(platformName, AvailablePlatformNames(impl->debugger)));
    }
    // Through a relay that outlives this process, so that the program is let
    // go even when the JVM dies without detaching; failures keep naming `url`.
    std::string connectUrl = NativescopeNoRelay() ? std::string() : StartPlatformRelay(url);
    // An empty result means the relay was disabled or did not start, so the plain url is used.
    if (connectUrl.empty()) connectUrl = url;
    lldb::SBPlatformConnectOptions options(connectUrl.c_str());
    lldb::SBError error = impl->platform.ConnectRemote(options);
    if (error.Fail()) {
        return Fail(ConnectFailureMessage(platformName, url, error.GetCString() ? error.GetCString() : ""));
    }
    impl->debugger.SetSelectedPlatform(impl->platform);
    return {};
}

// Connects with the "remote-ohos" platform.
Outcome<void> DebugEngine::ConnectPlatform(const std::string& url) { return ConnectPlatform("remote-ohos", url); }

Outcome<void> DebugEngine::CreateTarget() {
    impl->target = impl->debugger.CreateTarget(nullptr);
    if (!impl->target.IsValid()) return Fail("createTarget failed (empty or invalid SBTarget)");
    return {};
}

// Needs a target from CreateTarget. It applies the stored environment and switches the debugger to
// asynchronous mode, so process events reach impl->listener, where WaitForEvent reads them.
Outcome<AttachedProcess> DebugEngine::Attach(int64_t pid) {
    AttachedProcess result;
    result.pid = pid;
    if (!impl->target.IsValid()) return Fail("target invalid");
    ApplyProcessEnvPairs(impl->envPairs);
    impl->debugger.SetAsync(true);

    lldb::SBError error;
    impl->process = impl->target.AttachToProcessWithID(impl->listener, static_cast<lldb::pid_t>(pid), error);
    if (error.Fail() || !impl->process.IsValid()) {
        const char* text = error.GetCString();
        const std::string reason = text != nullptr ? text : "attach failed";
        // The attach error alone does not say that the pid is missing, so the platform is asked
        // before the failure message is chosen.
        if (PlatformHasNoSuchProcess(impl->debugger, pid)) return Fail(NoSuchProcessMessage(pid, reason));
        return Fail(reason);
    }
    impl->target = impl->process.GetTarget();
    // A process still running after the attach is stopped before its executable and thread are
    // read.
    if (lldb::SBDebugger::StateIsRunningState(impl->process.GetState())) impl->process.Stop();

    if (impl->target.IsValid()) {
        lldb::SBFileSpec exe = impl->target.GetExecutable();
        if (exe.IsValid()) {
            result.executable = FileSpecToPath(exe);
            // Falls back to the bare file name when no full path can be built.
            if (result.executable.empty() && exe.GetFilename() != nullptr) result.executable = exe.GetFilename();
        }
    }
    lldb::SBThread thread = SelectedThreadOrFirst(impl->process);
    if (thread.IsValid()) result.threadId = static_cast<int32_t>(thread.GetThreadID());

    // Reports the state right after the attach through the callback, when one is set.
    DebugEvent event;
    event.type = EventType::StateChanged;
    event.newState = GetProcessInfo().state;
    EmitEvent(event);
    return result;
}

// A target without a valid process leaves the current process in place.
void DebugEngine::SyncProcessFromTarget() {
    if (!impl->target.IsValid()) return;
    lldb::SBProcess process = impl->target.GetProcess();
    if (process.IsValid()) impl->process = process;
}

ProcessInfo DebugEngine::GetProcessInfo() const {
    ProcessInfo info;
    if (!impl->process.IsValid()) return info;
    info.pid = impl->process.GetProcessID();
    // The exit status is read whatever the state is, so it only has meaning once the process has
    // exited.
    info.state = static_cast<ProcessState>(ProcessStateFromLldb(impl->process.GetState()));
    info.exitCode = impl->process.GetExitStatus();
    if (impl->target.IsValid()) {
        lldb::SBFileSpec exe = impl->target.GetExecutable();
        if (exe.IsValid()) info.executable = FileSpecToPath(exe);
    }
    return info;
}

bool DebugEngine::HasProcess() const { return impl->process.IsValid(); }

bool DebugEngine::AppendExecSearchPaths(const std::string& path) {
    // An empty path counts as success and runs no command.
    if (path.empty()) return true;
    return RunCommand(impl->debugger, "settings append target.exec-search-paths " + path).succeeded;
}

// Stops at the first failing path; the paths before it stay appended.
bool DebugEngine::SetExecSearchPaths(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (!path.empty() && !AppendExecSearchPaths(path)) return false;
    }
    return true;
}

bool DebugEngine::AppendDebugFileSearchPaths(const std::string& path) {
    if (path.empty()) return true;
    return RunCommand(impl->debugger, "settings append target.debug-file-search-paths " + path).succeeded;
}

bool DebugEngine::ImportKotlinScript(const std::string& scriptPath, std::string* output) {
    if (scriptPath.empty()) return true;
    // Set before the import, so the variable is already in the environment while the script loads.
    SetProcessEnv("OHOS_KMP_KOTLIN_LLDB_ROOT", scriptPath.c_str());
    // One argument whatever the path holds (Windows installs live under "Program Files").
    const std::string command = "command script import " + QuoteCommandArgument(scriptPath);
    const CommandOutcome outcome = RunCommand(impl->debugger, command);
    // The generation is bumped even when the import fails.
    ++impl->stateGeneration;  // its formatters change what values show
    if (output != nullptr) *output = CollectOutput(outcome);
    if (!outcome.succeeded) {
        LogWrite("[LLDB_IMPORT] failed cmd=%s\n", command.c_str());
        if (!outcome.output.empty()) LogWrite("[LLDB_IMPORT] stdout: %s\n", outcome.output.c_str());
        if (!outcome.error.empty()) LogWrite("[LLDB_IMPORT] stderr: %s\n", outcome.error.c_str());
        LogFlush();
    }
    return outcome.succeeded;
}

bool DebugEngine::HandleInterpreterCommand(const std::string& command, std::string* output) {
    if (command.empty()) return true;
    const CommandOutcome outcome = RunCommand(impl->debugger, command);
    ++impl->stateGeneration;  // e.g. "thread jump" or "register write" change a stopped process
    if (output != nullptr) *output = CollectOutput(outcome);
    return outcome.succeeded;
}

}  // namespace lldb_debug
