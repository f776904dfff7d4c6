// The one way into a native. It checks the engine handle against the live
// engines, applies the native's current-engine policy, answers with the native's
// failure value when there is no engine, and keeps every C++ exception from
// crossing into the JVM (a native that throws answers with its failure value).
// A native then reads as: convert the arguments, call the engine once, convert
// the result.
#pragma once

#include <jni.h>

#include <type_traits>
#include <utility>

#include "core/current_engine_policy.h"
#include "edge/engine_handles.h"

// Exported names of the two Java interfaces' natives.
#define WRAPPER_NATIVE(name) Java_org_qzt_kmp_tools_ohos_debugger_jni_LLDBNativeWrapper_##name
#define LEGACY_NATIVE(name) Java_lldb_debug_LldbDebugEngine_##name

namespace nativescope {

// Most natives leave the current engine alone.
constexpr CurrentEnginePolicy kKeep = CurrentEnginePolicy::kUnchanged;

// A native without an engine: only the exception guard.
template <typename R, typename Body>
R Guarded(R failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

template <typename Body>
void GuardedVoid(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

// Applies `next(current)` to the current engine as one atomic step, so that a
// concurrent change by another thread is never overwritten with a stale value.
template <typename Next>
void RecordCurrentEngine(Next&& next) {
    jlong current = g_specEngineHandle.load();
    while (!g_specEngineHandle.compare_exchange_weak(current, next(current))) {
    }
}

// A native on the engine named by `handle`: `call(engine)` runs only when the
// handle names a live engine; otherwise `refused()` runs and the native answers
// `failure`.
template <typename R, typename Call, typename Refused>
R EngineNative(jlong handle, CurrentEnginePolicy policy, R failure, Call&& call, Refused&& refused) noexcept {
    return Guarded<R>(failure, [&]() -> R {
        const EngineRef engine = LiveEngine(handle);
        RecordCurrentEngine([&](int64_t current) {
            return CurrentEngineOnEntry(policy, current, handle, engine != nullptr);
        });
        if (engine == nullptr) {
            refused();
            return failure;
        }
        const R result = call(*engine);
        RecordCurrentEngine([&](int64_t current) {
            return CurrentEngineOnReturn(policy, current, handle, result != failure);
        });
        return result;
    });
}

template <typename R, typename Call>
R EngineNative(jlong handle, CurrentEnginePolicy policy, R failure, Call&& call) noexcept {
    return EngineNative<R>(handle, policy, failure, std::forward<Call>(call), [] {});
}

// A native without a result on the engine named by `handle`; the current engine stays.
template <typename Call>
void EngineVoidNative(jlong handle, Call&& call) noexcept {
    GuardedVoid([&] {
        if (const EngineRef engine = LiveEngine(handle)) call(*engine);
    });
}

// A native of the newer interface without an engine argument: it works on the
// current engine and answers `failure` when there is none. A call that also
// takes a handle gets the one the engine was found under (the current engine
// may change on another thread meanwhile).
template <typename R, typename Call>
R CurrentEngineNative(R failure, Call&& call) noexcept {
    return Guarded<R>(failure, [&]() -> R {
        jlong handle = 0;
        const EngineRef engine = CurrentEngine(handle);
        if (engine == nullptr) return failure;
        if constexpr (std::is_invocable_v<Call, lldb_debug::DebugEngine&, jlong>) {
            return call(*engine, handle);
        } else {
            return call(*engine);
        }
    });
}

}  // namespace nativescope
