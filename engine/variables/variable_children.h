// The children of the value a variable id names, listed from Kotlin memory or as
// LLDB lists them, converted only within the requested window.
#pragma once

#include <lldb/API/LLDB.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "state/engine_impl.h"
#include "support/stopwatch.h"
#include "variables/variable_ids.h"

namespace lldb_debug {

// Which children of the resolved value are converted: [first, end) of the records
// the full listing would produce. The full listing is first = 0, end = SIZE_MAX.
struct ChildWindow {
    size_t first = 0;
    size_t end = SIZE_MAX;
    bool Wants(size_t position) const { return position >= first && position < end; }
};

// A parsed variable id with the thread and frame picked for it.
struct ChildRequest {
    const std::string* id;
    const VariableIdParts* parts;
    lldb::SBThread thread;
    lldb::SBFrame frame;
    ChildWindow window;
};

// Which way the children were listed and what each phase took, for the timing line.
struct ChildFetchTimes {
    enum class Branch { None, KotlinMemory, PointerDerefSingle, PointerDerefMulti, DefaultEnum };
    Branch branch = Branch::None;  // None: no children listed, no timing line
    double resolveMs = 0;
    double pickMs = 0;
    double countMs = 0;
    double convertMs = 0;  // the one conversion of the single dereference
    double sumChildMs = 0;
    double sumConvertMs = 0;
    uint32_t count = 0;  // children the enumeration has
    size_t listed = 0;   // records returned
};

// Lists the children the request's id names. `watch` times the phases into `times`.
std::vector<Variable> ListChildrenOfId(DebugEngine::Impl& impl, ChildRequest& request, Stopwatch& watch,
                                       ChildFetchTimes* times);

// The [TIMING] getVariableChildren line for what ListChildrenOfId noted; nothing for Branch::None.
void WriteChildFetchTimingLine(const std::string& id, const ChildFetchTimes& times, const Stopwatch& watch);

}  // namespace lldb_debug
