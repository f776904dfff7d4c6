/*
 * Builds the Java thread, stack-frame and debug-event objects from engine records over JNI. A
 * thread array looks the thread and frame classes up once, then makes each ThreadInfo with its top
 * frame and frame array, stores it, and frees its local reference before the next. Frame arrays
 * fetch function names and paths through one SharedJavaStrings for the whole array. The loops
 * check for a pending Java exception after each element and stop there, returning the array filled
 * so far. Each class handle from AcquireClass goes back through ReleaseClass under the same name.
 */
#include "convert_threads.h"

#include <chrono>

#include "core/wire_codes.h"
#include "support/diagnostics.h"
#include "support/env_switches.h"
#include "jni_support.h"
#include "shared_java_strings.h"

using namespace lldb_debug;

namespace nativescope {
namespace {

constexpr const char* kFrameClass = WRAPPER_CLASS("StackFrameInfo");
// Field signatures for the Obj setters: the frame class as an object type, and as an array of it.
constexpr const char* kFrameSig = "L" WRAPPER_CLASS("StackFrameInfo") ";";
constexpr const char* kFrameArraySig = "[L" WRAPPER_CLASS("StackFrameInfo") ";";
constexpr const char* kThreadClass = WRAPPER_CLASS("ThreadInfo");
constexpr const char* kStringSig = "Ljava/lang/String;";

// While an exception is pending, JNI allows only a few cleanup calls, so the builders stop as soon
// as this reports one.
bool Pending(JNIEnv* env) { return env->ExceptionCheck() == JNI_TRUE; }

// Skips null, so optional objects can be dropped without a check at each call site.
void DeleteLocal(JNIEnv* env, jobject ref) {
    if (ref != nullptr) env->DeleteLocalRef(ref);
}

jobject CreateSpecThreadInfo(JNIEnv* env, jclass threadClass, jclass frameClass, const Thread& thread,
                             int32_t selectedThreadId) {
    // No frames or no frame class leaves topFrame null, and the ThreadInfo field stays null.
    jobject topFrame = (thread.frames.empty() || frameClass == nullptr)
                           ? nullptr
                           : CreateSpecStackFrameInfo(env, frameClass, thread.frames.front(), thread.id);
    if (Pending(env)) return nullptr;
    // The preview array holds all of thread.frames, not just the first.
    jobjectArray preview = frameClass == nullptr ? nullptr : CreateSpecStackFrameArray(env, frameClass, thread.frames, thread.id);
    // topFrame is freed on this path, since no object will take it.
    if (Pending(env)) {
        DeleteLocal(env, topFrame);
        return nullptr;
    }
    jobject object = BuildObject(env, kThreadClass, threadClass, [&](JavaObject& o) {
        // threadId is the index id, while threadHandle, systemThreadId and every frame handle use
        // thread.id.
        o.Int("threadId", static_cast<jint>(thread.indexId))
            .Long("threadHandle", static_cast<jlong>(thread.id))
            .Str("name", thread.name)
            .Str("queue", thread.queueName)
            .Long("systemThreadId", static_cast<jlong>(thread.id))
            .Str("stopReason", StopReasonText(thread.stopReason))
            .Bool("suspended", true)
            .Bool("currentThread", thread.id == selectedThreadId)
            .Obj("topFrame", kFrameSig, topFrame)
            .Obj("previewFrames", kFrameArraySig, preview)
            .Int("totalFrameCount", thread.totalFrameCount)
            .Bool("framesTruncated", thread.framesTruncated);
    });
    // The new object's fields hold their own references, so the local ones can go.
    DeleteLocal(env, preview);
    DeleteLocal(env, topFrame);
    return object;
}

}  // namespace

namespace {
jobject NewFrameInfo(JNIEnv* env, jclass frameClass, const Frame& frame, int32_t threadId,
                     SharedJavaStrings* strings) {
    // file wins; filename is used only when file is empty.
    const std::string& path = frame.file.empty() ? frame.filename : frame.file;
    return BuildObject(env, kFrameClass, frameClass, [&](JavaObject& object) {
        object.Int("frameId", frame.index);
        // With a shared SharedJavaStrings the two strings come from strings->Get; without one, Str
        // makes them for this frame alone.
        if (strings != nullptr) {
            object.Obj("functionName", kStringSig, strings->Get(frame.functionName));
            object.Obj("filePath", kStringSig, strings->Get(path));
        } else {
            object.Str("functionName", frame.functionName).Str("filePath", path);
        }
        // frameHandle packs threadId and frame.index with EncodeFrameHandle.
        object.Int("line", frame.line)
            .Int("column", frame.column)
            .Long("frameHandle", EncodeFrameHandle(threadId, frame.index));
    });
}
}  // namespace

jobject CreateSpecStackFrameInfo(JNIEnv* env, jclass frameClass, const Frame& frame, int32_t threadId) {
    return NewFrameInfo(env, frameClass, frame, threadId, nullptr);
}

jobject CreateSpecStackFrameInfo(JNIEnv* env, const Frame& frame, int32_t threadId) {
    // Looks the class up for a single frame and hands it back with ReleaseClass once the object is
    // made.
    jclass frameClass = AcquireClass(env, kFrameClass);
    if (frameClass == nullptr) return nullptr;
    jobject object = CreateSpecStackFrameInfo(env, frameClass, frame, threadId);
    ReleaseClass(env, kFrameClass, frameClass);
    return object;
}

jobjectArray CreateSpecStackFrameArray(JNIEnv* env, jclass frameClass, const std::vector<Frame>& frames,
                                       int32_t threadId) {
    // Slots start null, and a frame that comes back null leaves its slot null. A pending exception
    // stops the loop, and the array is returned as filled so far.
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(frames.size()), frameClass, nullptr);
    if (array == nullptr) return nullptr;
    SharedJavaStrings strings(env);
    for (size_t j = 0; j < frames.size(); ++j) {
        jobject frame = NewFrameInfo(env, frameClass, frames[j], threadId, &strings);
        if (Pending(env)) break;
        if (frame == nullptr) continue;
        env->SetObjectArrayElement(array, static_cast<jsize>(j), frame);
        // Each frame's local reference is freed once stored, so long stacks do not fill the local
        // reference table.
        env->DeleteLocalRef(frame);
    }
    return array;
}

jobjectArray CreateSpecThreadInfoArray(JNIEnv* env, const std::vector<Thread>& threads, int32_t selectedThreadId) {
    jclass threadClass = AcquireClass(env, kThreadClass);
    if (threadClass == nullptr) return nullptr;
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(threads.size()), threadClass, nullptr);
    if (array == nullptr) {
        ReleaseClass(env, kThreadClass, threadClass);
        return nullptr;
    }
    jclass frameClass = AcquireClass(env, kFrameClass);  // missing: the frame fields stay null
    // A missing class with an exception pending returns the still-empty array. Without a pending
    // exception, threads are still built with null frame fields.
    if (frameClass == nullptr && Pending(env)) {
        ReleaseClass(env, kThreadClass, threadClass);
        return array;
    }
    for (size_t i = 0; i < threads.size(); ++i) {
        jobject thread = CreateSpecThreadInfo(env, threadClass, frameClass, threads[i], selectedThreadId);
        if (Pending(env)) break;
        if (thread == nullptr) continue;
        env->SetObjectArrayElement(array, static_cast<jsize>(i), thread);
        env->DeleteLocalRef(thread);
    }
    ReleaseClass(env, kFrameClass, frameClass);
    ReleaseClass(env, kThreadClass, threadClass);
    return array;
}

jobject CreateSpecDebugEvent(JNIEnv* env, const DebugEvent& event) {
    const auto start = std::chrono::steady_clock::now();
    JavaObject object(env, WRAPPER_CLASS("SpecDebugEvent"));
    // A failed allocation returns null only when an exception is pending, and no timing line is
    // written then.
    if (object.get() == nullptr && Pending(env)) return nullptr;
    object.Int("eventType", EventCodeOf(event))
        .Int("threadId", event.threadId)
        .Str("stopReason", StopReasonText(event.stopInfo.reason))
        .Int("breakpointId", event.breakpointId)
        .Str("signalName", event.stopInfo.description)
        .Str("inferiorStdout", event.inferiorStdout)
        .Str("inferiorStderr", event.inferiorStderr)
        .Int("totalFrameCount", event.totalFrameCount)
        .Bool("stackFramesTruncated", event.framesTruncated);
    // Frames are attached only to a made object, and only when the frame class is found.
    if (object.get() != nullptr) {
        jclass frameClass = AcquireClass(env, kFrameClass);
        if (frameClass != nullptr) {
            jobjectArray frames = CreateSpecStackFrameArray(env, frameClass, event.frames, event.threadId);
            // An array made while an exception is pending is not stored, but it is still deleted.
            if (frames != nullptr && !Pending(env)) object.Obj("stackFrames", kFrameArraySig, frames);
            DeleteLocal(env, frames);
            ReleaseClass(env, kFrameClass, frameClass);
        }
    }
    // Any exception raised while building gives null instead of an event with only some fields
    // set.
    jobject result = Pending(env) ? nullptr : object.get();
    // The build time is logged on every path that reaches here, including a null result.
    LogStepTimingMs("CreateJniSpecDebugEventObject", KotlinTypeElapsedMs(start, std::chrono::steady_clock::now()));
    return result;
}

}  // namespace nativescope
