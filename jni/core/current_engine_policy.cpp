/*
 * Works out the current engine around a native call, on entry from the policy and whether the
 * handle is live, and on return from whether the call succeeded.
 */
#include "current_engine_policy.h"

namespace nativescope {

int64_t CurrentEngineOnEntry(CurrentEnginePolicy policy, int64_t current, int64_t handle, bool live) {
    switch (policy) {
        case CurrentEnginePolicy::kSetBeforeCall:
            return live ? handle : 0;
        case CurrentEnginePolicy::kSetWhenLive:
            return live ? handle : current;
        case CurrentEnginePolicy::kUnchanged:
        case CurrentEnginePolicy::kSetOnSuccess:
            break;
    }
    return current;
}

int64_t CurrentEngineOnReturn(CurrentEnginePolicy policy, int64_t current, int64_t handle, bool succeeded) {
    // Only kSetOnSuccess with a successful call records the handle; every other case keeps
    // `current`.
    return policy == CurrentEnginePolicy::kSetOnSuccess && succeeded ? handle : current;
}

}  // namespace nativescope
