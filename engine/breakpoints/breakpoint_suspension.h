// Taking a target's breakpoints out of the process around a detach, and putting
// the same ones back afterwards so that they apply to the next attach.
#pragma once

#include <lldb/lldb-types.h>

#include <vector>

namespace lldb {
class SBTarget;
}

namespace lldb_debug {

// Disables every enabled breakpoint of `target`, which removes its traps from
// the process's code even while the process runs (LLDB interrupts it for that
// and resumes it). Returns the ids it disabled.
std::vector<lldb::break_id_t> SuspendBreakpoints(lldb::SBTarget& target);

// Enables the breakpoints of `ids` that still exist.
void RestoreBreakpoints(lldb::SBTarget& target, const std::vector<lldb::break_id_t>& ids);

}  // namespace lldb_debug
