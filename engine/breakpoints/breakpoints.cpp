// Breakpoints. LLDB's breakpoint objects are the only store: the engine keeps no
// table of its own and hands out LLDB's ids.
#include <cstdio>

#include "support/diagnostics.h"
#include "state/engine_impl.h"
#include "variables/expression_limits.h"

namespace lldb_debug {
namespace {

// Where a source breakpoint went: the breakpoint, the accepted candidate, the line.
struct FileLineBreakpointCreateResult {
    // Default-constructed and so invalid; SetBreakpoint reads an invalid bp as no candidate taken
    // yet.
    lldb::SBBreakpoint bp;
    std::string path;
    int line = 0;
};

// LLDB numbers its own internal breakpoints (shared-library loading, for one) at
// or below zero; callers only ever own positive ids, so nothing else is touched.
bool IsUserBreakpointId(int id) { return id > 0; }

// A caller's breakpoint by id.
Outcome<lldb::SBBreakpoint> FindUserBreakpoint(lldb::SBTarget& target, int id) {
    if (!target.IsValid()) return Fail("no target");
    lldb::SBBreakpoint bp;
    // Ids at or below zero skip the lookup and leave bp invalid, so they fail below just like
    // unknown ids, and LLDB's internal breakpoints are never returned.
    if (IsUserBreakpointId(id)) bp = target.FindBreakpointByID(static_cast<lldb::break_id_t>(id));
    if (!bp.IsValid()) return Fail("no breakpoint " + std::to_string(id));
    return bp;
}

// The event carries only the type and the id, nothing else about the breakpoint.
DebugEvent BreakpointEvent(EventType type, int id) {
    DebugEvent event;
    event.type = type;
    event.breakpointId = id;
    return event;
}

// Line entry of a location's address; invalid when the location has none.
lldb::SBLineEntry LocationLineEntry(lldb::SBBreakpointLocation location) {
    if (!location.IsValid()) return lldb::SBLineEntry();
    lldb::SBAddress address = location.GetAddress();
    if (!address.IsValid()) return lldb::SBLineEntry();
    return address.GetLineEntry();
}

// Only location 0 is consulted, so a breakpoint with several locations reports the line of its
// first one; with no locations the entry is invalid.
lldb::SBLineEntry FirstLocationLineEntry(lldb::SBBreakpoint& bp) {
    if (bp.GetNumLocations() < 1) return lldb::SBLineEntry();
    return LocationLineEntry(bp.GetLocationAtIndex(0));
}

// Sets `file` from the entry's file spec when it is valid, with its source-path line.
void TakeEntryFile(const lldb::SBLineEntry& entry, const char* tag, int index, std::string& file) {
    lldb::SBFileSpec spec = entry.GetFileSpec();
    if (!spec.IsValid()) return;
    file = FileSpecToPath(spec);
    LogLineEntryFilespec(tag, index, spec, file);
}

// A location without a valid address returns with only locationId set; resolved becomes true once
// a load address is taken, and line, column and file are filled only when a line entry exists.
BreakpointLocation MakeLocation(lldb::SBTarget& target, lldb::SBBreakpointLocation& location, int index) {
    BreakpointLocation out;
    out.locationId = location.GetID();
    lldb::SBAddress address = location.GetAddress();
    if (!address.IsValid()) return out;
    out.address = address.GetLoadAddress(target);
    out.resolved = true;
    lldb::SBLineEntry entry = address.GetLineEntry();
    if (entry.IsValid()) {
        out.line = static_cast<int32_t>(entry.GetLine());
        out.column = static_cast<int32_t>(entry.GetColumn());
        TakeEntryFile(entry, "getBreakpointLocation", index, out.file);
    }
    return out;
}

}  // namespace

// Tries each candidate path in turn and keeps the first one LLDB places at one or more locations.
// The condition is checked before any breakpoint is created, so a refused condition leaves the
// target unchanged.
Outcome<PlacedBreakpoint> DebugEngine::SetBreakpoint(const std::string& file, int line, const std::string& condition,
                                                     const std::vector<std::string>& fallbackPaths) {
    if (!impl->target.IsValid()) return Fail("target invalid");
    // LLDB parses a condition at every hit on its own thread; one its stack
    // cannot take must never get there.
    if (std::string violation = ExpressionLimitViolation(condition, kMaxConditionBytes); !violation.empty()) {
        return Fail("condition refused: " + violation);
    }
    // Order matters: file first, then the fallbacks as given, with empty strings dropped; e.g.
    // file "" with fallbacks {"a.kt","b.kt"} yields {a.kt, b.kt}.
    std::vector<std::string> candidates;
    if (!file.empty()) candidates.push_back(file);
    for (const std::string& path : fallbackPaths) {
        if (!path.empty()) candidates.push_back(path);
    }
    if (candidates.empty()) return Fail("no file or fallback paths");
    // LLDB accepts any path, placing it nowhere when the debug info names the file
    // differently; such a pending breakpoint only stands when no later candidate
    // places one, or the fallback paths could never take effect.
    FileLineBreakpointCreateResult created;
    FileLineBreakpointCreateResult pending;
    for (const std::string& candidate : candidates) {
        lldb::SBBreakpoint bp = impl->target.BreakpointCreateByLocation(candidate.c_str(), static_cast<uint32_t>(line));
        if (!bp.IsValid()) continue;
        // Example: a.kt yields a valid breakpoint with 0 locations and becomes pending; b.kt
        // yields 2 locations, becomes created and ends the loop, and the a.kt breakpoint is
        // deleted below.
        if (bp.GetNumLocations() > 0) {
            created = {bp, candidate, line};
            break;
        }
        // Only the first unplaced breakpoint is kept; any later unplaced one is deleted at once,
        // so at most one survives the loop.
        if (pending.bp.IsValid()) {
            impl->target.BreakpointDelete(bp.GetID());
        } else {
            pending = {bp, candidate, line};
        }
    }
    // With no placed candidate, the first pending one stands; with one placed, the pending
    // breakpoint is deleted so no stray extra remains in the target.
    if (!created.bp.IsValid()) {
        created = pending;
    } else if (pending.bp.IsValid()) {
        impl->target.BreakpointDelete(pending.bp.GetID());
    }
    if (!created.bp.IsValid()) return Fail("breakpoint create failed for all paths");
    lldb::SBBreakpoint& bp = created.bp;
    PlacedBreakpoint result;
    result.resolvedFile = created.path;
    result.resolvedLine = created.line;
    lldb::SBLineEntry entry = FirstLocationLineEntry(bp);
    if (entry.IsValid()) {
        result.resolvedLine = static_cast<int32_t>(entry.GetLine());
        TakeEntryFile(entry, "setBreakpoint_resolved_loc0", 0, result.resolvedFile);
    }
    // Set only after placement, since the breakpoint must exist first; an empty condition leaves
    // it unconditional.
    if (!condition.empty()) bp.SetCondition(condition.c_str());
    result.breakpointId = static_cast<int32_t>(bp.GetID());
    result.locationCount = static_cast<int32_t>(bp.GetNumLocations());
    // Emitted only on success, after the id and location count are known.
    EmitEvent(BreakpointEvent(EventType::BreakpointAdded, result.breakpointId));
    return result;
}

namespace {

// Announces a breakpoint LLDB created and gives its id.
Outcome<int> Added(DebugEngine& engine, lldb::SBBreakpoint bp) {
    // Both Add methods share this path, so when LLDB gives an invalid breakpoint the call fails
    // and no event is emitted.
    if (!bp.IsValid()) return Fail("LLDB created no breakpoint");
    const int id = static_cast<int>(bp.GetID());
    engine.EmitEvent(BreakpointEvent(EventType::BreakpointAdded, id));
    return id;
}

}  // namespace

Outcome<int> DebugEngine::AddBreakpointByLocation(const std::string& file, int line) {
    if (!impl->target.IsValid()) return Fail("no target");
    return Added(*this, impl->target.BreakpointCreateByLocation(file.c_str(), static_cast<uint32_t>(line)));
}

Outcome<int> DebugEngine::AddBreakpointByName(const std::string& name) {
    if (!impl->target.IsValid()) return Fail("no target");
    if (name.empty()) return Fail("no function name");
    return Added(*this, impl->target.BreakpointCreateByName(name.c_str(), nullptr));
}

Outcome<void> DebugEngine::RemoveBreakpoint(int id) {
    if (!impl->target.IsValid()) return Fail("no target");
    // A false return from BreakpointDelete covers ids LLDB does not know; both cases give the same
    // failure and emit no event.
    if (!IsUserBreakpointId(id) || !impl->target.BreakpointDelete(static_cast<lldb::break_id_t>(id))) {
        return Fail("no breakpoint " + std::to_string(id));
    }
    EmitEvent(BreakpointEvent(EventType::BreakpointRemoved, id));
    return {};
}

Outcome<void> DebugEngine::SetBreakpointEnabled(int id, bool enabled) {
    Outcome<lldb::SBBreakpoint> bp = FindUserBreakpoint(impl->target, id);
    if (!bp) return bp.failure();
    bp->SetEnabled(enabled);
    // The event is emitted even when nothing changed, e.g. enabling an already enabled breakpoint.
    EmitEvent(BreakpointEvent(EventType::BreakpointChanged, id));
    return {};
}

Outcome<void> DebugEngine::SetBreakpointCondition(int id, const std::string& condition) {
    Outcome<lldb::SBBreakpoint> bp = FindUserBreakpoint(impl->target, id);
    if (!bp) return bp.failure();
    // The id is looked up first, so an unknown id is reported before any condition problem; unlike
    // SetBreakpoint, no event is emitted here.
    if (std::string violation = ExpressionLimitViolation(condition, kMaxConditionBytes); !violation.empty()) {
        return Fail("condition refused: " + violation);
    }
    bp->SetCondition(condition.c_str());
    return {};
}

Outcome<void> DebugEngine::SetBreakpointIgnoreCount(int id, int count) {
    Outcome<lldb::SBBreakpoint> bp = FindUserBreakpoint(impl->target, id);
    if (!bp) return bp.failure();
    bp->SetIgnoreCount(static_cast<uint32_t>(count));
    return {};
}

// Rebuilds every record from LLDB on each call, since nothing is cached; an invalid breakpoint at
// an index is skipped.
std::vector<Breakpoint> DebugEngine::GetBreakpoints() const {
    std::vector<Breakpoint> result;
    lldb::SBTarget& target = impl->target;
    if (!target.IsValid()) return result;
    const uint32_t n = target.GetNumBreakpoints();
    for (uint32_t i = 0; i < n; ++i) {
        lldb::SBBreakpoint bp = target.GetBreakpointAtIndex(i);
        if (!bp.IsValid()) continue;
        Breakpoint out;
        out.id = static_cast<int32_t>(bp.GetID());
        out.enabled = bp.IsEnabled();
        if (const char* condition = bp.GetCondition()) out.condition = condition;
        out.hitCount = bp.GetHitCount();
        out.ignoreCount = bp.GetIgnoreCount();
        lldb::SBLineEntry entry = FirstLocationLineEntry(bp);
        if (entry.IsValid()) {
            out.line = static_cast<int32_t>(entry.GetLine());
            TakeEntryFile(entry, "getBreakpoints", static_cast<int>(i), out.file);
        }
        lldb::SBStringList names;
        bp.GetNames(names);
        // functionName takes the first of the names LLDB lists for the breakpoint and stays empty
        // when it has none.
        if (names.GetSize() >= 1 && names.GetStringAtIndex(0) != nullptr) out.functionName = names.GetStringAtIndex(0);
        const size_t locations = bp.GetNumLocations();
        for (size_t j = 0; j < locations; ++j) {
            lldb::SBBreakpointLocation location = bp.GetLocationAtIndex(static_cast<uint32_t>(j));
            // Invalid locations are skipped, so locations can hold fewer entries than
            // GetNumLocations reports, and the index given to MakeLocation is LLDB's index, not
            // the vector position.
            if (!location.IsValid()) continue;
            out.locations.push_back(MakeLocation(target, location, static_cast<int>(j)));
        }
        result.push_back(std::move(out));
    }
    return result;
}

}  // namespace lldb_debug
