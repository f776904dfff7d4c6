// Thread and stack natives of LLDBNativeWrapper: thread lists with frame previews,
// whole stacks, thread and frame selection. None of them changes the current engine.
#include <jni.h>

#include "core/wire_codes.h"
#include "edge/native_entry.h"
#include "support/log.h"
#include "wrapper/wrapper_objects.h"

using lldb_debug::DebugEngine;
using lldb_debug::IndexId;
using lldb_debug::ThreadId;
using namespace nativescope;

extern "C" {

// A threadCap below 1 fetches every thread; any other value is passed to GetThreadsPreview as its
// cap.
JNIEXPORT jobjectArray JNICALL WRAPPER_NATIVE(getThreadList)(JNIEnv* env, jclass, jlong handle, jint threadCap) {
    return EngineNative<jobjectArray>(handle, kKeep, nullptr, [&](DebugEngine& engine) -> jobjectArray {
        // Read before the list so that the converter can flag the selected thread. Only the low 32
        // bits are kept, the same value getCurrentThread returns.
        const int32_t selected = engine.GetSelectedThreadId().Low32();
        const lldb_debug::Stopwatch call(lldb_debug::LogChannelOn(lldb_debug::LogChannel::StepTiming));
        const std::vector<lldb_debug::Thread> threads =
            threadCap < 1 ? engine.GetThreads() : engine.GetThreadsPreview(static_cast<uint32_t>(threadCap));
        lldb_debug::LogStepTiming("CreateSpecThreadInfoArray.GetThreads", call);
        jobjectArray array = CreateSpecThreadInfoArray(env, threads, selected);
        // A failed conversion returns null before the second timing line is written.
        if (array == nullptr) return nullptr;
        // The stopwatch is not reset, so this line covers the fetch and the conversion together.
        lldb_debug::LogStepTiming("CreateSpecThreadInfoArray", call);
        return array;
    });
}

JNIEXPORT jint JNICALL WRAPPER_NATIVE(getThreadCount)(JNIEnv*, jclass, jlong handle) {
    return EngineNative<jint>(handle, kKeep, 0,
                              [](DebugEngine& engine) { return static_cast<jint>(engine.GetThreadCount()); });
}

JNIEXPORT jint JNICALL WRAPPER_NATIVE(getThreadNumFrames)(JNIEnv*, jclass, jlong handle, jint threadId) {
    return EngineNative<jint>(handle, kKeep, 0, [&](DebugEngine& engine) {
        return static_cast<jint>(engine.GetThreadNumFramesByLldbId(ThreadId(threadId)));
    });
}

// The int is reinterpreted as unsigned, so -1 arrives as 4294967295 and is not refused here.
JNIEXPORT jboolean JNICALL WRAPPER_NATIVE(selectThread)(JNIEnv*, jclass, jlong handle, jint indexId) {
    return EngineNative<jboolean>(handle, kKeep, JNI_FALSE, [&](DebugEngine& engine) {
        return engine.SetSelectedThreadByIndexId(IndexId(static_cast<uint32_t>(indexId))).ok();
    });
}

JNIEXPORT jlong JNICALL WRAPPER_NATIVE(getCurrentThread)(JNIEnv*, jclass, jlong handle) {
    return EngineNative<jlong>(
        handle, kKeep, 0, [](DebugEngine& engine) { return static_cast<jlong>(engine.GetSelectedThreadId().Low32()); });
}

// No handle is taken: the call runs on the current engine. On success the thread id and frame
// index are packed into a frame handle for the variable and evaluation natives; on failure 0 is
// returned.
JNIEXPORT jlong JNICALL WRAPPER_NATIVE(selectFrame)(JNIEnv*, jclass, jint threadId, jint frameIndex) {
    return CurrentEngineNative<jlong>(0, [&](DebugEngine& engine) -> jlong {
        if (!engine.SetSelectedThreadAndFrame(ThreadId(threadId), frameIndex)) return 0;
        return EncodeFrameHandle(threadId, frameIndex);
    });
}

// A failed frame fetch gives null, while an empty stack still gives an array.
JNIEXPORT jobjectArray JNICALL WRAPPER_NATIVE(getStackTrace)(JNIEnv* env, jclass, jint threadId) {
    return CurrentEngineNative<jobjectArray>(nullptr, [&](DebugEngine& engine) -> jobjectArray {
        const auto frames = engine.GetFrames(ThreadId(threadId));
        return frames ? CreateSpecStackFrameArray(env, *frames, threadId) : nullptr;
    });
}

}  // extern "C"
