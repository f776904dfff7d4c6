#include "stack/thread_lookup.h"

#include <lldb/API/LLDB.h>

namespace lldb_debug {

lldb::SBThread ThreadById(lldb::SBProcess& process, ThreadId id) {
    if (id.IsNone()) return lldb::SBThread();
    return process.GetThreadByID(static_cast<lldb::tid_t>(id.Lldb()));
}

lldb::SBThread ThreadByIndexId(lldb::SBProcess& process, IndexId id) {
    return process.GetThreadByIndexID(id.value);
}

lldb::SBThread ThreadAtPosition(lldb::SBProcess& process, ThreadPosition position) {
    if (!position.IsValid()) return lldb::SBThread();
    return process.GetThreadAtIndex(static_cast<size_t>(position.value));
}

ThreadPosition FindThreadProcessIndexByLldbId(lldb::SBProcess process, ThreadId id) {
    if (id.IsNone() || !process.IsValid()) return ThreadPosition();
    const uint32_t n = process.GetNumThreads();
    for (uint32_t i = 0; i < n; ++i) {
        lldb::SBThread thread = process.GetThreadAtIndex(i);
        if (thread.IsValid() && id.MatchesLow32(thread.GetThreadID())) return ThreadPosition(static_cast<int32_t>(i));
    }
    return ThreadPosition();
}

lldb::SBThread SelectedThreadOrFirst(lldb::SBProcess& process) {
    lldb::SBThread selected = process.GetSelectedThread();
    if (selected.IsValid()) return selected;
    return process.GetThreadAtIndex(0);
}

lldb::SBThread PickThreadZeroMeansSelected(lldb::SBProcess& process, PositionOrSelected thread, const char** label) {
    const char* unused = nullptr;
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
    if (!picked.IsValid()) {
        picked = ThreadAtPosition(process, position);
        *step = "fallback_GetThreadAtIndex(same)";
    }
    if (!picked.IsValid() && !thread.MeansSelected()) {
        picked = process.GetThreadAtIndex(0);
        *step = "fallback_GetThreadAtIndex(0)";
    }
    return picked;
}

lldb::SBThread PickThreadAtPositionElseSelected(lldb::SBProcess& process, PositionOrSelected thread) {
    lldb::SBThread picked;
    if (!thread.MeansSelected()) picked = ThreadAtPosition(process, ThreadPosition(thread.value));
    if (!picked.IsValid()) picked = SelectedThreadOrFirst(process);
    return picked;
}

lldb::SBThread ThreadOfVariableId(lldb::SBProcess& process, PositionOrSelected thread) {
    if (thread.MeansSelected()) return SelectedThreadOrFirst(process);
    return ThreadAtPosition(process, ThreadPosition(thread.value));
}

lldb::SBThread ResolveSbThreadForStep(lldb::SBProcess& process, ThreadId id) {
    if (!id.IsNone()) {
        lldb::SBThread byId = ThreadById(process, id);
        if (byId.IsValid()) return byId;
        const uint32_t n = process.GetNumThreads();
        for (uint32_t i = 0; i < n; ++i) {
            lldb::SBThread thread = process.GetThreadAtIndex(i);
            if (thread.IsValid() && thread.GetThreadID() == id.Lldb()) return thread;
        }
    }
    return SelectedThreadOrFirst(process);
}

}  // namespace lldb_debug
