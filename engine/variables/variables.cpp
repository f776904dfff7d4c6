// The engine's variable requests: pick the thread and frame, then read a page of
// frame variables, the children a variable id names, or a dotted name path.
#include <cstdio>

#include "state/engine_impl.h"
#include "stack/thread_lookup.h"
#include "support/log.h"
#include "support/stopwatch.h"
#include "variables/frame_variable_roots.h"
#include "variables/kotlin_memory_objects.h"
#include "variables/sbvalue_to_variable.h"
#include "variables/variable_children.h"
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

std::string JoinPath(const std::vector<int32_t>& path) {
    std::string text;
    for (size_t i = 0; i < path.size(); ++i) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%s%d", i == 0 ? "" : ",", path[i]);
        text += buffer;
    }
    return text;
}

std::vector<Variable> CollectVariableChildrenBody(DebugEngine::Impl& impl, const std::string& id,
                                                  const ChildWindow& window) {
    // The timing line is written when the request ends, by whichever branch answered it.
    ChildFetchTimes times;
    ScopedTimingLine timing(LogChannelOn(LogChannel::ChildFetchTiming),
                            [&](const Stopwatch& watch) { WriteChildFetchTimingLine(id, times, watch); });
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

    ChildRequest request{&id, tid, fid, varIndex, &path, &rootName, thread, frame, window};
    return ListChildrenOfId(impl, request, timing.watch(), &times);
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
    lldb::SBThread thread = PickThreadZeroMeansSelected(process, pick);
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

