// Threads and frames: listings with capped frame previews, whole stacks, counts,
// id-to-position look-up, and LLDB's selected thread and frame.
#include "support/diagnostics.h"
#include "state/engine_impl.h"
#include "stack/stack_frames.h"
#include "stack/stop_info.h"
#include "state/stop_views.h"
#include "stack/thread_lookup.h"

namespace lldb_debug {
namespace {

// How a frame-row builder differs from the others.
struct RowStyle {
    const char* label;           // tag of the source-path line
    bool logLineEntry;           // whether this row writes that line
    bool debugInfoNeedsFileSpec; // stop events want a usable file, listings only a line entry
    // Where a listing kept for its stop notes the lines it writes (null: not kept).
    std::vector<SourcePathLine>* kept = nullptr;
};

// Builds one Frame from LLDB's frame at frameIndex and appends it, or returns false with nothing
// appended when the frame has no pc, which the capped collector takes as the end of the stack.
// Module, function, line and file are each filled only when LLDB has them, so missing parts stay
// at the Frame defaults.
bool AppendFrameRow(lldb::SBThread& thread, uint32_t frameIndex, std::vector<Frame>& rows, const RowStyle& style) {
    lldb::SBFrame frame = thread.GetFrameAtIndex(frameIndex);
    // GetPC answers the validity question too (an invalid frame has no pc), and
    // every SBFrame query locks and resolves the frame anew: one query saved per row.
    const lldb::addr_t pc = frame.GetPC();
    if (pc == LLDB_INVALID_ADDRESS) return false;
    Frame row;
    // The LLDB index is kept rather than the row's position, so a frame skipped in an uncapped
    // walk leaves a gap in the indices instead of shifting later rows.
    row.index = static_cast<int32_t>(frameIndex);
    row.pc = pc;
    if (const char* fn = frame.GetFunctionName()) row.functionName = fn;
    lldb::SBModule module = frame.GetModule();
    if (module.IsValid()) {
        lldb::SBFileSpec moduleSpec = module.GetFileSpec();
        // Only the module's bare file name is kept, not its directory.
        if (moduleSpec.IsValid() && moduleSpec.GetFilename() != nullptr) row.module = moduleSpec.GetFilename();
    }
    lldb::SBLineEntry entry = frame.GetLineEntry();
    const bool entryValid = entry.IsValid();
    bool specValid = false;
    if (entryValid) {
        row.line = static_cast<int32_t>(entry.GetLine());
        row.column = static_cast<int32_t>(entry.GetColumn());
        lldb::SBFileSpec spec = entry.GetFileSpec();
        specValid = spec.IsValid();
        if (specValid) {
            // The path comes from FileSpecToPath, while filename below is the spec's bare name;
            // neither is set without a valid spec.
            row.file = FileSpecToPath(spec);
            if (style.logLineEntry) {
                LogLineEntryFilespec(style.label, static_cast<int>(frameIndex), spec, row.file);
                // The kept copy carries the same fields as the log line, so a later cached answer
                // can write the identical line again through ReplayLines.
                if (style.kept != nullptr) {
                    style.kept->push_back({style.label, static_cast<int>(frameIndex), spec, row.file});
                }
            }
            if (const char* name = spec.GetFilename()) row.filename = name;
        }
    }
    // Example: an entry with a line but no valid file spec gives true for a listing row and false
    // for a stop-event row.
    row.hasDebugInfo = style.debugInfoNeedsFileSpec ? (entryValid && specValid) : entryValid;
    rows.push_back(std::move(row));
    return true;
}

// Rows for stop events: frames 0 to 2 write a source-path line, and no line is kept.
bool AppendLldbFrameRow(lldb::SBThread& thread, uint32_t frameIndex, std::vector<Frame>& rows) {
    return AppendFrameRow(thread, frameIndex, rows, {"FillFramesFromThread", frameIndex <= 2, true});
}

// Listing rows: only the thread at position 0, and only its frames 0 to 2, write source-path
// lines; kept may be null.
bool AppendGetThreadsFrameRow(lldb::SBThread& thread, uint32_t threadPosition, uint32_t frameIndex,
                              std::vector<Frame>& rows, std::vector<SourcePathLine>* kept) {
    return AppendFrameRow(thread, frameIndex, rows,
                          {"getThreads", threadPosition == 0 && frameIndex <= 2, false, kept});
}

// Whole-stack rows: frames 0 to 2 of any thread write source-path lines.
bool AppendGetFramesRow(lldb::SBThread& thread, uint32_t frameIndex, std::vector<Frame>& rows,
                        std::vector<SourcePathLine>* kept) {
    return AppendFrameRow(thread, frameIndex, rows, {"getFrames", frameIndex <= 2, false, kept});
}

// Collects up to `cap` rows from the top and probes one frame past the cap, so the
// (possibly expensive) full unwind that GetNumFrames implies is never paid for.
// Returns whether the probe found a frame.
template <typename AppendRow>
bool AppendCappedRows(lldb::SBThread& thread, uint32_t cap, std::vector<Frame>& rows, AppendRow append) {
    rows.reserve(cap);
    for (uint32_t i = 0; i < cap; ++i) {
        if (!append(i)) break;
    }
    // Example with cap 3: a five-frame stack fills rows 0 to 2 and the probe at index 3 finds a
    // frame (true); a three-frame stack probes past its end (false).
    return thread.GetFrameAtIndex(cap).IsValid();
}

void FillThreadMetadataFromSbThread(lldb::SBThread& thread, Thread& out) {
    // The LLDB thread id is narrowed to int32_t here.
    out.id = static_cast<int32_t>(thread.GetThreadID());
    out.indexId = thread.GetIndexID();
    if (const char* name = thread.GetName()) out.name = name;
    if (const char* queue = thread.GetQueueName()) out.queueName = queue;
    // The raw reason is read once and handed over, and stopReason copies what ReadStopInfo mapped,
    // so the two fields cannot disagree.
    out.stopInfo = ReadStopInfo(thread, static_cast<int>(thread.GetStopReason()));
    out.stopReason = out.stopInfo.reason;
}

// Writes saved source-path lines again in their order, so a cached answer logs as a fresh
// collection would.
void ReplayLines(const std::vector<SourcePathLine>& lines) {
    for (const SourcePathLine& line : lines) LogLineEntryFilespec(line.tag, line.index, line.spec, line.path);
}

// Keys the per-stop cache look-ups by the process and the engine's current state generation.
StopStamp StampOfStop(DebugEngine::Impl& impl) { return ReadStopStamp(impl.process, impl.stateGeneration.load()); }

// Shared tail of both ThreadsOfStop paths, so cached and fresh listings end with the same flow and
// timing lines; the extra timing line is written and flushed only when its channel is on.
void LogThreadsDone(const Stopwatch& start, size_t threads, uint32_t maxFramesPerThread, uint32_t maxThreads) {
    LogFlow("[ENGINE_FLOW][getThreads] -> threads=%zu\n", threads);
    LogStepTiming("CollectProcessThreads", start);
    if (LogChannelOn(LogChannel::StepTiming)) {
        LogWrite("[TIMING][step] CollectProcessThreads threads=%zu maxFramesPerThread=%u maxThreads=%u\n", threads,
                 maxFramesPerThread, maxThreads);
        LogFlush();
    }
}

// `numThreads` and `kept` (may be null) receive the process's thread count and the
// "[SOURCE_PATH]" lines written.
std::vector<Thread> CollectProcessThreads(lldb::SBProcess process, uint32_t maxFramesPerThread, uint32_t maxThreads,
                                          uint32_t* numThreads, std::vector<SourcePathLine>* kept) {
    const Stopwatch start;
    std::vector<Thread> result;
    // An invalid process returns an empty list and leaves *numThreads untouched.
    if (!process.IsValid()) return result;
    const uint32_t n = process.GetNumThreads();
    if (numThreads != nullptr) *numThreads = n;
    LogFlow("[ENGINE_FLOW][getThreads] numThreads=%u maxFramesPerThread=%u maxThreads=%u\n", n, maxFramesPerThread,
            maxThreads);
    // Example: with 10 threads, maxThreads 4 visits 4, while 0 or 20 visits all 10.
    const uint32_t visited = (maxThreads != 0 && maxThreads < n) ? maxThreads : n;
    result.reserve(visited);
    for (uint32_t position = 0; position < visited; ++position) {
        lldb::SBThread sbThread = process.GetThreadAtIndex(position);
        // An invalid thread is skipped, so the result can be shorter than the number of positions
        // visited.
        if (!sbThread.IsValid()) continue;
        Thread thread;
        FillThreadMetadataFromSbThread(sbThread, thread);
        if (maxFramesPerThread != 0) {
            thread.framesTruncated = AppendCappedRows(sbThread, maxFramesPerThread, thread.frames, [&](uint32_t i) {
                return AppendGetThreadsFrameRow(sbThread, position, i, thread.frames, kept);
            });
            // Truncation makes the total 0 rather than the row count, since frames past the cap
            // were never counted.
            thread.totalFrameCount = thread.framesTruncated ? 0 : static_cast<int32_t>(thread.frames.size());
        } else {
            // Uncapped: the exact total comes from GetNumFrames, and rows whose frame has no pc
            // are dropped while the loop goes on.
            const uint32_t count = sbThread.GetNumFrames();
            thread.totalFrameCount = static_cast<int32_t>(count);
            thread.frames.reserve(count);
            for (uint32_t i = 0; i < count; ++i) AppendGetThreadsFrameRow(sbThread, position, i, thread.frames, kept);
        }
        result.push_back(std::move(thread));
    }
    LogThreadsDone(start, result.size(), maxFramesPerThread, maxThreads);
    return result;
}

// The listing of the current stop: read once, then served again with the same lines
// written, until the process moves or an operation may have changed it.
std::vector<Thread> ThreadsOfStop(DebugEngine::Impl& impl, uint32_t maxFramesPerThread, uint32_t maxThreads) {
    // No process means no listing and no cache traffic.
    if (!impl.process.IsValid()) return {};
    const Stopwatch start;
    // The stamp is read before collecting, so a listing taken while the state moves on is stored
    // under the older stamp.
    const StopStamp stamp = StampOfStop(impl);
    ThreadsView view;
    bool kept = false;
    {
        // The mutex guards only the cache; the found view is copied out so the lock is not held
        // while logging.
        std::lock_guard<std::mutex> lock(impl.mutex);
        if (const ThreadsView* found = impl.stopViews.FindThreads(stamp, maxFramesPerThread, maxThreads)) {
            view = *found;
            kept = true;
        }
    }
    if (kept) {
        // The flow line repeats the thread count saved with the view, matching what
        // CollectProcessThreads wrote on the first call.
        LogFlow("[ENGINE_FLOW][getThreads] numThreads=%u maxFramesPerThread=%u maxThreads=%u\n", view.numThreads,
                maxFramesPerThread, maxThreads);
        ReplayLines(view.lines);
        LogThreadsDone(start, view.threads.size(), maxFramesPerThread, maxThreads);
        return std::move(view.threads);
    }
    // The view is stored with the same limits FindThreads is asked for above.
    view.maxFramesPerThread = maxFramesPerThread;
    view.maxThreads = maxThreads;
    // LLDB is queried without holding the mutex.
    view.threads = CollectProcessThreads(impl.process, maxFramesPerThread, maxThreads, &view.numThreads, &view.lines);
    // The caller's copy is taken before the view is moved into the cache.
    std::vector<Thread> result = view.threads;
    std::lock_guard<std::mutex> lock(impl.mutex);
    impl.stopViews.StoreThreads(stamp, std::move(view));
    return result;
}

// The whole stack of a thread, kept per stop; `position` tags the flow line.
std::vector<Frame> StackOfThread(DebugEngine::Impl& impl, lldb::SBThread& thread, ThreadPosition position) {
    std::vector<Frame> rows;
    // The stack cache is keyed by the stop stamp and this LLDB thread id.
    const uint64_t threadId = thread.GetThreadID();
    const StopStamp stamp = StampOfStop(impl);
    FramesView view;
    {
        std::lock_guard<std::mutex> lock(impl.mutex);
        if (const FramesView* found = impl.stopViews.FindFrames(stamp, threadId)) view = *found;
    }
    // An empty kept stack counts as a miss, so a thread with no frames is walked again on every
    // call.
    if (!view.frames.empty()) {
        ReplayLines(view.lines);
        rows = std::move(view.frames);
    } else {
        // Clears lines copied from such an empty view before the walk refills them.
        view.lines.clear();
        // The whole stack is walked; frames without a pc are dropped.
        const uint32_t n = thread.GetNumFrames();
        view.frames.reserve(n);
        for (uint32_t i = 0; i < n; ++i) AppendGetFramesRow(thread, i, view.frames, &view.lines);
        rows = view.frames;
        std::lock_guard<std::mutex> lock(impl.mutex);
        impl.stopViews.StoreFrames(stamp, threadId, std::move(view));
    }
    // Written on both the cached and the fresh path.
    LogFlow("[ENGINE_FLOW][getFrames] threadIndexId=%d lldb_tid=%llu -> frames=%zu\n", position.value,
            static_cast<unsigned long long>(threadId), rows.size());
    return rows;
}

// Makes the thread with the id LLDB's selected thread; its position.
Outcome<ThreadPosition> SelectThreadWithId(DebugEngine::Impl& impl, ThreadId threadId) {
    LogFlow("[ENGINE_FLOW][setSelectedThreadByThreadId] lldb_tid=%d\n", threadId.Low32());
    // A missing process or an unknown id fails with NoSuchThread and selects nothing.
    Outcome<ThreadAndPosition> found = LookUpThreadId(impl.process, threadId);
    if (!found) return found.failure();
    // The returned position lets callers go on by position, as SetSelectedThreadAndFrame does.
    impl.process.SetSelectedThread(found->thread);
    LogFlow("[ENGINE_FLOW][setSelectedThreadByThreadId] ok indexID=%u\n", found->thread.GetIndexID());
    return found->position;
}

// The thread at `position`, for a selection; `failLine` is written when there is none.
Outcome<lldb::SBThread> ThreadToSelect(lldb::SBProcess& process, ThreadPosition position, const char* failLine) {
    // Unlike a missing thread, a missing process writes no flow line.
    if (!process.IsValid()) return Fail("no process");
    lldb::SBThread thread = ThreadAtPosition(process, position);
    if (!thread.IsValid()) {
        LogFlow("%s", failLine);
        return Fail(NoThreadAtPosition(position));
    }
    return thread;
}

}  // namespace

void FillFramesFromThread(lldb::SBThread& thread, std::vector<Frame>& frames, uint32_t frameCap,
                          int32_t* totalFrames, bool* truncated) {
    const Stopwatch start;
    // Clears frames and resets both outputs before the thread check, so an invalid thread yields
    // an empty, untruncated result with total 0.
    frames.clear();
    if (totalFrames != nullptr) *totalFrames = 0;
    if (truncated != nullptr) *truncated = false;
    if (!thread.IsValid()) return;
    bool cut = false;
    if (frameCap != 0) {
        // Rows use the stop-event style, so frames 0 to 2 write source-path lines on every call;
        // nothing here is cached.
        cut = AppendCappedRows(thread, frameCap, frames,
                               [&](uint32_t i) { return AppendLldbFrameRow(thread, i, frames); });
        if (truncated != nullptr) *truncated = cut;
        if (totalFrames != nullptr) *totalFrames = cut ? 0 : static_cast<int32_t>(frames.size());
    } else {
        const uint32_t n = thread.GetNumFrames();
        if (totalFrames != nullptr) *totalFrames = static_cast<int32_t>(n);
        frames.reserve(n);
        for (uint32_t i = 0; i < n; ++i) AppendLldbFrameRow(thread, i, frames);
    }
    LogStepTiming("FillFramesFromThread", start);
    if (LogChannelOn(LogChannel::StepTiming)) {
        // lazy_total is 1 whenever a cap was given, that is whenever GetNumFrames was not called.
        LogWrite("[TIMING][step] FillFramesFromThread collected=%zu cap=%u truncated=%d lazy_total=%d\n", frames.size(),
                 frameCap, cut ? 1 : 0, frameCap != 0 ? 1 : 0);
        LogFlush();
    }
}

// All threads with at most three frames each; a maxThreads of 0 sets no thread limit.
std::vector<Thread> DebugEngine::GetThreads() const { return ThreadsOfStop(*impl, 3, 0); }

std::vector<Thread> DebugEngine::GetThreadsPreview(uint32_t maxThreads) const {
    // The same three-frame preview, visiting only the first maxThreads positions (0 still means
    // all).
    return ThreadsOfStop(*impl, 3, maxThreads);
}

// Cap 0 for both: every thread's whole stack, with exact frame totals.
std::vector<Thread> DebugEngine::GetThreadsFull() const { return ThreadsOfStop(*impl, 0, 0); }

std::vector<Frame> DebugEngine::GetFrames(ThreadPosition position) const {
    if (!impl->process.IsValid()) return {};
    // A position with no thread logs and returns an empty list, the same result as an empty stack.
    lldb::SBThread thread = ThreadAtPosition(impl->process, position);
    if (!thread.IsValid()) {
        LogFlow("[ENGINE_FLOW][getFrames] threadIndexId=%d -> invalid thread\n", position.value);
        return {};
    }
    return StackOfThread(*impl, thread, position);
}

// Unlike the position overload, an unknown id is a failure rather than an empty list.
Outcome<std::vector<Frame>> DebugEngine::GetFrames(ThreadId threadId) const {
    Outcome<ThreadAndPosition> found = LookUpThreadId(impl->process, threadId);
    if (!found) return found.failure();
    return StackOfThread(*impl, found->thread, found->position);
}

uint32_t DebugEngine::GetThreadCount() const {
    return impl->process.IsValid() ? impl->process.GetNumThreads() : 0;
}

uint32_t DebugEngine::GetThreadNumFramesByLldbId(ThreadId threadId) const {
    // With no position wanted, ThreadWithId tries LLDB's direct id look-up first; an unknown id
    // gives 0, as does an empty stack.
    lldb::SBThread thread = ThreadWithId(impl->process, threadId);
    return thread.IsValid() ? thread.GetNumFrames() : 0;
}

ThreadId DebugEngine::GetSelectedThreadId() const {
    if (!impl->process.IsValid()) return ThreadId();
    lldb::SBThread thread = impl->process.GetSelectedThread();
    // No valid selected thread gives the default ThreadId; otherwise the LLDB id goes through
    // FromLldbTruncated.
    const ThreadId id = thread.IsValid() ? ThreadId::FromLldbTruncated(thread.GetThreadID()) : ThreadId();
    LogFlow("[ENGINE_FLOW][getSelectedThreadId] -> %d\n", id.Low32());
    return id;
}

Outcome<void> DebugEngine::SetSelectedThread(ThreadPosition position) {
    LogFlow("[ENGINE_FLOW][setSelectedThread] threadIndexId=%d\n", position.value);
    Outcome<lldb::SBThread> found =
        ThreadToSelect(impl->process, position, "[ENGINE_FLOW][setSelectedThread] FAIL invalid threadIndexId\n");
    if (!found) return found.failure();
    lldb::SBThread& thread = *found;
    impl->process.SetSelectedThread(thread);
    LogFlow("[ENGINE_FLOW][setSelectedThread] ok lldb_tid=%llu indexID=%u\n",
            static_cast<unsigned long long>(thread.GetThreadID()), thread.GetIndexID());
    return {};
}

Outcome<void> DebugEngine::SetSelectedThreadByThreadId(ThreadId threadId) {
    Outcome<ThreadPosition> selected = SelectThreadWithId(*impl, threadId);
    if (!selected) return selected.failure();
    return {};
}

Outcome<void> DebugEngine::SetSelectedThreadByIndexId(IndexId indexId) {
    LogFlow("[ENGINE_FLOW][setSelectedThreadByIndexId] indexID=%d\n", static_cast<int32_t>(indexId.value));
    if (!impl->process.IsValid()) return Fail("no process");
    lldb::SBThread thread = ThreadByIndexId(impl->process, indexId);
    // SetSelectedThread is tried only on a valid thread, and its own false result also counts as
    // failure.
    const bool ok = thread.IsValid() && impl->process.SetSelectedThread(thread);
    LogFlow("[ENGINE_FLOW][setSelectedThreadByIndexId] ok=%d\n", ok ? 1 : 0);
    if (!ok) return Fail("no thread with index id " + std::to_string(indexId.value));
    return {};
}

Outcome<void> DebugEngine::SetSelectedFrame(ThreadPosition position, int32_t frameIndex) {
    LogFlow("[ENGINE_FLOW][setSelectedFrame] threadIndexId=%d frameIndex=%d\n", position.value, frameIndex);
    Outcome<lldb::SBThread> found =
        ThreadToSelect(impl->process, position, "[ENGINE_FLOW][setSelectedFrame] FAIL invalid thread\n");
    if (!found) return found.failure();
    lldb::SBThread& thread = *found;
    // The thread stays selected even when the frame turns out invalid.
    impl->process.SetSelectedThread(thread);
    lldb::SBFrame frame = thread.GetFrameAtIndex(static_cast<uint32_t>(frameIndex));
    if (!frame.IsValid()) {
        LogFlow("[ENGINE_FLOW][setSelectedFrame] FAIL invalid frame\n");
        return Fail(NoFrameAtIndex(frameIndex));
    }
    // Selection is by index, only after the frame was found to exist.
    thread.SetSelectedFrame(static_cast<uint32_t>(frameIndex));
    const char* fn = frame.GetFunctionName();
    LogFlow("[ENGINE_FLOW][setSelectedFrame] ok lldb_tid=%llu pc=0x%llx fn=%s\n",
            static_cast<unsigned long long>(thread.GetThreadID()), static_cast<unsigned long long>(frame.GetPC()),
            fn != nullptr ? fn : "?");
    return {};
}

Outcome<void> DebugEngine::SetSelectedThreadAndFrame(ThreadId threadId, int32_t frameIndex) {
    LogFlow("[ENGINE_FLOW][setSelectedThreadAndFrame] lldb_tid=%d frameIndex=%d\n", threadId.Low32(), frameIndex);
    // The thread is selected by id, then SetSelectedFrame finds it again by the returned position
    // and selects it once more before the frame; a bad frame still leaves the thread selected.
    const Outcome<ThreadPosition> position = SelectThreadWithId(*impl, threadId);
    if (!position) return position.failure();
    Outcome<void> selected = SetSelectedFrame(*position, frameIndex);
    LogFlow("[ENGINE_FLOW][setSelectedThreadAndFrame] resolved threadIndex=%d ok=%d\n", position->value,
            selected ? 1 : 0);
    return selected;
}

}  // namespace lldb_debug
