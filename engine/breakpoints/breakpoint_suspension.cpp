/*
 * Disables each valid, enabled breakpoint of a target and returns their ids, then later re-enables
 * breakpoints by those ids. Breakpoints that were already disabled are not recorded, so a restore
 * never enables one the user had turned off. Both functions do nothing on an invalid target.
 */
#include "breakpoints/breakpoint_suspension.h"

#include <lldb/API/LLDB.h>

namespace lldb_debug {

std::vector<lldb::break_id_t> SuspendBreakpoints(lldb::SBTarget& target) {
    std::vector<lldb::break_id_t> suspended;
    if (!target.IsValid()) return suspended;
    const uint32_t count = target.GetNumBreakpoints();
    for (uint32_t i = 0; i < count; ++i) {
        lldb::SBBreakpoint bp = target.GetBreakpointAtIndex(i);
        if (!bp.IsValid() || !bp.IsEnabled()) continue;
        bp.SetEnabled(false);
        suspended.push_back(bp.GetID());
    }
    return suspended;
}

void RestoreBreakpoints(lldb::SBTarget& target, const std::vector<lldb::break_id_t>& ids) {
    if (!target.IsValid()) return;
    for (const lldb::break_id_t id : ids) {
        lldb::SBBreakpoint bp = target.FindBreakpointByID(id);
        if (bp.IsValid()) bp.SetEnabled(true);
    }
}

}  // namespace lldb_debug
