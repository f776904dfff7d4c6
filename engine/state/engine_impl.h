// Members of DebugEngine::Impl, shared by the engine's source units only.
#pragma once

#include <lldb/API/LLDB.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "debug_engine.h"
#include "state/stop_views.h"
#include "state/block_facts.h"
#include "state/frame_layouts.h"
#include "state/per_stop_cache.h"

namespace lldb_debug {

struct DebugEngine::Impl {
    lldb::SBDebugger debugger;
    lldb::SBTarget target;
    lldb::SBProcess process;
    lldb::SBPlatform platform;
    lldb::SBListener listener{"debugger"};
    std::function<void(const DebugEvent&)> eventCallback;
    EnvPairs envPairs;
    // Guards the page, layout, root-value and stop-view caches below and nothing else.
    mutable std::mutex mutex;
    uint64_t pageCacheStop = 0;  // the stop the entry was filtered at: value texts are judged per stop
    uint64_t pageCacheThreadId = 0;
    uint64_t pageCachePc = 0;
    int32_t pageCacheFrameIndex = -1;  // -1: nothing cached
    uint32_t pageCacheRawCount = 0;
    std::vector<uint32_t> pageCacheIndices;
    std::shared_ptr<const FrameLayout> pageCacheLayout;  // the layout the entry was filtered with
    // What filtering learned of each frame variable list, by pc, for later stops there.
    FrameLayoutTable frameLayouts;
    // What each block's variables are, for a first stop at another pc of the block.
    BlockFactsTable blockFacts;
    // Frame variables read afresh for the current stop (pages and children share them).
    PerStopCache<lldb::SBValue> rootValues;
    // Thread listings and stacks of the current stop, for repeated requests.
    StopViews stopViews;
    // Rows of plain scalar frame variables converted at the current stop.
    PerStopCache<Variable, StopStamp> scalarRows;
    // Counts the operations that may change a stopped process without resuming it.
    std::atomic<uint64_t> stateGeneration{0};
};

}  // namespace lldb_debug
