// The debugger engine: one object per debugging session, wrapping LLDB's SB API.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debug_records.h"
#include "support/outcome.h"
#include "thread_numbers.h"

namespace lldb {
class SBFileSpec;
}

namespace lldb_debug {

int ProcessStateFromLldb(int lldbState);
int StopReasonFromLldb(int lldbReason);
std::string FileSpecToPath(const lldb::SBFileSpec& spec);

// Writes the pairs (non-empty names only) into the host process environment.
void ApplyProcessEnvPairs(const EnvPairs& pairs);

// Calls that can fail give an Outcome: the value, or the reason there is none.
// Requests that name their thread by id fail with FailureKind::NoSuchThread when
// no thread has the id (also without a process).
class DebugEngine {
public:
    struct Impl;

    struct FrameVariablesPageResult {
        int32_t totalFiltered = 0;
        std::vector<Variable> variables;
    };

    struct DisassemblyInstruction {
        uint64_t address = 0;
        std::string machineCode;
        std::string mnemonic;
        std::string operands;
        std::string comment;
        bool currentInstruction = false;
    };

    DebugEngine();
    ~DebugEngine();
    DebugEngine(const DebugEngine&) = delete;
    DebugEngine& operator=(const DebugEngine&) = delete;

    // ---- object, callback, environment ----
    void SetEventCallback(std::function<void(const DebugEvent&)> callback);
    void ClearEventCallback();
    void EmitEvent(const DebugEvent& event);
    bool Detach();
    void SetEnvironmentVariables(const EnvPairs& pairs);
    uint64_t GetDebuggerHandle() const;
    uint64_t GetTargetHandle() const;
    uint64_t GetProcessHandle() const;

    // ---- platform, target, attach ----
    // An unknown platform fails before any network traffic.
    Outcome<void> ConnectPlatform(const std::string& platformName, const std::string& url);
    // The older interface's connect: always the platform "remote-ohos".
    Outcome<void> ConnectPlatform(const std::string& url);
    Outcome<void> CreateTarget();
    Outcome<AttachedProcess> Attach(int64_t pid);
    void SyncProcessFromTarget();
    ProcessInfo GetProcessInfo() const;
    bool HasProcess() const;

    // ---- search paths, scripts, commands ----
    bool AppendExecSearchPaths(const std::string& path);
    bool SetExecSearchPaths(const std::vector<std::string>& paths);
    bool AppendDebugFileSearchPaths(const std::string& path);
    bool ImportKotlinScript(const std::string& scriptPath, std::string* output);
    bool HandleInterpreterCommand(const std::string& command, std::string* output);

    // ---- run control ----
    // Each only starts the action; the stop it leads to comes through the events.
    // A thread id of none (or of no thread) means the selected thread.
    Outcome<void> ContinueProcess(ThreadId threadId);
    Outcome<void> ContinueProcess();
    Outcome<void> StopProcess();
    Outcome<void> StepOver(ThreadId threadId);
    Outcome<void> StepOver();
    Outcome<void> StepInto(ThreadId threadId);
    Outcome<void> StepInto();
    Outcome<void> StepOut(ThreadId threadId);
    Outcome<void> StepOut();
    Outcome<void> StepInstructionInto(ThreadId threadId);
    Outcome<void> StepInstructionOver(ThreadId threadId);
    Outcome<void> RunToAddress(uint64_t address, ThreadId threadId);

    // ---- events ----
    bool WaitForEvent(int timeoutSeconds, DebugEvent& event);
    bool WaitForStopEvent(int timeoutSeconds);

    // ---- threads and frames ----
    std::vector<Thread> GetThreads() const;
    std::vector<Thread> GetThreadsPreview(uint32_t maxThreads) const;
    std::vector<Thread> GetThreadsFull() const;
    std::vector<Frame> GetFrames(ThreadPosition position) const;
    Outcome<std::vector<Frame>> GetFrames(ThreadId threadId) const;
    uint32_t GetThreadCount() const;
    uint32_t GetThreadNumFramesByLldbId(ThreadId threadId) const;
    // The low 32 bits of the selected thread's id; none when nothing is selected.
    ThreadId GetSelectedThreadId() const;
    Outcome<void> SetSelectedThread(ThreadPosition position);
    Outcome<void> SetSelectedThreadByThreadId(ThreadId threadId);
    Outcome<void> SetSelectedThreadByIndexId(IndexId indexId);
    // A valid thread stays selected even when the frame turns out invalid.
    Outcome<void> SetSelectedFrame(ThreadPosition position, int32_t frameIndex);
    Outcome<void> SetSelectedThreadAndFrame(ThreadId threadId, int32_t frameIndex);

    // ---- breakpoints ----
    Outcome<PlacedBreakpoint> SetBreakpoint(const std::string& file, int line, const std::string& condition,
                                            const std::vector<std::string>& fallbackPaths);
    // The new breakpoint's id.
    Outcome<int> AddBreakpointByLocation(const std::string& file, int line);
    Outcome<int> AddBreakpointByName(const std::string& name);
    Outcome<void> RemoveBreakpoint(int id);
    Outcome<void> SetBreakpointEnabled(int id, bool enabled);
    Outcome<void> SetBreakpointCondition(int id, const std::string& condition);
    Outcome<void> SetBreakpointIgnoreCount(int id, int count);
    std::vector<Breakpoint> GetBreakpoints() const;

    // ---- variables ----
    // A page names its thread by position, 0 meaning the selected thread, or by
    // thread id; the ids of the latter's rows keep naming that very thread when
    // the selection moves on.
    Outcome<FrameVariablesPageResult> GetVariablesPage(PositionOrSelected thread, int32_t frameIndex, int32_t offset,
                                                       int32_t count) const;
    Outcome<std::vector<Variable>> GetVariables(PositionOrSelected thread, int32_t frameIndex) const;
    Outcome<FrameVariablesPageResult> GetVariablesPage(ThreadId threadId, int32_t frameIndex, int32_t offset,
                                                       int32_t count) const;
    Outcome<std::vector<Variable>> GetVariables(ThreadId threadId, int32_t frameIndex) const;
    void ClearFrameVariablesPageCache();
    // The children of the value an id (or a dotted name path) names; a failure
    // says why the id names nothing here.
    Outcome<std::vector<Variable>> GetVariableChildren(const std::string& variableId) const;
    Outcome<std::vector<Variable>> GetVariableChildrenRange(const std::string& variableId, int32_t start,
                                                            int32_t count) const;
    Outcome<std::vector<Variable>> GetChildVariablesByPath(PositionOrSelected thread, int32_t frameIndex,
                                                           const std::string& path) const;

    // ---- machine-level views ----
    std::vector<DisassemblyInstruction> DisassembleAroundFrame(ThreadId threadId, int32_t frameIndex,
                                                               int32_t before, int32_t after);
    std::vector<DisassemblyInstruction> DisassembleFromLoadAddress(uint64_t loadAddress, uint32_t count,
                                                                   ThreadId threadId, int32_t frameIndex);
    // Fails when nothing could be read; a short read is a block with its shortfall.
    Outcome<MemoryBlock> ReadMemory(uint64_t address, uint64_t size);
    std::vector<RegisterSet> GetRegisterSets(ThreadPosition position, int32_t frameIndex);
    // The value of the expression, converted like a variable.
    Outcome<Variable> Evaluate(PositionOrSelected thread, int32_t frameIndex, const std::string& expression);
    Outcome<Variable> Evaluate(ThreadId threadId, int32_t frameIndex, const std::string& expression);

private:
    static void EnsureSbdebuggerInitialized();
    std::unique_ptr<Impl> impl;
};

}  // namespace lldb_debug

// Shuts LLDB down for the whole process, at most once (library unload).
void TerminateLldb();
