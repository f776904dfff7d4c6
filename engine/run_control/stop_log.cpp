/*
 * Writes diagnostic log entries about stops: a numbered snapshot of the process with its threads,
 * their frames and the variables of each thread's frame 0, and a trace of how a line entry's file
 * spec became a path. Both write only when their log channel is on. The snapshot is bounded by
 * fixed caps on threads, frames and variables; past a cap only a total count is written.
 * ProcessStateName turns LLDB's numeric state into a readable word for these and other log lines.
 */
#include <lldb/API/LLDB.h>

#include <algorithm>
#include <atomic>

#include "support/diagnostics.h"

namespace lldb_debug {
namespace {

// Numbers the snapshots for the whole process; the atomic increment gives each call its own number
// even across threads, and that number tags both the header and the end line.
std::atomic<int> gStopSeq{0};

const char* OrEmpty(const char* s) { return s != nullptr ? s : ""; }

// Caps for one snapshot: threads dumped, frames per thread, and variables of frame 0; for example,
// a thread with 20 frames shows frames 0 to 15 and then a line giving 20 as the total.
constexpr uint32_t kSnapshotThreads = 12;
constexpr uint32_t kSnapshotFrames = 16;
constexpr uint32_t kSnapshotVariables = 48;

void LogSnapshotFrame0Variables(lldb::SBFrame frame0, uint32_t threadLoopIndex) {
    // Arguments and locals, without statics, limited to those in scope.
    lldb::SBValueList vars = frame0.GetVariables(true, true, false, true);
    const uint32_t count = vars.GetSize();
    LogWrite("      frame[0] variables: count=%u (showing up to %u)\n", count, kSnapshotVariables);
    const uint32_t shown = std::min(count, kSnapshotVariables);
    for (uint32_t v = 0; v < shown; ++v) {
        lldb::SBValue value = vars.GetValueAtIndex(v);
        if (!value.IsValid()) continue;
        // The id joins the thread's loop position, frame 0 and the variable's position: the third
        // variable of the thread at position 1 is T1F0V2. An invalid value is skipped but still
        // uses up its position.
        LogWrite(
            "        [%u] variableId=T%uF%uV%u  name=\"%s\" type=\"%s\" value=\"%s\" GetNumChildren=%u "
            "MightHaveChildren=%d\n",
            v, threadLoopIndex, 0u, v, OrEmpty(value.GetName()), OrEmpty(value.GetTypeName()),
            OrEmpty(value.GetValue()), value.GetNumChildren(), value.MightHaveChildren() ? 1 : 0);
    }
    if (count > kSnapshotVariables) LogWrite("        ... %u variables total\n", count);
}

void LogSnapshotThread(lldb::SBThread& thread, uint32_t loopIndex, lldb::SBThread& selected) {
    const uint32_t numFrames = thread.GetNumFrames();
    // The selected thread is matched by thread ID, not by its position in the loop.
    const bool isSelected = selected.IsValid() && thread.GetThreadID() == selected.GetThreadID();
    LogWrite("  --- threadIndex=%u lldb_tid=%llu indexID=%u name=\"%s\" stopReason=%d numFrames=%u %s ---\n", loopIndex,
             static_cast<unsigned long long>(thread.GetThreadID()), thread.GetIndexID(), OrEmpty(thread.GetName()),
             static_cast<int>(thread.GetStopReason()), numFrames, isSelected ? "[SELECTED]" : "");
    const uint32_t shown = std::min(numFrames, kSnapshotFrames);
    for (uint32_t f = 0; f < shown; ++f) {
        lldb::SBFrame frame = thread.GetFrameAtIndex(f);
        if (!frame.IsValid()) continue;
        // The line is written in pieces: the function name and the file:line part are added only
        // when LLDB has them.
        LogWrite("      frame[%u] pc=0x%llx", f, static_cast<unsigned long long>(frame.GetPC()));
        if (const char* fn = frame.GetFunctionName()) LogWrite(" %s", fn);
        lldb::SBLineEntry entry = frame.GetLineEntry();
        if (entry.IsValid() && entry.GetFileSpec().IsValid()) {
            const char* file = entry.GetFileSpec().GetFilename();
            LogWrite(" @ %s:%d", file != nullptr ? file : "?", static_cast<int>(entry.GetLine()));
        }
        LogWrite("\n");
    }
    if (numFrames > kSnapshotFrames) LogWrite("      ... %u frames total\n", numFrames);
    // Variables are dumped for frame 0 only, fetched again here even when the frame loop above
    // already visited it.
    lldb::SBFrame frame0 = thread.GetFrameAtIndex(0);
    if (frame0.IsValid()) LogSnapshotFrame0Variables(frame0, loopIndex);
}

}  // namespace

// Indexed directly by the state value, so the order must match LLDB's numbering 0 to 11; any value
// outside that range gives "?".
const char* ProcessStateName(int state) {
    static const char* const kNames[] = {"Invalid",  "Unloaded", "Connected", "Attaching",
                                         "Launching", "Stopped",  "Running",   "Stepping",
                                         "Crashed",  "Detached", "Exited",    "Suspended"};
    return (state >= 0 && state <= 11) ? kNames[state] : "?";
}

void LogLineEntryFilespec(const char* tag, int index, const lldb::SBFileSpec& fileSpec,
                          const std::string& resolvedPath) {
    // The unsigned cast turns negative indices into huge values, so only frames 0 through 16 are
    // logged, and only when the EngineFlow channel is on.
    if (static_cast<unsigned>(index) > 16u || !LogChannelOn(LogChannel::EngineFlow)) return;
    char buffer[4096];
    buffer[0] = '\0';
    const uint32_t len = fileSpec.GetPath(buffer, sizeof buffer);
    const bool present = len != 0 && buffer[0] != '\0';
    LogWrite(
        "[SOURCE_PATH][%s] frame=%d GetPath(%s)=\"%s\" GetDirectory=\"%s\" GetFilename=\"%s\" -> "
        "resolved=\"%s\"\n",
        tag, index, present ? "ok" : "empty", present ? buffer : "", OrEmpty(fileSpec.GetDirectory()),
        OrEmpty(fileSpec.GetFilename()), resolvedPath.c_str());
}

void LogStopSnapshot(lldb::SBProcess& process, const char* tag, lldb::SBThread* triggerThread, int bpHint) {
    // With the channel off nothing is written and the counter does not advance, so snapshot
    // numbers stay consecutive among those actually logged.
    if (!LogChannelOn(LogChannel::StopSnapshot)) return;
    const int n = ++gStopSeq;
    LogWrite("\n========== [LLDB_DEBUG_STOP_SNAPSHOT] #%d tag=%s bp_hint=%d ==========\n", n,
             tag != nullptr ? tag : "?", bpHint);
    if (!process.IsValid()) {
        LogWrite("  process: INVALID\n");
    } else {
        LogWrite("  process: pid=%llu state=%d (lldb StateType)\n",
                 static_cast<unsigned long long>(process.GetProcessID()), static_cast<int>(process.GetState()));
        lldb::SBThread selected = process.GetSelectedThread();
        if (selected.IsValid()) {
            LogWrite("  selectedThread: lldb_tid=%llu frames=%u\n",
                     static_cast<unsigned long long>(selected.GetThreadID()), selected.GetNumFrames());
        } else {
            LogWrite("  selectedThread: INVALID\n");
        }
        if (triggerThread != nullptr && triggerThread->IsValid()) {
            LogWrite("  triggerThread: lldb_tid=%llu stopReason=%d\n",
                     static_cast<unsigned long long>(triggerThread->GetThreadID()),
                     static_cast<int>(triggerThread->GetStopReason()));
        }
        const uint32_t numThreads = process.GetNumThreads();
        LogWrite("  numThreads=%u\n", numThreads);
        const uint32_t shown = std::min(numThreads, kSnapshotThreads);
        for (uint32_t t = 0; t < shown; ++t) {
            lldb::SBThread thread = process.GetThreadAtIndex(t);
            // An invalid thread is skipped but keeps its position, so the loop index always
            // matches the thread's position in the process.
            if (thread.IsValid()) LogSnapshotThread(thread, t, selected);
        }
        if (numThreads > kSnapshotThreads) {
            LogWrite("  ... %u threads total (only first %u dumped)\n", numThreads, kSnapshotThreads);
        }
    }
    LogWrite("========== end snapshot #%d ==========\n\n", n);
    LogFlush();
}

}  // namespace lldb_debug
