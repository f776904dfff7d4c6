// Thread and stack natives of LLDBNativeWrapper: thread lists with frame previews,
// whole stacks, thread and frame selection.
#include <jni.h>

#include <chrono>

#include "convert_threads.h"
#include "core/wire_codes.h"
#include "support/diagnostics.h"
#include "support/env_switches.h"
#include "jni_support.h"
#include "library_state.h"

using lldb_debug::DebugEngine;
using lldb_debug::IndexId;
using lldb_debug::ThreadId;
using lldb_debug::ThreadPosition;
using namespace nativescope;

namespace {
using Clock = std::chrono::steady_clock;
// Returns the milliseconds from start to now on the steady clock, computed by KotlinTypeElapsedMs.
double MsSince(Clock::time_point start) { return lldb_debug::KotlinTypeElapsedMs(start, Clock::now()); }
}  // namespace

extern "C" {

JNIEXPORT jobjectArray JNICALL WRAPPER_NATIVE(getThreadList)(JNIEnv* env, jclass, jlong handle, jint threadCap) {
    return Guarded<jobjectArray>(nullptr, [&]() -> jobjectArray {
        const EngineRef engine = LiveEngine(handle);
        if (engine == nullptr) return nullptr;
        // Only the low 32 bits of the selected thread id are kept. They are read before the list
        // is built so CreateSpecThreadInfoArray can mark that thread.
        const int32_t selected = engine->GetSelectedThreadId().Low32();
        const Clock::time_point callStart = Clock::now();
        // Both starts are the same instant, so the first timing covers only the engine call and
        // the second covers the engine call plus conversion.
        const Clock::time_point engineStart = callStart;
        const std::vector<lldb_debug::Thread> threads =
            threadCap < 1 ? engine->GetThreads() : engine->GetThreadsPreview(static_cast<uint32_t>(threadCap));
        lldb_debug::LogStepTimingMs("CreateSpecThreadInfoArray.GetThreads", MsSince(engineStart));
        jobjectArray array = CreateSpecThreadInfoArray(env, threads, selected);
        // If conversion fails, null is returned and the total timing is not logged.
        if (array == nullptr) return nullptr;
        lldb_debug::LogStepTimingMs("CreateSpecThreadInfoArray", MsSince(callStart));
        return array;
    });
}

JNIEXPORT jint JNICALL WRAPPER_NATIVE(getThreadCount)(JNIEnv*, jclass, jlong handle) {
    return Guarded<jint>(0, [&]() -> jint {
        const EngineRef engine = LiveEngine(handle);
        return engine == nullptr ? 0 : static_cast<jint>(engine->GetThreadCount());
    });
}

JNIEXPORT jint JNICALL WRAPPER_NATIVE(getThreadNumFrames)(JNIEnv*, jclass, jlong handle, jint threadId) {
    return Guarded<jint>(0, [&]() -> jint {
        const EngineRef engine = LiveEngine(handle);
        // The jint is taken as an LLDB thread id here, whereas selectThread takes an index id.
        return engine == nullptr ? 0 : static_cast<jint>(engine->GetThreadNumFramesByLldbId(ThreadId(threadId)));
    });
}

JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(selectThread)(JNIEnv*, jclass, jlong handle, jint indexId) {
    return Guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
        const EngineRef engine = LiveEngine(handle);
        // A negative index id is cast to uint32_t, so -1 becomes 4294967295.
        return engine != nullptr && engine->SetSelectedThreadByIndexId(IndexId(static_cast<uint32_t>(indexId))) ? JNI_TRUE : JNI_FALSE;
    });
}

JNIEXPORT jlong JNICALL WRAPPER_NATIVE(getCurrentThread)(JNIEnv*, jclass, jlong handle) {
    return Guarded<jlong>(0, [&]() -> jlong {
        const EngineRef engine = LiveEngine(handle);
        // A return of 0 covers both a dead handle and a selected thread whose id has 0 in its low
        // 32 bits.
        return engine == nullptr ? 0 : static_cast<jlong>(engine->GetSelectedThreadId().Low32());
    });
}

// This native takes no engine handle and uses CurrentEngine instead, so its result depends on
// which engine is current.
JNIEXPORT jlong JNICALL WRAPPER_NATIVE(selectFrame)(JNIEnv*, jclass, jint threadId, jint frameIndex) {
    return Guarded<jlong>(0, [&]() -> jlong {
        const EngineRef engine = CurrentEngine();
        if (engine == nullptr || !engine->SetSelectedThreadAndFrame(ThreadId(threadId), frameIndex)) return 0;
        // The frame handle packs the thread id and frame index. 0 means failure, and the variable
        // natives decode this value.
        return EncodeFrameHandle(threadId, frameIndex);
    });
}

JNIEXPORT jobjectArray JNICALL WRAPPER_NATIVE(getStackTrace)(JNIEnv* env, jclass, jint threadId) {
    return Guarded<jobjectArray>(nullptr, [&]() -> jobjectArray {
        const EngineRef engine = CurrentEngine();
        if (engine == nullptr) return nullptr;
        // The thread id is mapped to a process position. An id that matches no thread gives null
        // rather than an empty array.
        const ThreadPosition position = engine->ResolveThreadProcessIndexById(ThreadId(threadId));
        if (!position.IsValid()) return nullptr;
        const std::vector<lldb_debug::Frame> frames = engine->GetFrames(position);
        // The class is acquired for each call and released once the array is built, including when
        // the array is null.
        jclass frameClass = AcquireClass(env, WRAPPER_CLASS("StackFrameInfo"));
        if (frameClass == nullptr) return nullptr;
        jobjectArray array = CreateSpecStackFrameArray(env, frameClass, frames, threadId);
        ReleaseClass(env, WRAPPER_CLASS("StackFrameInfo"), frameClass);
        return array;
    });
}

}  // extern "C"
