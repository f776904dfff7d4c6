// Variable and evaluation natives of LLDBNativeWrapper: frame variables (all or a
// page), children through value handles, handle release and expression evaluation.
#include <jni.h>

#include <chrono>
#include <cstdio>

#include "convert_variables.h"
#include "support/env_switches.h"
#include "jni_support.h"
#include "library_state.h"
#include "core/value_handle_registry.h"
#include "core/wire_codes.h"

using lldb_debug::DebugEngine;
using lldb_debug::ThreadId;
using lldb_debug::ThreadPosition;
using namespace nativescope;

namespace {

using Clock = std::chrono::steady_clock;

// The current engine and the position of the frame handle's thread, or no engine
// when either is missing.
struct FrameRef {
    // Null whenever the frame cannot be used; callers test only this field.
    EngineRef engine;
    ThreadPosition position;
    // The frame index decoded from the handle, filled in even when no engine is set.
    int32_t frameIndex = 0;
};

FrameRef ResolveFrameHandle(jlong frameHandle) {
    FrameRef ref;
    const EngineRef engine = CurrentEngine();
    if (engine == nullptr) return ref;
    // The thread id decoded from the handle is resolved to a process position on the current
    // engine. A thread that is not found gives an invalid position.
    ref.position = engine->ResolveThreadProcessIndexById(ThreadId(FrameHandleThreadId(frameHandle)));
    ref.frameIndex = FrameHandleFrameIndex(frameHandle);
    // The engine is set last and only for a valid position, so a null engine covers both "no
    // current engine" and "unknown thread".
    if (ref.position.IsValid()) ref.engine = engine;
    return ref;
}

// The engine and variable id behind a value handle, or no engine.
struct HandleTarget {
    EngineRef engine;
    // The handle of the engine the value was registered under. It is passed to
    // NewJniVariableInfoArray for the child rows.
    jlong engineHandle = 0;
    std::string variableId;
    // True once the registry knows the handle, even if its engine is gone. This lets
    // getChildVariables tell an unknown handle apart from a dead engine.
    bool registered = false;
};

HandleTarget LookUpValueHandle(jlong valueHandle) {
    HandleTarget target;
    const auto entry = ValueHandles().Lookup(valueHandle);
    if (!entry) return target;
    target.registered = true;
    target.engineHandle = entry->engine;
    target.variableId = entry->variableId;
    // LiveEngine gives null for an engine destroyed after the value handle was issued.
    target.engine = LiveEngine(entry->engine);
    return target;
}

}  // namespace

extern "C" {

JNIEXPORT jobjectArray JNICALL WRAPPER_NATIVE(getFrameVariables)(JNIEnv* env, jclass, jlong frameHandle) {
    return Guarded<jobjectArray>(nullptr, [&]() -> jobjectArray {
        const FrameRef ref = ResolveFrameHandle(frameHandle);
        if (ref.engine == nullptr) return nullptr;
        // The rows are tagged with g_specEngineHandle rather than a handle taken from the frame.
        return NewJniVariableInfoArray(env, ref.engine->GetVariables(ref.position, ref.frameIndex), g_specEngineHandle);
    });
}

JNIEXPORT jobject JNICALL WRAPPER_NATIVE(getFrameVariablesPage)(JNIEnv* env, jclass, jlong frameHandle, jint offset,
                                                               jint count) {
    return Guarded<jobject>(nullptr, [&]() -> jobject {
        const FrameRef ref = ResolveFrameHandle(frameHandle);
        if (ref.engine == nullptr) return nullptr;
        // Offset and count are passed to the engine unchecked.
        return CreateFrameVariablesPage(env, ref.engine->GetVariablesPage(ref.position, ref.frameIndex, offset, count),
                                        g_specEngineHandle);
    });
}

JNIEXPORT jobjectArray JNICALL WRAPPER_NATIVE(getChildVariables)(JNIEnv* env, jclass, jlong valueHandle) {
    return Guarded<jobjectArray>(nullptr, [&]() -> jobjectArray {
        // The switch controls only the timing line; the other stderr lines print on every call.
        const bool timing = lldb_debug::LldbDebugChildFetchTiming();
        std::fprintf(stderr, "[JNI getChildVariables] value_handle=%lld\n", static_cast<long long>(valueHandle));
        const HandleTarget target = LookUpValueHandle(valueHandle);
        if (!target.registered) {
            std::fprintf(stderr, "[JNI getChildVariables] LOOKUP FAILED (released or unknown handle)\n");
            return nullptr;
        }
        if (target.engine == nullptr) {
            std::fprintf(stderr, "[JNI getChildVariables] engine null for handle=%lld\n",
                         static_cast<long long>(valueHandle));
            return nullptr;
        }
        std::fprintf(stderr, "[JNI getChildVariables] variable_id='%s' engine=%p\n", target.variableId.c_str(),
                     static_cast<void*>(target.engine.get()));
        // start is taken before the engine call and boxStart after the count line. The box time
        // therefore excludes that printing, while the total includes it.
        const auto start = Clock::now();
        const auto children = target.engine->GetVariableChildren(target.variableId);
        const auto engineDone = Clock::now();
        std::fprintf(stderr, "[JNI getChildVariables] engine returned %d children\n", static_cast<int>(children.size()));
        const auto boxStart = Clock::now();
        jobjectArray array = NewJniVariableInfoArray(env, children, target.engineHandle);
        const auto boxEnd = Clock::now();
        // The timing line is printed only when the array was built and timing is switched on.
        if (array != nullptr && timing) {
            std::fprintf(stderr,
                         "[TIMING] JNI getChildVariables variable_id=%s eng_getVariableChildren_ms=%.3f "
                         "jni_VariableInfo_box_ms=%.3f jni_total_ms=%.3f n=%d\n",
                         target.variableId.c_str(), lldb_debug::KotlinTypeElapsedMs(start, engineDone),
                         lldb_debug::KotlinTypeElapsedMs(boxStart, boxEnd),
                         lldb_debug::KotlinTypeElapsedMs(start, boxEnd), static_cast<int>(children.size()));
            std::fflush(stderr);
        }
        return array;
    });
}

JNIEXPORT jobjectArray JNICALL WRAPPER_NATIVE(getChildVariablesRange)(JNIEnv* env, jclass, jlong valueHandle,
                                                                    jint start, jint count) {
    return Guarded<jobjectArray>(nullptr, [&]() -> jobjectArray {
        const HandleTarget target = LookUpValueHandle(valueHandle);
        // Unlike getChildVariables, an unknown handle and a dead engine both give null without any
        // logging.
        if (target.engine == nullptr) return nullptr;
        return NewJniVariableInfoArray(env, target.engine->GetVariableChildrenRange(target.variableId, start, count),
                                       target.engineHandle);
    });
}

JNIEXPORT void JNICALL WRAPPER_NATIVE(releaseValueHandle)(JNIEnv*, jclass, jlong valueHandle) {
    // Release is called with only the value handle and needs no live engine.
    GuardedVoid([&] { ValueHandles().Release(valueHandle); });
}

JNIEXPORT void JNICALL WRAPPER_NATIVE(releaseAllValueHandles)(JNIEnv*, jclass, jlong engine) {
    // The jlong here is an engine handle; this is the same registry call that destroyDebugger
    // makes.
    GuardedVoid([&] { ValueHandles().ReleaseEngine(engine); });
}

JNIEXPORT void JNICALL WRAPPER_NATIVE(clearFrameVariablesPageCache)(JNIEnv*, jclass, jlong engine) {
    GuardedVoid([&] {
        // A handle with no live engine does nothing.
        if (const EngineRef e = LiveEngine(engine)) e->ClearFrameVariablesPageCache();
    });
}

JNIEXPORT jobject JNICALL WRAPPER_NATIVE(evaluateExpression)(JNIEnv* env, jclass, jlong frameHandle,
                                                            jstring expression) {
    return Guarded<jobject>(nullptr, [&]() -> jobject {
        const FrameRef ref = ResolveFrameHandle(frameHandle);
        if (ref.engine == nullptr) return nullptr;
        // This follows the same frame-handle path as getFrameVariables. The expression string is
        // converted only after the frame resolves.
        return CreateEvaluationResult(
            env, ref.engine->Evaluate(ref.position, ref.frameIndex, FromJstring(env, expression)));
    });
}

}  // extern "C"
