// Diagnostic lines that read LLDB objects: source paths and the stop snapshot.
// Plain lines and their switches live in support/log.h.
#pragma once

#include <string>

#include "support/log.h"

namespace lldb {
class SBFileSpec;
class SBProcess;
class SBThread;
}  // namespace lldb

namespace lldb_debug {

void LogLineEntryFilespec(const char* tag, int index, const lldb::SBFileSpec& fileSpec,
                          const std::string& resolvedPath);
void LogStopSnapshot(lldb::SBProcess& process, const char* tag, lldb::SBThread* triggerThread, int bpHint);

// Text of a ProcessState number for log lines ("?" outside 0..11).
const char* ProcessStateName(int state);

}  // namespace lldb_debug
