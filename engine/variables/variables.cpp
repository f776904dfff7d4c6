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
    // The request's thread number as given, used only in the log lines; the rows carry idThread
    // instead.
    int32_t asked;     // the request's thread number, for the diagnostic lines
    int32_t idThread;  // the thread number its variable ids carry
    // How the thread was picked: "GetThreadAtIndex" for a thread-id request, or whatever
    // PickThreadZeroMeansSelected writes back. It appears only in the engine-flow lines.
    const char* label;
    // Left invalid when the pick found no thread, and PickVariablesPageFrame rejects it before
    // reading any frame.
    lldb::SBThread thread;
};

// The picked thread's frame, with the engine-flow line.
Outcome<lldb::SBFrame> PickVariablesPageFrame(const PageThread& pick, int32_t f) {
    const int32_t t = pick.asked;
    lldb::SBThread thread = pick.thread;
    // An invalid thread fails before any frame is read, and the log line names the pick that
    // produced it.
    if (!thread.IsValid()) {
        LogFlow("[ENGINE_FLOW][getVariables] FAIL no thread T%d F%d (after %s)\n", t, f, pick.label);
        return Fail("no thread T" + std::to_string(t));
    }
    // A negative f wraps to a very large unsigned index here, which the validity check below then
    // reports as no frame at that index.
    lldb::SBFrame frame = thread.GetFrameAtIndex(static_cast<uint32_t>(f));
    if (!frame.IsValid()) {
        LogFlow("[ENGINE_FLOW][getVariables] FAIL invalid frame T%d F%d lldb_tid=%llu pick=%s\n", t, f,
                static_cast<unsigned long long>(thread.GetThreadID()), pick.label);
        return Fail(NoFrameAtIndex(f));
    }
    // On success the line records the native thread id, pc and function name, so a wrong pick can
    // be traced in the log.
    LogFlow("[ENGINE_FLOW][getVariables] T%d F%d pick=%s lldb_tid=%llu pc=0x%llx fn=%s\n", t, f, pick.label,
            static_cast<unsigned long long>(thread.GetThreadID()), static_cast<unsigned long long>(frame.GetPC()),
            OrUnknown(frame.GetFunctionName()));
    return frame;
}

// Renders a child path as comma-separated numbers, e.g. {2,0,5} gives "2,0,5" and an empty path
// gives an empty string. The 24-byte buffer fits a comma plus any int32 with its sign and the
// terminator.
std::string JoinPath(const std::vector<int32_t>& path) {
    std::string text;
    for (size_t i = 0; i < path.size(); ++i) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%s%d", i == 0 ? "" : ",", path[i]);
        text += buffer;
    }
    return text;
}

// Parses the id of a children request, with its diagnostic lines.
Outcome<VariableIdParts> ParseChildrenId(const std::string& id) {
    // A parse failure is handed back unchanged, and the caller returns it as the request's
    // failure.
    Outcome<VariableIdParts> parts = ParseVariableId(id);
    if (!parts) {
        LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] ParseVariableId FAILED\n");
        return parts;
    }
    // The path is joined only when the channel is on, so the string work is skipped otherwise.
    if (LogChannelOn(LogChannel::VariableFlow)) {
        LogWrite("[VAR_FLOW][getVariableChildren] parsed tid=%d fid=%d varIndex=%d rootNameLock_len=%zu path=[%s]\n",
                 static_cast<int>(parts->thread), static_cast<int>(parts->frame), static_cast<int>(parts->variable),
                 parts->rootName.size(), JoinPath(parts->childPath).c_str());
    }
    return parts;
}

struct ThreadAndFrame {
    lldb::SBThread thread;
    lldb::SBFrame frame;
};

// The thread and frame an id names, with their diagnostic lines.
Outcome<ThreadAndFrame> PickIdFrame(lldb::SBProcess& process, const VariableIdParts& parts) {
    // pinnedIndexId is filled only when the thread number carries an index id. The thread is then
    // found by that id; otherwise the number goes to ThreadOfVariableId as a position.
    uint32_t pinnedIndexId = 0;
    ThreadAndFrame picked;
    picked.thread = IndexIdOfThreadNumber(parts.thread, &pinnedIndexId)
                        ? ThreadByIndexId(process, IndexId(pinnedIndexId))
                        : ThreadOfVariableId(process, PositionOrSelected(static_cast<int32_t>(parts.thread)));
    if (!picked.thread.IsValid()) {
        LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] GetThreadAtIndex(%d) invalid\n",
              static_cast<int>(parts.thread));
        return Fail("no thread T" + std::to_string(static_cast<int>(parts.thread)) + " for the variable id");
    }
    // The frame number comes from the id as is; a number past the thread's stack fails with the
    // same message a page request gives.
    picked.frame = picked.thread.GetFrameAtIndex(parts.frame);
    if (!picked.frame.IsValid()) {
        LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] GetFrameAtIndex(%d) invalid\n",
              static_cast<int>(parts.frame));
        return Fail(NoFrameAtIndex(static_cast<int32_t>(parts.frame)));
    }
    // Counting the frames unwinds the whole stack: only for the log line.
    if (LogChannelOn(LogChannel::VariableFlow)) {
        LogWrite("[VAR_FLOW][getVariableChildren] thread lldb_tid=%llu frames=%u\n",
                 static_cast<unsigned long long>(picked.thread.GetThreadID()), picked.thread.GetNumFrames());
    }
    return picked;
}

// Parse, pick, then list.
Outcome<std::vector<Variable>> CollectVariableChildrenBody(DebugEngine::Impl& impl, const std::string& id,
                                                  const ChildWindow& window) {
    // The timing line is written when the request ends, by whichever branch answered it.
    ChildFetchTimes times;
    // times is declared before timing so it outlives it: locals are destroyed in reverse order,
    // and the lambda reads times when timing ends.
    ScopedTimingLine timing(LogChannelOn(LogChannel::ChildFetchTiming),
                            [&](const Stopwatch& watch) { WriteChildFetchTimingLine(id, times, watch); });
    LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] START id=%s\n", id.c_str());
    lldb::SBProcess process = impl.process;
    // Every early failure below returns through the same scope, so the timing object still
    // finishes for it.
    if (!process.IsValid()) return Fail("no process");
    const Outcome<VariableIdParts> parts = ParseChildrenId(id);
    if (!parts) return parts.failure();
    const Outcome<ThreadAndFrame> picked = PickIdFrame(process, *parts);
    if (!picked) return picked.failure();
    // request holds the addresses of id and the parsed parts, which stay alive for the
    // ListChildrenOfId call that follows.
    ChildRequest request{&id, &*parts, picked->thread, picked->frame, window};
    return ListChildrenOfId(impl, request, timing.watch(), &times);
}

Outcome<DebugEngine::FrameVariablesPageResult> CollectVariablesPage(DebugEngine::Impl& impl, PageThread& pick,
                                                                    int32_t frameIndex, int32_t offset,
                                                                    int32_t count) {
    // The asked number feeds only the diagnostic line; rows are built with pick.idThread.
    const int32_t threadIndex = pick.asked;
    DebugEngine::FrameVariablesPageResult result;
    // A negative offset starts the page at the first shown variable; count is left for ClampSlice
    // to bound.
    if (offset < 0) offset = 0;
    Outcome<lldb::SBFrame> picked = PickVariablesPageFrame(pick, frameIndex);
    if (!picked) return picked.failure();
    lldb::SBFrame& frame = *picked;
    lldb::SBThread& sbThread = pick.thread;
    // rawCount counts every variable the frame lists, before any filtering.
    lldb::SBValueList list = FrameVariables(frame);
    const uint32_t rawCount = list.GetSize();
    LogVariablesPageRawLocalsDiag({threadIndex, frameIndex, &sbThread, &frame, &list, rawCount});
    std::vector<uint32_t> indices;
    bool filtered = false;
    std::shared_ptr<const FrameLayout> layout;
    // Fills indices with the raw list positions the frame shows. filtered and layout then tell
    // AppendVariablesPageResultSlice whether values still need switching and which rows are plain
    // scalars.
    BuildVariablesPageFilteredIndices(impl,
                                      {&sbThread, &frame, &list, rawCount, frameIndex, &indices, &filtered, &layout});
    // totalFiltered is the whole shown count, not the page size.
    result.totalFiltered = static_cast<int32_t>(indices.size());
    const SliceBounds slice = ClampSlice(indices.size(), offset, count);
    // With an empty slice, the result still carries totalFiltered but no rows, and no END line is
    // logged.
    if (slice.end > slice.first) {
        result.variables.reserve(slice.end - slice.first);
        // Rows get pick.idThread so their ids name the thread the way child requests look it up.
        // filtered becomes valuesPrepared, and the layout is lent as a raw pointer while the
        // shared_ptr above keeps it alive.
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

Outcome<DebugEngine::FrameVariablesPageResult> DebugEngine::GetVariablesPage(PositionOrSelected thread,
                                                                             int32_t frameIndex, int32_t offset,
                                                                             int32_t count) const {
    lldb::SBProcess process = impl->process;
    if (!process.IsValid()) return Fail("no process");
    // Here asked and idThread are the same number, so ids carry the request's own thread number;
    // label starts empty and is set by the pick.
    PageThread pick{thread.value, thread.value, "", {}};
    pick.thread = PickThreadZeroMeansSelected(process, thread, &pick.label);
    return CollectVariablesPage(*impl, pick, frameIndex, offset, count);
}

Outcome<DebugEngine::FrameVariablesPageResult> DebugEngine::GetVariablesPage(ThreadId threadId, int32_t frameIndex,
                                                                             int32_t offset, int32_t count) const {
    // Fails when no thread has the id, before any frame is read.
    Outcome<ThreadAndPosition> found = LookUpThreadId(impl->process, threadId);
    if (!found) return found.failure();
    // Its ids name the thread by index id, so they keep reading it when the
    // selection or the thread's place in the list changes.
    const int32_t pinned = ThreadNumberOfIndexId(found->thread.GetIndexID());
    const int32_t position = found->position.value;
    // When the index id cannot be turned into a thread number (pinned < 0), the ids fall back to
    // the position.
    PageThread pick{position, pinned >= 0 ? pinned : position, "GetThreadAtIndex", found->thread};
    return CollectVariablesPage(*impl, pick, frameIndex, offset, count);
}

namespace {

// The rows of a whole page, or its failure.
Outcome<std::vector<Variable>> AllRows(Outcome<DebugEngine::FrameVariablesPageResult> page) {
    if (!page) return page.failure();
    return std::move(page->variables);
}

}  // namespace

Outcome<std::vector<Variable>> DebugEngine::GetVariables(PositionOrSelected thread, int32_t frameIndex) const {
    // Count 2147483647 is INT32_MAX, so the page takes every shown variable from offset 0.
    return AllRows(GetVariablesPage(thread, frameIndex, 0, 2147483647));
}

Outcome<std::vector<Variable>> DebugEngine::GetVariables(ThreadId threadId, int32_t frameIndex) const {
    return AllRows(GetVariablesPage(threadId, frameIndex, 0, 2147483647));
}

// Resets all page-cache state under the engine mutex, so no later page request takes indices,
// layout, root values or scalar rows left by an earlier stop.
void DebugEngine::ClearFrameVariablesPageCache() {
    // An engine without impl has nothing cached and returns without locking.
    if (!impl) return;
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->pageCacheStop = 0;
    impl->pageCacheRawCount = 0;
    impl->pageCacheIndices.clear();
    impl->pageCacheLayout.reset();
    // -1 can match no real frame index.
    impl->pageCacheFrameIndex = -1;
    impl->pageCacheThreadId = 0;
    impl->pageCachePc = 0;
    impl->rootValues.Clear();
    impl->scalarRows.Clear();
}

Outcome<std::vector<Variable>> DebugEngine::GetVariableChildren(const std::string& variableId) const {
    return CollectVariableChildrenBody(*impl, variableId, ChildWindow{});
}

Outcome<std::vector<Variable>> DebugEngine::GetVariableChildrenRange(const std::string& variableId, int32_t start,
                                                                     int32_t count) const {
    if (count <= 0 || start < 0) return std::vector<Variable>();  // an empty window holds nothing
    ChildWindow window;
    window.first = static_cast<size_t>(start);
    // window.end is exclusive: start 10 and count 5 give first 10 and end 15.
    window.end = window.first + static_cast<size_t>(count);
    return CollectVariableChildrenBody(*impl, variableId, window);
}

Outcome<std::vector<Variable>> DebugEngine::GetChildVariablesByPath(PositionOrSelected pick, int32_t frameIndex,
                                                                    const std::string& path) const {
    lldb::SBProcess process = impl->process;
    if (!process.IsValid()) return Fail("no process");
    // names[0] must match a frame variable's name; any further names are walked as children from
    // that root.
    const std::vector<std::string> names = SplitDottedPath(path);
    if (names.empty()) return Fail("no name in the path");
    // The id built below is resolved with the page's thread pick, so the root is looked up there too.
    lldb::SBThread thread = PickThreadZeroMeansSelected(process, pick);
    if (!thread.IsValid()) return Fail("no thread T" + std::to_string(pick.value));
    // The id keeps the pick's own number, as ids from the position-based page do.
    const int32_t threadIndex = pick.value;
    lldb::SBFrame frame = thread.GetFrameAtIndex(static_cast<uint32_t>(frameIndex));
    if (!frame.IsValid()) return Fail(NoFrameAtIndex(frameIndex));
    lldb::SBValueList list = FrameVariables(frame);
    const uint32_t size = list.GetSize();
    // The stop is read once and each candidate is checked against it with ReachedBySourceOrder.
    const StopPosition stop = ReadStopPosition(frame);
    // The first valid, in-scope, reached variable with the matching name wins. A later variable of
    // the same name in the list is never tried.
    for (uint32_t k = 0; k < size; ++k) {
        lldb::SBValue value = FrameVariableAt(list, k);
        if (!value.IsValid() || NameOf(value) != names[0] || !value.IsInScope() || !ReachedBySourceOrder(stop, value)) {
            continue;
        }
        std::vector<int32_t> indices;
        if (names.size() > 1) {
            lldb::SBValue root = RootForStop(*impl, thread, static_cast<uint32_t>(frameIndex), k, value);
            // raw is restored right after the Kotlin memory walk, so the fallback walk below reads
            // root in the state it had before.
            NonSyntheticReads raw(root);
            const KotlinMemoryOutcome memory = KotlinMemoryNamePath(frame, root, names, &indices);
            raw.Restore();
            // Failed ends the request at once, and NotApplicable falls back to the generic walk.
            // Any other outcome keeps the indices the Kotlin walk filled.
            if (memory == KotlinMemoryOutcome::Failed ||
                (memory == KotlinMemoryOutcome::NotApplicable &&
                 !WalkVariablePathAfterRoot(frame, root, names, &indices))) {
                return Fail("\"" + path + "\" names no child of \"" + names[0] + "\"");
            }
        }
        // A single name leaves the child path empty, so the id names the root itself and its
        // children are listed; k is the raw list position.
        return GetVariableChildren(MakeVariableId(threadIndex, frameIndex, static_cast<int32_t>(k), indices, names[0]));
    }
    return Fail("no variable \"" + names[0] + "\" in scope");
}

}  // namespace lldb_debug

