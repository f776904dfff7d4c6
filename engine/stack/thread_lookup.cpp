// The rules that turn a thread number into LLDB's thread, and the named pickers.
#include "stack/thread_lookup.h"

#include <lldb/API/LLDB.h>

namespace lldb_debug {

lldb::SBThread ThreadWithId(lldb::SBProcess& process, ThreadId id, ThreadPosition* position) {
    // The position is reset first, so a none id, which returns at once, leaves it invalid.
    if (position != nullptr) *position = ThreadPosition();
    if (id.IsNone()) return lldb::SBThread();
    // The exact id is the common case and LLDB finds it without a walk.
    if (position == nullptr) {
        lldb::SBThread exact = process.GetThreadByID(static_cast<lldb::tid_t>(id.Lldb()));
        if (exact.IsValid()) return exact;
    }
    const ThreadPosition found =
        PositionOfThreadId(process.GetNumThreads(), id, [&](uint32_t i) -> std::optional<uint64_t> {
            lldb::SBThread thread = process.GetThreadAtIndex(i);
            if (!thread.IsValid()) return std::nullopt;
            return thread.GetThreadID();
        });
    if (position != nullptr) *position = found;
    return ThreadAtPosition(process, found);
}

Outcome<ThreadAndPosition> LookUpThreadId(lldb::SBProcess& process, ThreadId id) {
    ThreadAndPosition found;
    if (process.IsValid()) found.thread = ThreadWithId(process, id, &found.position);
    // A missing process and an unmatched id both end here as NoSuchThread failures, told apart by
    // the message.
    if (!found.thread.IsValid()) return NoThreadWithId(process, id);
    return found;
}

Failure NoThreadWithId(lldb::SBProcess& process, ThreadId id) {
    if (!process.IsValid()) return Fail("no process", FailureKind::NoSuchThread);
    return Fail("no thread with id " + std::to_string(id.value), FailureKind::NoSuchThread);
}

lldb::SBThread ThreadByIndexId(lldb::SBProcess& process, IndexId id) {
    return process.GetThreadByIndexID(id.value);
}

lldb::SBThread ThreadAtPosition(lldb::SBProcess& process, ThreadPosition position) {
    // An invalid position gives an empty thread without asking LLDB.
    if (!position.IsValid()) return lldb::SBThread();
    return process.GetThreadAtIndex(static_cast<size_t>(position.value));
}

std::string NoThreadAtPosition(ThreadPosition position) {
    return "no thread at position " + std::to_string(position.value);
}

std::string NoFrameAtIndex(int32_t frameIndex) { return "no frame " + std::to_string(frameIndex); }

lldb::SBThread SelectedThreadOrFirst(lldb::SBProcess& process) {
    lldb::SBThread selected = process.GetSelectedThread();
    if (selected.IsValid()) return selected;
    return process.GetThreadAtIndex(0);
}

lldb::SBThread PickThreadZeroMeansSelected(lldb::SBProcess& process, PositionOrSelected thread, const char** label) {
    const char* unused = nullptr;
    // With a null label the step names go to a local, so each assignment below can write
    // unconditionally.
    const char** step = label != nullptr ? label : &unused;
    const ThreadPosition position(thread.value);
    lldb::SBThread picked;
    if (thread.MeansSelected()) {
        picked = process.GetSelectedThread();
        *step = "GetSelectedThread(T0)";
    } else {
        picked = ThreadAtPosition(process, position);
        *step = "GetThreadAtIndex";
    }
    // For a position this repeats the same look-up; for the selected case it tries a position
    // built from the same value.
    if (!picked.IsValid()) {
        picked = ThreadAtPosition(process, position);
        *step = "fallback_GetThreadAtIndex(same)";
    }
    // Only a position request falls back to the first thread; a selected request with no thread
    // returns an invalid one.
    if (!picked.IsValid() && !thread.MeansSelected()) {
        picked = process.GetThreadAtIndex(0);
        *step = "fallback_GetThreadAtIndex(0)";
    }
    return picked;
}

lldb::SBThread ThreadOfVariableId(lldb::SBProcess& process, PositionOrSelected thread) {
    // Only the selected case falls back to the first thread; a position with no thread stays
    // invalid.
    if (thread.MeansSelected()) return SelectedThreadOrFirst(process);
    return ThreadAtPosition(process, ThreadPosition(thread.value));
}

lldb::SBThread ThreadWithIdElseSelected(lldb::SBProcess& process, ThreadId id) {
    // Any miss, including a none id, gives the selected thread, or else the first one.
    lldb::SBThread thread = ThreadWithId(process, id);
    return thread.IsValid() ? thread : SelectedThreadOrFirst(process);
}

}  // namespace lldb_debug
