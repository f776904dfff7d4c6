/*
 * Maps LLDB's raw stop reason and copies the thread's first two stop-reason data values into
 * breakpointId and watchpointId; a field with no datum keeps its StopInfo default.
 */
#include "stack/stop_info.h"

#include <lldb/API/LLDB.h>

#include "debug_engine.h"

namespace lldb_debug {

StopInfo ReadStopInfo(lldb::SBThread& thread, int lldbReason) {
    StopInfo info;
    info.reason = static_cast<StopReason>(StopReasonFromLldb(lldbReason));
    const size_t data = thread.IsValid() ? thread.GetStopReasonDataCount() : 0;
    if (data >= 1) info.breakpointId = static_cast<int32_t>(thread.GetStopReasonDataAtIndex(0));
    if (data >= 2) info.watchpointId = static_cast<int32_t>(thread.GetStopReasonDataAtIndex(1));
    return info;
}

}  // namespace lldb_debug
