// Presence of the Kotlin/Native runtime's debug functions in the debugged binary.
#include "kotlin/konan_debug_functions.h"

#include "support/process_slots.h"

namespace lldb_debug {
namespace {

struct Answer {
    bool known = false;
    uint32_t modules = 0;
    bool present = false;
};
constexpr size_t kMaxProcesses = 8;

ProcessSlots<Answer>& Answers() {
    static auto* answers = new ProcessSlots<Answer>(kMaxProcesses);
    return *answers;
}

}  // namespace

bool KonanDebugFunctionsPresent(lldb::SBTarget target) {
    if (!target.IsValid()) return false;
    lldb::SBProcess process = target.GetProcess();
    const uint32_t processId = process.IsValid() ? process.GetUniqueID() : 0;
    const uint32_t modules = target.GetNumModules();
    const Answer kept = Answers().With(processId, [](Answer& answer, bool) { return answer; });
    if (kept.known && kept.modules == modules) return kept.present;
    // A symbol table search, local to the host: no request to the debuggee.
    const bool present = target.FindSymbols("Konan_DebugGetTypeName").GetSize() > 0;
    Answers().With(processId, [&](Answer& answer, bool) { answer = {true, modules, present}; });
    return present;
}

bool KonanDebugFunctionsPresent(lldb::SBFrame& frame) {
    return KonanDebugFunctionsPresent(frame.GetThread().GetProcess().GetTarget());
}

}  // namespace lldb_debug
