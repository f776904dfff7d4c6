// Disassembly natives of LLDBNativeWrapper: a window around a frame's pc and a run
// from a load address, as DisassemblyInstructionInfo arrays. A live handle becomes
// the current engine before the engine call; any other leaves it alone.
#include <jni.h>

#include "edge/native_entry.h"
#include "wrapper/wrapper_objects.h"

using lldb_debug::DebugEngine;
using lldb_debug::ThreadId;
using namespace nativescope;

extern "C" {

JNIEXPORT jobjectArray JNICALL WRAPPER_NATIVE(getDisassemblyAroundFrame)(JNIEnv* env, jclass, jlong handle,
                                                                          jlong threadId, jint frameIndex,
                                                                          jint before, jint after) {
    return EngineNative<jobjectArray>(handle, CurrentEnginePolicy::kSetWhenLive, nullptr, [&](DebugEngine& engine) {
        return CreateInstructionInfoArray(env,
                                          engine.DisassembleAroundFrame(ThreadId(threadId), frameIndex, before, after));
    });
}

JNIEXPORT jobjectArray JNICALL WRAPPER_NATIVE(getDisassemblyFromLoadAddress)(JNIEnv* env, jclass, jlong handle,
                                                                              jlong threadId, jint frameIndex,
                                                                              jlong loadAddress, jint count) {
    return EngineNative<jobjectArray>(handle, CurrentEnginePolicy::kSetWhenLive, nullptr, [&](DebugEngine& engine) {
        return CreateInstructionInfoArray(
            env, engine.DisassembleFromLoadAddress(static_cast<uint64_t>(loadAddress), static_cast<uint32_t>(count),
                                                   ThreadId(threadId), frameIndex));
    });
}

}  // extern "C"
