// The engine's variable requests: pick the thread and frame, then read a page of
// frame variables, the children a variable id names, or a dotted name path.
#include <cstdio>

#include "session/engine_impl.h"
#include "stack/thread_lookup.h"
#include "support/log.h"
#include "support/stopwatch.h"
#include "variables/frame_variable_roots.h"
#include "variables/kotlin_memory_objects.h"
#include "variables/scalar_array_children.h"
#include "variables/sbvalue_to_variable.h"
#include "variables/variable_id_resolution.h"
#include "variables/variable_ids.h"
#include "variables/variable_pages.h"

namespace lldb_debug {
namespace {

// The thread a page reads, as the request picked it.
struct PageThread {
    int32_t asked;     // the request's thread number, for the diagnostic lines
    int32_t idThread;  // the thread number its variable ids carry
    const char* label;
    lldb::SBThread thread;
};

// Validates the picked thread and its frame and writes the engine-flow line.
bool PickVariablesPageThreadAndFrame(const PageThread& pick, int32_t f, lldb::SBFrame* frame) {
    const int32_t t = pick.asked;
    lldb::SBThread thread = pick.thread;
    if (!thread.IsValid()) {
        LogFlow("[ENGINE_FLOW][getVariables] FAIL no thread T%d F%d (after %s)\n", t, f, pick.label);
        return false;
    }
    *frame = thread.GetFrameAtIndex(static_cast<uint32_t>(f));
    if (!frame->IsValid()) {
        LogFlow("[ENGINE_FLOW][getVariables] FAIL invalid frame T%d F%d lldb_tid=%llu pick=%s\n", t, f,
                static_cast<unsigned long long>(thread.GetThreadID()), pick.label);
        return false;
    }
    LogFlow("[ENGINE_FLOW][getVariables] T%d F%d pick=%s lldb_tid=%llu pc=0x%llx fn=%s\n", t, f, pick.label,
            static_cast<unsigned long long>(thread.GetThreadID()), static_cast<unsigned long long>(frame->GetPC()),
            OrUnknown(frame->GetFunctionName()));
    return true;
}

// ---- children ----

// Which children of the resolved value are converted: [first, end) of the records
// the full listing would produce. The full listing is first = 0, end = SIZE_MAX.
struct ChildWindow {
    size_t first = 0;
    size_t end = SIZE_MAX;
    bool Wants(size_t position) const { return position >= first && position < end; }
};

std::string JoinPath(const std::vector<int32_t>& path) {
    std::string text;
    for (size_t i = 0; i < path.size(); ++i) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%s%d", i == 0 ? "" : ",", path[i]);
        text += buffer;
    }
    return text;
}

std::string ParentTypeText(lldb::SBValue& value) {
    const std::string name = NameOf(value);
    const std::string type = value.GetTypeName() != nullptr ? value.GetTypeName() : "";
    if (!name.empty() && !type.empty()) return name + " " + type;
    return name.empty() ? type : name;
}

std::vector<Variable> CollectVariableChildrenBody(DebugEngine::Impl& impl, const std::string& id,
                                                  const ChildWindow& window) {
    // Phase times for the optional timing lines; no clock is read while they are off.
    Stopwatch watch(LogChannelOn(LogChannel::ChildFetchTiming));
    std::vector<Variable> out;
    LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] START id=%s\n", id.c_str());
    lldb::SBProcess process = impl.process;
    if (!process.IsValid()) return out;

    uint32_t tid = 0, fid = 0, varIndex = 0;
    std::vector<int32_t> path;
    std::string rootName;
    if (!ParseVariableId(id, {&tid, &fid, &varIndex, &path, &rootName})) {
        LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] ParseVariableId FAILED\n");
        return out;
    }
    if (LogChannelOn(LogChannel::VariableFlow)) {
        LogWrite("[VAR_FLOW][getVariableChildren] parsed tid=%d fid=%d varIndex=%d rootNameLock_len=%zu path=[%s]\n",
                 static_cast<int>(tid), static_cast<int>(fid), static_cast<int>(varIndex), rootName.size(),
                 JoinPath(path).c_str());
    }
    uint32_t pinnedIndexId = 0;
    lldb::SBThread thread = IndexIdOfThreadNumber(tid, &pinnedIndexId)
                                ? ThreadByIndexId(process, IndexId(pinnedIndexId))
                                : ThreadOfVariableId(process, PositionOrSelected(static_cast<int32_t>(tid)));
    if (!thread.IsValid()) {
        LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] GetThreadAtIndex(%d) invalid\n",
              static_cast<int>(tid));
        return out;
    }
    lldb::SBFrame frame = thread.GetFrameAtIndex(fid);
    if (!frame.IsValid()) {
        LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] GetFrameAtIndex(%d) invalid\n",
              static_cast<int>(fid));
        return out;
    }
    // Counting the frames unwinds the whole stack: only for the log line.
    if (LogChannelOn(LogChannel::VariableFlow)) {
        LogWrite("[VAR_FLOW][getVariableChildren] thread lldb_tid=%llu frames=%u\n",
                 static_cast<unsigned long long>(thread.GetThreadID()), thread.GetNumFrames());
    }

    lldb::SBValue root = ResolveIdRoot(impl, thread, frame, fid, varIndex, rootName, path);
    ListedChild resolved;
    if (root.IsValid()) {
        // Kotlin objects that decode from memory are listed from there, without
        // evaluating anything or waking the formatter script.
        NonSyntheticReads raw(root);
        KotlinMemoryChildRequest request;
        request.frame = &frame;
        request.root = root;
        request.path = &path;
        request.tid = static_cast<int32_t>(tid);
        request.fid = static_cast<int32_t>(fid);
        request.varIndex = static_cast<int32_t>(varIndex);
        request.rootName = &rootName;
        request.first = window.first;
        request.end = window.end;
        KotlinMemoryChildResult memory = ListKotlinMemoryChildren(request);
        raw.Restore();
        size_t walkFrom = 0;
        switch (memory.outcome) {
            case KotlinMemoryOutcome::Listed:
                LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] KOTLIN_MEMORY branch id=%s out=%zu\n",
                      id.c_str(), memory.children.size());
                if (watch.on()) {
                    LogWrite("[TIMING] getVariableChildren branch=KOTLIN_MEMORY id=%s total_ms=%.3f n=%zu\n",
                             id.c_str(), watch.ElapsedMs(), memory.children.size());
                    LogFlush();
                }
                return std::move(memory.children);
            case KotlinMemoryOutcome::Failed:
                LogIf(LogChannel::VariableChildrenDiag, "[VAR_FLOW][getVariableChildren] resolveRoot failed id=%s\n",
                      id.c_str());
                return out;
            case KotlinMemoryOutcome::Handoff:
                root = memory.handoff;
                walkFrom = memory.consumed;
                break;
            case KotlinMemoryOutcome::NotApplicable:
                break;
        }
        if (root.IsValid()) resolved = WalkIdPath(frame, root, path, walkFrom);
    }
    if (!resolved.value.IsValid()) {
        LogIf(LogChannel::VariableChildrenDiag, "[VAR_FLOW][getVariableChildren] resolveRoot failed id=%s\n",
              id.c_str());
        return out;
    }
    // A Kotlin scalar shown from its storage has nothing below it.
    if (resolved.scalarStorage) return out;
    const double resolveMs = watch.LapMs();

    ChildEnumeration e = DecideChildEnumeration(frame, resolved.value);
    const double pickMs = watch.LapMs();
    if (LogChannelOn(LogChannel::VariableChildrenDiag)) {
        lldb::SBValue ns = resolved.value.GetNonSyntheticValue();
        const bool switched = ns.IsValid() && ns.GetNumChildren() != e.resolvedCount;
        LogWrite(
            "[VAR_FLOW][getVariableChildren] enum id=%s fn=%s rootLock_len=%zu root=%s type=%s numChild(syn)=%u "
            "numChild(used)=%u nonSynSwitch=%d\n",
            id.c_str(), OrUnknown(frame.GetFunctionName()), rootName.size(), OrUnknown(e.enumValue.GetName()),
            OrUnknown(e.enumValue.GetTypeName()), e.resolvedCount, e.enumValue.GetNumChildren(), switched ? 1 : 0);
    }
    const std::string parentType = ParentTypeText(e.enumValue);

    double sumChildMs = 0;
    double sumConvertMs = 0;
    auto makeId = [&](ChildBranch branch, uint32_t i) {
        std::vector<int32_t> childPath = path;
        const std::vector<int32_t> suffix = ChildPathSuffix(branch, i);
        childPath.insert(childPath.end(), suffix.begin(), suffix.end());
        return MakeVariableId(static_cast<int32_t>(tid), static_cast<int32_t>(fid), static_cast<int32_t>(varIndex),
                              childPath, rootName);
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
        for (; i < n && position < window.end; ++i) {
            watch.LapMs();
            ListedChild child = ChildOf(e, static_cast<int32_t>(i));
            sumChildMs += watch.LapMs();
            if (!child.value.IsValid()) continue;
            if (!window.Wants(position++)) continue;
            const std::string childId = makeId(e.branch, i);
            Variable record = child.scalarStorage
                                  ? KotlinScalarStorageToVariable(frame, child.value, childId, parentType)
                                  : SbValueToVariable(frame, child.value, childId, parentType);
            sumConvertMs += watch.LapMs();
            if (logEach) {
                LogIf(LogChannel::VariableFlow,
                      "[VAR_FLOW][getVariableChildren]   [%u] child id=%s name=%s hasChildren=%d numChildren=%d\n", i,
                      childId.c_str(), record.name.empty() ? "?" : record.name.c_str(), record.hasChildren ? 1 : 0,
                      static_cast<int>(record.numChildren));
            }
            out.push_back(std::move(record));
        }
    };

    // An array of scalars is read with one memory read and formatted from the bytes.
    auto listScalarArray = [&](lldb::SBValue& array, uint32_t n) {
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
        if (!AppendScalarArrayChildren(request, &out)) return false;
        sumConvertMs += watch.LapMs();
        if (LogChannelOn(LogChannel::VariableFlow)) {
            for (size_t k = before; k < out.size(); ++k) {
                const Variable& record = out[k];
                LogWrite("[VAR_FLOW][getVariableChildren]   [%zu] child id=%s name=%s hasChildren=%d numChildren=%d\n",
                         window.first + (k - before), record.variableId.c_str(),
                         record.name.empty() ? "?" : record.name.c_str(), record.hasChildren ? 1 : 0,
                         static_cast<int>(record.numChildren));
            }
        }
        return true;
    };

    if (e.branch == ChildBranch::PointerDerefSingle) {
        const std::string childId = makeId(e.branch, 0);
        watch.LapMs();
        if (window.Wants(0)) {
            Variable record = SbValueToVariable(frame, e.object, childId, parentType);
            record.name = "*" + record.name;
            out.push_back(std::move(record));
        }
        const double convertMs = watch.LapMs();
        LogIf(LogChannel::VariableFlow,
              "[VAR_FLOW][getVariableChildren] POINTER branch -> 1 synthetic child *deref child_variableId=%s\n",
              childId.c_str());
        if (watch.on()) {
            LogWrite(
                "[TIMING] getVariableChildren branch=POINTER_DEREF_SINGLE id=%s resolve_ms=%.3f "
                "enum_pick_ms=%.3f sbValueToVariable_ms=%.3f total_ms=%.3f\n",
                id.c_str(), resolveMs, pickMs, convertMs, watch.ElapsedMs());
            LogFlush();
        }
        return out;
    }
    if (e.branch == ChildBranch::PointerDerefMulti) {
        listChildren(e.count, false);
        if (watch.on()) {
            LogWrite(
                "[TIMING] getVariableChildren branch=POINTER_DEREF_MULTI id=%s resolve_ms=%.3f enum_pick_ms=%.3f "
                "sum_GetChildAtIndex_ms=%.3f sum_sbValueToVariable_ms=%.3f total_ms=%.3f nd=%u\n",
                id.c_str(), resolveMs, pickMs, sumChildMs, sumConvertMs, watch.ElapsedMs(), e.count);
            LogFlush();
        }
        return out;
    }

    if (e.pointer) {
        LogIf(LogChannel::VariableFlow,
              "[VAR_FLOW][getVariableChildren] POINTER materialize invalid (ObjHeader* expr fallback also failed)\n");
    }
    watch.LapMs();
    const uint32_t n = e.count;
    const double countMs = watch.LapMs();
    LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] iterating GetChildAtIndex n=%u\n", n);
    if (!listScalarArray(e.list, n)) listChildren(n, true);
    LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] END count=%zu id=%s\n", out.size(), id.c_str());
    if (watch.on()) {
        LogWrite(
            "[TIMING] getVariableChildren branch=DEFAULT_ENUM id=%s resolve_ms=%.3f enum_pick_ms=%.3f "
            "GetNumChildren_ms=%.3f sum_GetChildAtIndex_ms=%.3f sum_sbValueToVariable_ms=%.3f total_ms=%.3f "
            "n=%u out=%zu\n",
            id.c_str(), resolveMs, pickMs, countMs, sumChildMs, sumConvertMs, watch.ElapsedMs(), n, out.size());
        LogFlush();
    }
    return out;
}

}  // namespace

namespace {

DebugEngine::FrameVariablesPageResult CollectVariablesPage(DebugEngine::Impl& impl, PageThread& pick,
                                                           int32_t frameIndex, int32_t offset, int32_t count) {
    const int32_t threadIndex = pick.asked;
    DebugEngine::FrameVariablesPageResult result;
    if (offset < 0) offset = 0;
    lldb::SBFrame frame;
    if (!PickVariablesPageThreadAndFrame(pick, frameIndex, &frame)) return result;
    lldb::SBThread& sbThread = pick.thread;
    lldb::SBValueList list = FrameVariables(frame);
    const uint32_t rawCount = list.GetSize();
    LogVariablesPageRawLocalsDiag({threadIndex, frameIndex, &sbThread, &frame, &list, rawCount});
    std::vector<uint32_t> indices;
    bool filtered = false;
    std::shared_ptr<const FrameLayout> layout;
    BuildVariablesPageFilteredIndices(impl,
                                      {&sbThread, &frame, &list, rawCount, frameIndex, &indices, &filtered, &layout});
    result.totalFiltered = static_cast<int32_t>(indices.size());
    const SliceBounds slice = ClampSlice(indices.size(), offset, count);
    if (slice.end > slice.first) {
        result.variables.reserve(slice.end - slice.first);
        AppendVariablesPageResultSlice(impl, {pick.idThread, frameIndex, &sbThread, &frame, &list, &indices,
                                              slice.first, slice.end, &result, filtered, layout.get()});
        if (LogChannelOn(LogChannel::VariableFlow)) {
            LogWrite("[VAR_FLOW][getVariables] END page=%zu total_filtered=%d\n", result.variables.size(),
                     result.totalFiltered);
        }
    }
    return result;
}

}  // namespace

DebugEngine::FrameVariablesPageResult DebugEngine::GetVariablesPage(PositionOrSelected thread, int32_t frameIndex,
                                                                    int32_t offset, int32_t count) const {
    lldb::SBProcess process = impl->process;
    if (!process.IsValid()) return {};
    PageThread pick{thread.value, thread.value, "", {}};
    pick.thread = PickThreadZeroMeansSelected(process, thread, &pick.label);
    return CollectVariablesPage(*impl, pick, frameIndex, offset, count);
}

DebugEngine::FrameVariablesPageResult DebugEngine::GetVariablesPage(ThreadPosition position, int32_t frameIndex,
                                                                    int32_t offset, int32_t count) const {
    lldb::SBProcess process = impl->process;
    if (!process.IsValid()) return {};
    // Its ids name the thread by index id, so they keep reading it when the
    // selection or the thread's place in the list changes.
    lldb::SBThread thread = ThreadAtPosition(process, position);
    const int32_t pinned = thread.IsValid() ? ThreadNumberOfIndexId(thread.GetIndexID()) : -1;
    PageThread pick{position.value, pinned >= 0 ? pinned : position.value, "GetThreadAtIndex", thread};
    return CollectVariablesPage(*impl, pick, frameIndex, offset, count);
}

std::vector<Variable> DebugEngine::GetVariables(PositionOrSelected thread, int32_t frameIndex) const {
    return GetVariablesPage(thread, frameIndex, 0, 2147483647).variables;
}

std::vector<Variable> DebugEngine::GetVariables(ThreadPosition position, int32_t frameIndex) const {
    return GetVariablesPage(position, frameIndex, 0, 2147483647).variables;
}

void DebugEngine::ClearFrameVariablesPageCache() {
    if (!impl) return;
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->pageCacheStop = 0;
    impl->pageCacheRawCount = 0;
    impl->pageCacheIndices.clear();
    impl->pageCacheLayout.reset();
    impl->pageCacheFrameIndex = -1;
    impl->pageCacheThreadId = 0;
    impl->pageCachePc = 0;
    impl->rootValues.Clear();
    impl->scalarRows.Clear();
}

std::vector<Variable> DebugEngine::GetVariableChildren(const std::string& variableId) const {
    return CollectVariableChildrenBody(*impl, variableId, ChildWindow{});
}

std::vector<Variable> DebugEngine::GetVariableChildrenRange(const std::string& variableId, int32_t start,
                                                            int32_t count) const {
    if (count <= 0 || start < 0) return {};
    ChildWindow window;
    window.first = static_cast<size_t>(start);
    window.end = window.first + static_cast<size_t>(count);
    return CollectVariableChildrenBody(*impl, variableId, window);
}

std::vector<Variable> DebugEngine::GetChildVariablesByPath(PositionOrSelected pick, int32_t frameIndex,
                                                           const std::string& path) const {
    lldb::SBProcess process = impl->process;
    if (!process.IsValid() || path.empty()) return {};
    const std::vector<std::string> names = SplitDottedPath(path);
    if (names.empty()) return {};
    // The id built below is resolved with the page's thread pick, so the root is looked up there too.
    lldb::SBThread thread = PickThreadAtPositionElseSelected(process, pick);
    if (!thread.IsValid()) return {};
    const int32_t threadIndex = pick.value;
    lldb::SBFrame frame = thread.GetFrameAtIndex(static_cast<uint32_t>(frameIndex));
    if (!frame.IsValid()) return {};
    lldb::SBValueList list = FrameVariables(frame);
    const uint32_t size = list.GetSize();
    const StopPosition stop = ReadStopPosition(frame);
    for (uint32_t k = 0; k < size; ++k) {
        lldb::SBValue value = FrameVariableAt(list, k);
        if (!value.IsValid() || NameOf(value) != names[0] || !value.IsInScope() || !ReachedBySourceOrder(stop, value)) {
            continue;
        }
        std::vector<int32_t> indices;
        if (names.size() > 1) {
            lldb::SBValue root = RootForStop(*impl, thread, static_cast<uint32_t>(frameIndex), k, value);
            NonSyntheticReads raw(root);
            const KotlinMemoryOutcome memory = KotlinMemoryNamePath(frame, root, names, &indices);
            raw.Restore();
            if (memory == KotlinMemoryOutcome::Failed) return {};
            if (memory == KotlinMemoryOutcome::NotApplicable &&
                !WalkVariablePathAfterRoot(frame, root, names, &indices)) {
                return {};
            }
        }
        return GetVariableChildren(MakeVariableId(threadIndex, frameIndex, static_cast<int32_t>(k), indices, names[0]));
    }
    return {};
}

}  // namespace lldb_debug

