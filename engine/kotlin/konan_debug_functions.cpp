// Presence of the Kotlin/Native runtime's debug functions in the debugged binary.
#include "kotlin/konan_debug_functions.h"

#include <mutex>
#include <vector>

namespace lldb_debug {
namespace {

struct Answer {
    uint32_t processId = 0;
    uint32_t modules = 0;
    bool present = false;
};
constexpr size_t kMaxProcesses = 8;

std::mutex& AnswersMutex() {
    static auto* mutex = new std::mutex;  // never destroyed: engines may outlive static teardown
    return *mutex;
}
std::vector<Answer>& Answers() {
    static auto* answers = new std::vector<Answer>;
    return *answers;
}

}  // namespace

bool KonanDebugFunctionsPresent(lldb::SBTarget target) {
    if (!target.IsValid()) return false;
    lldb::SBProcess process = target.GetProcess();
    const uint32_t processId = process.IsValid() ? process.GetUniqueID() : 0;
    const uint32_t modules = target.GetNumModules();
    {
        std::lock_guard<std::mutex> lock(AnswersMutex());
        for (const Answer& answer : Answers()) {
            if (answer.processId == processId && answer.modules == modules) return answer.present;
        }
    }
    // A symbol table search, local to the host: no request to the debuggee.
    const bool present = target.FindSymbols("Konan_DebugGetTypeName").GetSize() > 0;
    std::lock_guard<std::mutex> lock(AnswersMutex());
    std::vector<Answer>& answers = Answers();
    for (Answer& answer : answers) {
        if (answer.processId == processId) {
            answer = {processId, modules, present};
            return present;
        }
    }
    if (answers.size() >= kMaxProcesses) answers.erase(answers.begin());
    answers.push_back({processId, modules, present});
    return present;
}

bool KonanDebugFunctionsPresent(lldb::SBFrame& frame) {
    return KonanDebugFunctionsPresent(frame.GetThread().GetProcess().GetTarget());
}

}  // namespace lldb_debug
