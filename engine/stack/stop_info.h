// A thread's stop reason with its first two data, shared by the thread listings and
// the stop events.
#pragma once

#include "debug_records.h"

namespace lldb {
class SBThread;
}

namespace lldb_debug {

// `lldbReason` is the thread's raw LLDB stop reason, already read by the caller.
// An invalid thread has no data.
StopInfo ReadStopInfo(lldb::SBThread& thread, int lldbReason);

}  // namespace lldb_debug
