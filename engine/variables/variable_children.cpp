// The children of the value a variable id names, listed from Kotlin memory or as
// LLDB lists them, converted only within the requested window.
#include "variables/variable_children.h"

#include "support/log.h"
#include "variables/child_enumeration.h"
#include "variables/frame_variable_roots.h"
#include "variables/kotlin_field_storage.h"
#include "variables/kotlin_memory_objects.h"
#include "variables/scalar_array_children.h"
#include "variables/sbvalue_to_variable.h"
#include "variables/variable_id_resolution.h"
#include "variables/variable_ids.h"

namespace lldb_debug {
namespace {

// Builds the parent text passed to each child's conversion: name and type joined by a space, or
// whichever one is non-empty. For example, "v" and "int[4]" give "v int[4]".
std::string ParentTypeText(lldb::SBValue& value) {
    const std::string name = NameOf(value);
    const std::string type = value.GetTypeName() != nullptr ? value.GetTypeName() : "";
    if (!name.empty() && !type.empty()) return name + " " + type;
    return name.empty() ? type : name;
}

// Kotlin objects that decode from memory are listed from there, without
// evaluating anything or waking the formatter script.
KotlinMemoryChildResult ListFromKotlinMemory(ChildRequest& r, lldb::SBValue& root) {
    // The NonSyntheticReads guard covers only the memory listing and is restored before returning,
    // whatever the outcome.
    NonSyntheticReads raw(root);
    KotlinMemoryChildRequest request;
    request.frame = &r.frame;
    request.root = root;
    request.path = &r.parts->childPath;
    // The id parts go into the request so that children listed from memory get ids in the same
    // scheme as those built here.
    request.tid = static_cast<int32_t>(r.parts->thread);
    request.fid = static_cast<int32_t>(r.parts->frame);
    request.varIndex = static_cast<int32_t>(r.parts->variable);
    request.rootName = &r.parts->rootName;
    request.first = r.window.first;
    request.end = r.window.end;
    KotlinMemoryChildResult memory = ListKotlinMemoryChildren(request);
    raw.Restore();
    return memory;
}

void LogEnumeration(ChildRequest& r, lldb::SBValue& resolved, ChildEnumeration& e) {
    lldb::SBValue ns = resolved.GetNonSyntheticValue();
    // Flags whether the non-synthetic value's child count differs from the count the enumeration
    // resolved.
    const bool switched = ns.IsValid() && ns.GetNumChildren() != e.resolvedCount;
    LogWrite(
        "[VAR_FLOW][getVariableChildren] enum id=%s fn=%s rootLock_len=%zu root=%s type=%s numChild(syn)=%u "
        "numChild(used)=%u nonSynSwitch=%d\n",
        r.id->c_str(), OrUnknown(r.frame.GetFunctionName()), r.parts->rootName.size(), OrUnknown(e.enumValue.GetName()),
        OrUnknown(e.enumValue.GetTypeName()), e.resolvedCount, e.enumValue.GetNumChildren(), switched ? 1 : 0);
}

void LogListedChild(size_t index, const std::string& childId, const Variable& record) {
    LogWrite("[VAR_FLOW][getVariableChildren]   [%zu] child id=%s name=%s hasChildren=%d numChildren=%d\n", index,
             childId.c_str(), record.name.empty() ? "?" : record.name.c_str(), record.hasChildren ? 1 : 0,
             static_cast<int>(record.numChildren));
}

}  // namespace

// Resolves the id's root and tries the Kotlin memory lister first. Otherwise it walks the child
// path through LLDB and lists the enumeration that DecideChildEnumeration picks, converting only
// the window. times is written without a null check, so callers must pass one.
std::vector<Variable> ListChildrenOfId(DebugEngine::Impl& impl, ChildRequest& r, Stopwatch& watch,
                                       ChildFetchTimes* times) {
    std::vector<Variable> out;
    const std::string& id = *r.id;
    const ChildWindow& window = r.window;
    lldb::SBFrame& frame = r.frame;
    lldb::SBValue root = ResolveIdRoot(impl, r.thread, frame, r.parts->frame, r.parts->variable, r.parts->rootName,
                                         r.parts->childPath);
    ListedChild resolved;
    if (root.IsValid()) {
        KotlinMemoryChildResult memory = ListFromKotlinMemory(r, root);
        size_t walkFrom = 0;
        switch (memory.outcome) {
            case KotlinMemoryOutcome::Listed:
                LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] KOTLIN_MEMORY branch id=%s out=%zu\n",
                      id.c_str(), memory.children.size());
                times->branch = ChildFetchTimes::Branch::KotlinMemory;
                times->listed = memory.children.size();
                // Kotlin memory rows are already windowed, so they are returned as they are.
                return std::move(memory.children);
            case KotlinMemoryOutcome::Failed:
                LogIf(LogChannel::VariableChildrenDiag, "[VAR_FLOW][getVariableChildren] resolveRoot failed id=%s\n",
                      id.c_str());
                // A decode failure ends the listing with no rows, rather than falling back to
                // LLDB.
                return out;
            case KotlinMemoryOutcome::Handoff:
                // The memory lister resolved part of the path. The walk resumes from its value and
                // skips the path entries it consumed.
                root = memory.handoff;
                walkFrom = memory.consumed;
                break;
            case KotlinMemoryOutcome::NotApplicable:
                break;
        }
        if (root.IsValid()) resolved = WalkIdPath(frame, root, r.parts->childPath, walkFrom);
    }
    // Reached both when the root is invalid and when the walk fails; either way no children are
    // listed.
    if (!resolved.value.IsValid()) {
        LogIf(LogChannel::VariableChildrenDiag, "[VAR_FLOW][getVariableChildren] resolveRoot failed id=%s\n",
              id.c_str());
        return out;
    }
    // A Kotlin scalar shown from its storage has nothing below it, nor has a
    // reference that fails validation (its row announced none).
    if (resolved.scalarStorage || UntrustedKotlinReference(frame, resolved.value)) return out;
    // The first lap ends here, so resolveMs includes the Kotlin memory attempt and the path walk.
    times->resolveMs = watch.LapMs();

    ChildEnumeration e = DecideChildEnumeration(frame, resolved.value);
    times->pickMs = watch.LapMs();
    if (LogChannelOn(LogChannel::VariableChildrenDiag)) LogEnumeration(r, resolved.value, e);
    // Computed once from the enumeration's value and shared by every child row.
    const std::string parentType = ParentTypeText(e.enumValue);

    // A child's id is the parent's path extended by the suffix ChildPathSuffix gives for the
    // branch and index, with the thread, frame, variable and root name kept.
    auto makeId = [&](ChildBranch branch, uint32_t i) {
        std::vector<int32_t> childPath = r.parts->childPath;
        const std::vector<int32_t> suffix = ChildPathSuffix(branch, i);
        childPath.insert(childPath.end(), suffix.begin(), suffix.end());
        return MakeVariableId(static_cast<int32_t>(r.parts->thread), static_cast<int32_t>(r.parts->frame),
                              static_cast<int32_t>(r.parts->variable), childPath, r.parts->rootName);
    };
    // Lists children [0, n) of the enumeration, converting only the window. A child
    // that LLDB cannot produce is left out, so positions count valid children only
    // and a window selects exactly what slicing the full list would.
    auto listChildren = [&](uint32_t n, bool logEach) {
        size_t position = 0;
        uint32_t i = 0;
        // LLDB makes every child of a plain (non-synthetic) value below its count, so
        // a window can start at its own index; a formatter's children may be missing
        // and are counted one by one.
        if (window.first > 0 && !e.list.IsSynthetic() && window.first < n) {
            i = static_cast<uint32_t>(window.first);
            position = window.first;
        }
        // The loop stops once the window's end position is reached, so children past the window
        // are never fetched.
        for (; i < n && position < window.end; ++i) {
            watch.LapMs();
            ListedChild child = ChildOf(e, static_cast<int32_t>(i));
            times->sumChildMs += watch.LapMs();
            if (!child.value.IsValid()) continue;
            // Position advances for every valid child, wanted or not. For a synthetic list with
            // window [2,4) and child 1 invalid, indices 3 and 4 are converted.
            if (!window.Wants(position++)) continue;
            const std::string childId = makeId(e.branch, i);
            // Kotlin scalar storage children are shown as their scalar; all others go through the
            // generic conversion.
            Variable record = child.scalarStorage
                                  ? KotlinScalarStorageToVariable(frame, child.value, childId, parentType)
                                  : SbValueToVariable(frame, child.value, childId, parentType);
            times->sumConvertMs += watch.LapMs();
            if (logEach && LogChannelOn(LogChannel::VariableFlow)) LogListedChild(i, childId, record);
            out.push_back(std::move(record));
        }
    };

    // An array of scalars is read with one memory read and formatted from the bytes.
    auto listScalarArray = [&](lldb::SBValue& array, uint32_t n) {
        // This lap discards time spent before the call, so sumConvertMs counts only the bulk read
        // and formatting.
        watch.LapMs();
        const size_t before = out.size();
        ScalarArrayChildrenRequest request;
        request.frame = &frame;
        request.array = &array;
        request.childCount = n;
        request.first = window.first;
        request.end = window.end;
        request.parentTypeName = &parentType;
        request.idOf = [&](uint32_t index) { return makeId(e.branch, index); };
        // On false nothing was appended and out is unchanged, so the caller can fall back cleanly.
        if (!AppendScalarArrayChildren(request, &out)) return false;
        times->sumConvertMs += watch.LapMs();
        if (LogChannelOn(LogChannel::VariableFlow)) {
            for (size_t k = before; k < out.size(); ++k) {
                // The bulk path appends one row per element from window.first, so the offset gives
                // each row's child index.
                LogListedChild(window.first + (k - before), out[k].variableId, out[k]);
            }
        }
        return true;
    };

    // A pointer to a single object gets one child, its pointee, named with a leading star. The id
    // uses index 0 even when the window skips it.
    if (e.branch == ChildBranch::PointerDerefSingle) {
        const std::string childId = makeId(e.branch, 0);
        watch.LapMs();
        if (window.Wants(0)) {
            Variable record = SbValueToVariable(frame, e.object, childId, parentType);
            record.name = "*" + record.name;
            out.push_back(std::move(record));
        }
        times->convertMs = watch.LapMs();
        LogIf(LogChannel::VariableFlow,
              "[VAR_FLOW][getVariableChildren] POINTER branch -> 1 synthetic child *deref child_variableId=%s\n",
              childId.c_str());
        times->branch = ChildFetchTimes::Branch::PointerDerefSingle;
        return out;
    }
    if (e.branch == ChildBranch::PointerDerefMulti) {
        // Several pointees share the windowed loop, without the per-child log lines.
        listChildren(e.count, false);
        times->branch = ChildFetchTimes::Branch::PointerDerefMulti;
        times->count = e.count;
        return out;
    }

    // A pointer that reaches the default path got no deref branch; this is logged, and the pointer
    // is then listed like any other value.
    if (e.pointer) {
        LogIf(LogChannel::VariableFlow,
              "[VAR_FLOW][getVariableChildren] POINTER materialize invalid (ObjHeader* expr fallback also failed)\n");
    }
    watch.LapMs();
    const uint32_t n = e.count;
    times->countMs = watch.LapMs();
    LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] iterating GetChildAtIndex n=%u\n", n);
    // The bulk scalar path is tried first. Any refusal falls back to listing child by child with
    // per-child logging.
    if (!listScalarArray(e.list, n)) listChildren(n, true);
    LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] END count=%zu id=%s\n", out.size(), id.c_str());
    times->branch = ChildFetchTimes::Branch::DefaultEnum;
    times->count = n;
    times->listed = out.size();
    return out;
}

// Writes one timing line naming the branch that listed the children. Branch::None writes nothing
// and returns before the flush.
void WriteChildFetchTimingLine(const std::string& id, const ChildFetchTimes& t, const Stopwatch& watch) {
    switch (t.branch) {
        case ChildFetchTimes::Branch::None:
            return;
        case ChildFetchTimes::Branch::KotlinMemory:
            LogWrite("[TIMING] getVariableChildren branch=KOTLIN_MEMORY id=%s total_ms=%.3f n=%zu\n", id.c_str(),
                     watch.ElapsedMs(), t.listed);
            break;
        case ChildFetchTimes::Branch::PointerDerefSingle:
            LogWrite(
                "[TIMING] getVariableChildren branch=POINTER_DEREF_SINGLE id=%s resolve_ms=%.3f "
                "enum_pick_ms=%.3f sbValueToVariable_ms=%.3f total_ms=%.3f\n",
                id.c_str(), t.resolveMs, t.pickMs, t.convertMs, watch.ElapsedMs());
            break;
        case ChildFetchTimes::Branch::PointerDerefMulti:
            LogWrite(
                "[TIMING] getVariableChildren branch=POINTER_DEREF_MULTI id=%s resolve_ms=%.3f enum_pick_ms=%.3f "
                "sum_GetChildAtIndex_ms=%.3f sum_sbValueToVariable_ms=%.3f total_ms=%.3f nd=%u\n",
                id.c_str(), t.resolveMs, t.pickMs, t.sumChildMs, t.sumConvertMs, watch.ElapsedMs(), t.count);
            break;
        case ChildFetchTimes::Branch::DefaultEnum:
            LogWrite(
                "[TIMING] getVariableChildren branch=DEFAULT_ENUM id=%s resolve_ms=%.3f enum_pick_ms=%.3f "
                "GetNumChildren_ms=%.3f sum_GetChildAtIndex_ms=%.3f sum_sbValueToVariable_ms=%.3f total_ms=%.3f "
                "n=%u out=%zu\n",
                id.c_str(), t.resolveMs, t.pickMs, t.countMs, t.sumChildMs, t.sumConvertMs, watch.ElapsedMs(), t.count,
                t.listed);
            break;
    }
    // Flushed after each line so the timing appears even if the process stops soon after.
    LogFlush();
}

}  // namespace lldb_debug
