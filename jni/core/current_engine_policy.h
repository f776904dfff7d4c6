// How a native that takes an engine handle treats the current engine: the engine
// that the natives without an engine argument (frame and stack requests) work on.
#pragma once

#include <cstdint>

namespace nativescope {

enum class CurrentEnginePolicy {
    kUnchanged,      // never touches it
    kSetBeforeCall,  // records the handle on entry, before the handle is checked
    kSetWhenLive,    // records the handle once it names a live engine, before the call
    kSetOnSuccess,   // records the handle only when the native succeeds
};

// The current engine after the handle was checked (`live`: it names a live
// engine). A handle that names no engine is recorded as 0, never as itself, so a
// stale handle cannot later stand for an engine that reuses its address.
int64_t CurrentEngineOnEntry(CurrentEnginePolicy policy, int64_t current, int64_t handle, bool live);

// The current engine after the engine call, `succeeded` telling whether the
// native returns something other than its failure value.
int64_t CurrentEngineOnReturn(CurrentEnginePolicy policy, int64_t current, int64_t handle, bool succeeded);

}  // namespace nativescope
