// Variable ids: the text by which a listed variable is found again for expansion
// (thread, frame and raw variable index, an optional root-name lock, a child path).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/outcome.h"

namespace lldb_debug {

// The thread part of an id is a position (0 meaning the selected thread, for
// pages asked that way) or, from kThreadByIndexIdBase up, the base plus LLDB's
// index id of the thread: pages asked for an exact thread name it so, and their
// ids keep reading that thread whatever is selected later. Positions never come
// near the base.
constexpr uint32_t kThreadByIndexIdBase = 1000000000u;
// -1 when the index id does not fit below INT32_MAX.
int32_t ThreadNumberOfIndexId(uint32_t indexId);
bool IndexIdOfThreadNumber(uint32_t threadNumber, uint32_t* indexId);

std::string MakeVariableId(int32_t threadIndex, int32_t frameIndex, int32_t varIndex, const std::vector<int32_t>& path,
                           const std::string& rootName);

// What a variable id names.
struct VariableIdParts {
    uint32_t thread = 0;  // a thread number as above
    uint32_t frame = 0;
    uint32_t variable = 0;  // the raw index in the frame's variable list
    std::vector<int32_t> childPath;
    std::string rootName;  // empty: the root is not locked to a name
};

// Digits are read leniently (stray characters are passed over); the failure
// says which part of the text is malformed.
Outcome<VariableIdParts> ParseVariableId(const std::string& text);

// [first, end) of a slice of `total` items asked for as (start, count); empty
// (first == end) when count <= 0 or start is outside. Never overflows.
struct SliceBounds {
    size_t first = 0;
    size_t end = 0;
};
SliceBounds ClampSlice(size_t total, int64_t start, int64_t count);

// Whether a variable declared at (declLine, declColumn) is reached at a stop at
// (stopLine, stopColumn): declared on an earlier line, or left of the stop on the
// stop line. The validity flags and file comparison come from LLDB.
struct SourceOrderInputs {
    bool lineEntryValid = false;
    uint32_t stopLine = 0;
    uint32_t stopColumn = 0;
    bool declarationValid = false;
    uint32_t declLine = 0;
    uint32_t declColumn = 0;
    bool bothFilesValidAndDiffer = false;
};
bool DeclarationReachedBySourceOrder(const SourceOrderInputs& in);

bool ShouldSkipVariableForUI(const char* name, const char* valueText);

}  // namespace lldb_debug
