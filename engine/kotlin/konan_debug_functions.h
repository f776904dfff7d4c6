// Whether the debugged binary carries the runtime's debug functions
// (Konan_DebugGetTypeName and its kin). A release build has none, and any
// expression that names them or the runtime's header type can only fail there,
// after writing to the app's memory; such expressions are not even tried.
#pragma once

#include <lldb/API/LLDB.h>

namespace lldb_debug {

// Looked up in the target's symbols once per process and set of loaded modules.
bool KonanDebugFunctionsPresent(lldb::SBTarget target);
bool KonanDebugFunctionsPresent(lldb::SBFrame& frame);

}  // namespace lldb_debug
