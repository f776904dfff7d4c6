// Variable ids and dotted name paths resolved to the values they name, each step
// decided as the listing of its parent decides.
#pragma once

#include <lldb/API/LLDB.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "state/engine_impl.h"
#include "variables/child_enumeration.h"

namespace lldb_debug {

// The root an id names: by index (rebound by name when the raw order changed),
// read afresh for this stop.
lldb::SBValue ResolveIdRoot(DebugEngine::Impl& impl, lldb::SBThread& thread, lldb::SBFrame& frame, uint32_t fid,
                            uint32_t varIndex, const std::string& rootName, const std::vector<int32_t>& path);

// The child path from step `from` on, starting at `start`.
ListedChild WalkIdPath(lldb::SBFrame& frame, lldb::SBValue start, const std::vector<int32_t>& path, size_t from);

// Appends the path indices of names[1..] below `value`; false when one is not listed.
bool WalkVariablePathAfterRoot(lldb::SBFrame& frame, lldb::SBValue value, const std::vector<std::string>& names,
                               std::vector<int32_t>* indices);

std::vector<std::string> SplitDottedPath(const std::string& path);

}  // namespace lldb_debug
