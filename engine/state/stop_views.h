// Thread listings and whole stacks as read at one stop, kept so that the same request
// repeated before anything can change them is answered without asking LLDB again.
#pragma once

#include <lldb/API/LLDB.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "debug_records.h"

namespace lldb_debug {

// What the rows of a listing depend on. Every stop of the process (expression stops
// included) has its own stop id, and the engine counts the operations that can
// change a stopped process without resuming it (interpreter commands such as
// "thread jump" or "register write", expressions with side effects).
struct StopStamp {
    uint64_t process = 0;  // the process's unique id
    uint32_t stop = 0;
    uint64_t generation = 0;
    bool operator==(const StopStamp& o) const {
        return process == o.process && stop == o.stop && generation == o.generation;
    }
};
StopStamp ReadStopStamp(lldb::SBProcess& process, uint64_t generation);

// A "[SOURCE_PATH]" line written while the rows were read, written again with them.
struct SourcePathLine {
    const char* tag = "";
    int index = 0;
    lldb::SBFileSpec spec;
    std::string path;
};

struct ThreadsView {
    uint32_t maxFramesPerThread = 0;
    uint32_t maxThreads = 0;
    uint32_t numThreads = 0;
    std::vector<Thread> threads;
    std::vector<SourcePathLine> lines;
};

struct FramesView {
    std::vector<Frame> frames;
    std::vector<SourcePathLine> lines;
};

// One thread listing and the stacks of a few threads, all of one stop; a request
// made under another stamp forgets them. Bounded in frames held.
class StopViews {
public:
    static constexpr size_t kMaxFrames = 1u << 16;

    const ThreadsView* FindThreads(const StopStamp& stamp, uint32_t maxFramesPerThread, uint32_t maxThreads);
    void StoreThreads(const StopStamp& stamp, ThreadsView view);
    const FramesView* FindFrames(const StopStamp& stamp, uint64_t threadId);
    void StoreFrames(const StopStamp& stamp, uint64_t threadId, FramesView view);
    void Clear();

private:
    // True when the views belong to `stamp`; otherwise forgets them and adopts it.
    bool Current(const StopStamp& stamp);
    size_t HeldFrames() const;

    StopStamp stamp_;
    bool hasStamp_ = false;
    bool hasThreads_ = false;
    ThreadsView threads_;
    std::map<uint64_t, FramesView> stacks_;
};

}  // namespace lldb_debug
