// Frame variables as pages, children and name paths read them: the frame's list, one
// variable in its plain form, and each root read afresh once per stop.
#pragma once

#include <lldb/API/LLDB.h>

#include <cstdint>
#include <string>

#include "state/engine_impl.h"

namespace lldb_debug {

const char* OrUnknown(const char* text);
std::string NameOf(lldb::SBValue& value);

lldb::SBValueList FrameVariables(lldb::SBFrame& frame);

// A frame variable without its formatter (synthetic) form: see the definition.
lldb::SBValue FrameVariableAt(lldb::SBValueList& list, uint32_t index);

// The frame variable at rawIndex as read afresh for the current stop, kept for the stop.
lldb::SBValue RootForStop(DebugEngine::Impl& impl, lldb::SBThread& thread, uint32_t frameIndex, uint32_t rawIndex,
                          lldb::SBValue& frameValue);

}  // namespace lldb_debug
