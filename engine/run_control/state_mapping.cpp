/*
 * Translates LLDB's numeric process states and stop reasons into the engine's own values, and
 * turns an LLDB file spec into a path string.
 */
#include <lldb/API/LLDB.h>

#include "debug_engine.h"
#include "support/path_join.h"

namespace lldb_debug {

// States 1 through 11 pass through unchanged; any other value, negatives included, becomes 0.
int ProcessStateFromLldb(int lldbState) { return (lldbState >= 1 && lldbState <= 11) ? lldbState : 0; }

int StopReasonFromLldb(int lldbReason) {
    switch (lldbReason) {
        case 2:  // trace
        case 8:  // plan complete
            return static_cast<int>(StopReason::Step);
        case 3: return static_cast<int>(StopReason::Breakpoint);
        case 4: return static_cast<int>(StopReason::Watchpoint);
        case 5: return static_cast<int>(StopReason::Signal);
        case 6: return static_cast<int>(StopReason::Exception);
        case 7: return static_cast<int>(StopReason::Exec);
        case 9: return static_cast<int>(StopReason::ThreadExiting);
        default: return static_cast<int>(StopReason::None);
    }
}

std::string FileSpecToPath(const lldb::SBFileSpec& spec) {
    if (!spec.IsValid()) return "";
    char buffer[4096];
    buffer[0] = '\0';
    const uint32_t len = spec.GetPath(buffer, sizeof buffer);
    // When LLDB writes nothing or an empty path, the path is rebuilt by joining directory and
    // filename; an invalid spec gives an empty string.
    if (len != 0 && buffer[0] != '\0') return buffer;
    return JoinDirectoryAndFilename(spec.GetDirectory(), spec.GetFilename());
}

}  // namespace lldb_debug
