// Frame variable pages: which raw variables a frame shows (filtered once per list
// layout, reused at later stops) and the rows of one page of them.
#pragma once

#include <lldb/API/LLDB.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "state/engine_impl.h"

namespace lldb_debug {

struct LogVariablesPageRawLocalsDiagParams {
    int32_t t;
    int32_t f;
    lldb::SBThread* thread;
    lldb::SBFrame* frame;
    lldb::SBValueList* list;
    uint32_t rawCount;
};

// The page's raw-locals diagnostic lines (the variable-children switch).
void LogVariablesPageRawLocalsDiag(const LogVariablesPageRawLocalsDiagParams& p);

struct BuildVariablesPageFilteredIndicesParams {
    lldb::SBThread* thread;
    lldb::SBFrame* frame;
    lldb::SBValueList* list;
    uint32_t rawCount;
    int32_t frameIndex;
    std::vector<uint32_t>* out;
    // Set to true when filtering ran in full (and so prepared the list's values for reading).
    bool* filtered;
    // Set to the layout the indices came from: made now, or by an earlier stop at this pc.
    std::shared_ptr<const FrameLayout>* layout;
};

// The raw indices the frame shows: from this stop's cache, from the layout an earlier
// stop at this pc left, or filtered in full (and kept for later stops).
void BuildVariablesPageFilteredIndices(DebugEngine::Impl& impl, const BuildVariablesPageFilteredIndicesParams& p);

struct AppendVariablesPageResultSliceParams {
    int32_t t;
    int32_t f;
    lldb::SBThread* thread;
    lldb::SBFrame* frame;
    lldb::SBValueList* list;
    const std::vector<uint32_t>* indices;
    size_t first;
    size_t end;
    DebugEngine::FrameVariablesPageResult* result;
    // The filtering pass has already switched the list's values to their static form where that reads the same.
    bool valuesPrepared;
    // The list's layout (may be null): its type flags tell which values to switch
    // when they are not prepared, and its rules which rows are plain scalars.
    const FrameLayout* layout;
};

// Appends the rows of indices [first, end) to the result.
void AppendVariablesPageResultSlice(DebugEngine::Impl& impl, const AppendVariablesPageResultSliceParams& p);

}  // namespace lldb_debug
