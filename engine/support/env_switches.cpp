/*
 * Reads environment switches by three rules over the raw getenv value: flags, off-switches and
 * numbers. Every named switch calls getenv again at each use, and SetProcessEnv writes the
 * variables those reads see.
 */
#include "support/env_switches.h"

#include <cstdlib>
#include <cstring>

namespace lldb_debug {

// Unset, "" and anything starting with '0' are off. "1", "yes" and even "false" are on.
bool FlagValueOn(const char* value) { return value != nullptr && value[0] != '\0' && value[0] != '0'; }

// Unset and "" are on. Only the exact text "0" turns it off.
bool OffSwitchValueOn(const char* value) { return value == nullptr || std::strcmp(value, "0") != 0; }

// Base 0 reads "0x10" as 16 and "010" as 8. Text without leading digits gives 0, not the fallback.
uint64_t NumberValueOr(const char* value, uint64_t fallback) {
    if (value == nullptr) return fallback;
    return std::strtoull(value, nullptr, 0);
}

// The first value turns it on for exactly "1" or anything starting with y or Y. Any other first
// value, "0" included, leaves the answer to FlagValueOn of the second.
bool VarChildrenDiagValueOn(const char* skylarkValue, const char* variableFlowValue) {
    if (skylarkValue != nullptr &&
        (std::strcmp(skylarkValue, "1") == 0 || skylarkValue[0] == 'y' || skylarkValue[0] == 'Y')) {
        return true;
    }
    return FlagValueOn(variableFlowValue);
}

bool EnvFlag(const char* name) { return FlagValueOn(std::getenv(name)); }
bool EnvOffSwitch(const char* name) { return OffSwitchValueOn(std::getenv(name)); }
uint64_t EnvNumber(const char* name, uint64_t fallback) { return NumberValueOr(std::getenv(name), fallback); }

// No variable is read, so the engine-flow channel stays on.
bool LldbDebugEngineFlow() { return true; }
bool LldbDebugStepTiming() { return EnvFlag("LLDB_DEBUG_STEP_TIMING"); }
bool LldbDebugThreadSource() { return EnvFlag("LLDB_DEBUG_THREAD_SOURCE"); }
bool LldbDebugStopSnapshot() { return EnvFlag("LLDB_DEBUG_STOP_SNAPSHOT"); }
bool LldbDebugChildFetchTiming() { return EnvFlag("LLDB_DEBUG_CHILD_FETCH_TIMING"); }
bool LldbDebugVariableFlow() { return EnvFlag("LLDB_DEBUG_VARIABLE_FLOW"); }
bool VariableDiagVerbose() {
    return VarChildrenDiagValueOn(std::getenv("SKYLARK_DIAG_VAR_CHILDREN"), std::getenv("LLDB_DEBUG_VARIABLE_FLOW"));
}
bool LldbDebugSbvalueToVarTiming() { return EnvFlag("LLDB_DEBUG_SBVALUE_TO_VAR_TIMING"); }
bool LldbDebugKotlinTypeResolve() { return EnvFlag("LLDB_DEBUG_KOTLIN_TYPE_RESOLVE"); }
bool LldbKotlinRuntimeTypeEnabled() { return EnvOffSwitch("LLDB_KOTLIN_RUNTIME_TYPE"); }
bool LldbKotlinMemoryFqcnEnabled() { return EnvOffSwitch("LLDB_KOTLIN_MEMORY_FQCN"); }
bool LldbKotlinMemoryFieldsEnabled() { return EnvOffSwitch("LLDB_KOTLIN_MEMORY_FIELDS"); }
bool LldbDebugNoFrameLayouts() { return EnvFlag("LLDB_DEBUG_NO_FRAME_LAYOUTS"); }
bool NativescopeNoRelay() { return EnvFlag("NATIVESCOPE_NO_RELAY"); }

// _putenv_s on Windows, setenv with overwrite elsewhere.
void SetProcessEnv(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

}  // namespace lldb_debug
