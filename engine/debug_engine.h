// The debugger engine: one object per debugging session, wrapping LLDB's SB API.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debug_records.h"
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
    ConnectResult ConnectPlatformWithResult(const std::string& platformName, const std::string& url);
    bool ConnectPlatform(const std::string& platformName, const std::string& url);
    bool ConnectPlatform(const std::string& url);
    bool CreateTarget();
    AttachResult AttachWithResult(int64_t pid);
    bool Attach(int64_t pid);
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
    bool ContinueProcess(ThreadId threadId);
    bool ContinueProcess();
    bool StopProcess();
    bool StepOver(ThreadId threadId);
    bool StepOver();
    bool StepInto(ThreadId threadId);
    bool StepInto();
    bool StepOut(ThreadId threadId);
    bool StepOut();
    bool StepInstructionInto(ThreadId threadId);
    bool StepInstructionOver(ThreadId threadId);
    bool RunToAddress(uint64_t address, ThreadId threadId);

    // ---- events ----
    bool WaitForEvent(int timeoutSeconds, DebugEvent& event);
    bool WaitForStopEvent(int timeoutSeconds);

    // ---- threads and frames ----
    std::vector<Thread> GetThreads() const;
    std::vector<Thread> GetThreadsPreview(uint32_t maxThreads) const;
    std::vector<Thread> GetThreadsFull() const;
    std::vector<Frame> GetFrames(ThreadPosition position) const;
    // Requests that name their thread by id (Java's thread ids and frame handles)
    // give nothing when no thread has the id.
    std::optional<std::vector<Frame>> GetFrames(ThreadId threadId) const;
    uint32_t GetThreadCount() const;
    ThreadPosition ResolveThreadProcessIndexById(ThreadId threadId) const;
    uint32_t GetThreadNumFramesByLldbId(ThreadId threadId) const;
    // The low 32 bits of the selected thread's id; none when nothing is selected.
    ThreadId GetSelectedThreadId() const;
    bool SetSelectedThread(ThreadPosition position);
    bool SetSelectedThreadByThreadId(ThreadId threadId);
    bool SetSelectedThreadByIndexId(IndexId indexId);
    bool SetSelectedFrame(ThreadPosition position, int32_t frameIndex);
    bool SetSelectedThreadAndFrame(ThreadId threadId, int32_t frameIndex);

    // ---- breakpoints ----
    BreakpointResult SetBreakpoint(const std::string& file, int line, const std::string& condition,
                                   const std::vector<std::string>& fallbackPaths);
    int AddBreakpointByLocation(const std::string& file, int line);
    int AddBreakpointByName(const std::string& name);
    bool RemoveBreakpoint(int id);
    bool SetBreakpointEnabled(int id, bool enabled);
    bool SetBreakpointCondition(int id, const std::string& condition);
    bool SetBreakpointIgnoreCount(int id, int count);
    std::vector<Breakpoint> GetBreakpoints() const;

    // ---- variables ----
    // A page names its thread by position, 0 meaning the selected thread, or by
    // an exact position; the ids of the latter keep naming that very thread when
    // the selection moves on.
    FrameVariablesPageResult GetVariablesPage(PositionOrSelected thread, int32_t frameIndex, int32_t offset,
                                              int32_t count) const;
    FrameVariablesPageResult GetVariablesPage(ThreadPosition position, int32_t frameIndex, int32_t offset,
                                              int32_t count) const;
    std::vector<Variable> GetVariables(PositionOrSelected thread, int32_t frameIndex) const;
    std::vector<Variable> GetVariables(ThreadPosition position, int32_t frameIndex) const;
    std::optional<FrameVariablesPageResult> GetVariablesPage(ThreadId threadId, int32_t frameIndex, int32_t offset,
                                                             int32_t count) const;
    std::optional<std::vector<Variable>> GetVariables(ThreadId threadId, int32_t frameIndex) const;
    void ClearFrameVariablesPageCache();
    std::vector<Variable> GetVariableChildren(const std::string& variableId) const;
    std::vector<Variable> GetVariableChildrenRange(const std::string& variableId, int32_t start,
                                                   int32_t count) const;
    std::vector<Variable> GetChildVariablesByPath(PositionOrSelected thread, int32_t frameIndex,
                                                  const std::string& path) const;

    // ---- machine-level views ----
    std::vector<DisassemblyInstruction> DisassembleAroundFrame(ThreadId threadId, int32_t frameIndex,
                                                               int32_t before, int32_t after);
    std::vector<DisassemblyInstruction> DisassembleFromLoadAddress(uint64_t loadAddress, uint32_t count,
                                                                   ThreadId threadId, int32_t frameIndex);
    MemoryBlock ReadMemory(uint64_t address, uint64_t size);
    std::vector<RegisterSet> GetRegisterSets(ThreadPosition position, int32_t frameIndex);
    EvalResult Evaluate(PositionOrSelected thread, int32_t frameIndex, const std::string& expression);
    EvalResult Evaluate(ThreadPosition position, int32_t frameIndex, const std::string& expression);
    std::optional<EvalResult> Evaluate(ThreadId threadId, int32_t frameIndex, const std::string& expression);

private:
    static void EnsureSbdebuggerInitialized();
    std::unique_ptr<Impl> impl;
};

}  // namespace lldb_debug

// Shuts LLDB down for the whole process, at most once (library unload).
void TerminateLldb();
