/*
 * Converts engine records into Java model objects of the older interface. Each converter first
 * builds the objects it nests, such as enum constants, sub-objects and lists, and checks for a
 * pending exception before allocating its own object. It then sets fields by name through the
 * JavaObject builder and returns get(). Once an exception is pending, no further JNI call is made
 * and null propagates upward. Lists go through CreateModelList, which builds each element inside
 * its own local frame.
 */
#include "legacy/legacy_objects.h"

#include "edge/java_objects.h"
#include "legacy/legacy_classes.h"

using namespace lldb_debug;

namespace nativescope {
namespace {

// The constant of a Java enum whose ordinal is the engine's value.
template <typename E>
jobject EnumOf(JNIEnv* env, const JavaClassIds& enumClass, E value) {
    // The Java constant is picked by ordinal, so the C++ enum values must follow the Java
    // declaration order. For example, engine value 2 gives the third constant of values().
    // Reordering either side silently changes the meaning.
    return EnumConstant(env, enumClass, static_cast<int>(value));
}

// Lists of model objects. Each element is made inside its own local frame, so deep
// stacks and long lists do not pile up local references; a conversion that left an
// exception pending stops the list (and, through the checks below, the whole
// conversion: no JNI call follows a pending exception).
template <typename T, typename Make>
jobject CreateModelList(JNIEnv* env, const std::vector<T>& items, Make make) {
    // MakeArrayList calls this lambda once per item.
    return MakeArrayList(env, items, [&](JNIEnv* e, const T& item) -> jobject {
        // A capacity of 16 local references covers one element's own objects. Nested lists push
        // their own frames per element. A failed push leaves an OutOfMemoryError pending.
        if (e->PushLocalFrame(16) != 0) return nullptr;
        // Popping frees every local reference made for the element and returns a fresh local
        // reference to it in the outer frame. A null result pops cleanly and yields null.
        return e->PopLocalFrame(make(e, item));
    });
}

// The location comes from the Frame record's own fields, not from a separate record.
jobject CreateSourceLocation(JNIEnv* env, const Frame& frame) {
    return JavaObject(env, legacy::SourceLocationClass)
        .Str("file", frame.file)
        .Str("filename", frame.filename)
        .Int("line", frame.line)
        .Int("column", frame.column)
        .get();
}

jobject CreateFrame(JNIEnv* env, const Frame& frame) {
    jobject location = CreateSourceLocation(env, frame);
    // Checked before the Frame allocation, so no JNI call runs with an exception pending.
    if (ExceptionPending(env)) return nullptr;
    return JavaObject(env, legacy::FrameClass)
        .Int("index", frame.index)
        .Long("pc", static_cast<jlong>(frame.pc))
        .Str("functionName", frame.functionName)
        .Str("module", frame.module)
        .Obj("location", location)
        .Bool("hasDebugInfo", frame.hasDebugInfo)
        .get();
}

jobject CreateThread(JNIEnv* env, const Thread& thread) {
    // Each step after the first runs only if nothing earlier failed, so one check at the end
    // covers all three.
    jobject stopReason = EnumOf(env, legacy::StopReasonEnum, thread.stopReason);
    jobject stopInfo = ExceptionPending(env) ? nullptr : CreateStopInfo(env, thread.stopInfo);
    // Every thread's frames form a list nested inside the thread list: one local frame per thread,
    // and an inner one per stack frame.
    jobject frames = ExceptionPending(env) ? nullptr : CreateModelList(env, thread.frames, CreateFrame);
    if (ExceptionPending(env)) return nullptr;
    return JavaObject(env, legacy::ThreadClass)
        .Int("id", thread.id)
        .Int("indexId", static_cast<jint>(thread.indexId))
        .Str("name", thread.name)
        .Str("queueName", thread.queueName)
        .Obj("stopReason", stopReason)
        .Obj("stopInfo", stopInfo)
        .Obj("frames", frames)
        .get();
}

jobject CreateBreakpointLocation(JNIEnv* env, const BreakpointLocation& location) {
    return JavaObject(env, legacy::BreakpointLocationClass)
        .Long("locationId", location.locationId)
        .Str("file", location.file)
        .Int("line", location.line)
        .Int("column", location.column)
        .Long("address", static_cast<jlong>(location.address))
        .Bool("resolved", location.resolved)
        .get();
}

jobject CreateBreakpoint(JNIEnv* env, const Breakpoint& breakpoint) {
    // The locations are built before the Breakpoint object, so a failure there returns null
    // without allocating it.
    jobject locations = CreateModelList(env, breakpoint.locations, CreateBreakpointLocation);
    if (ExceptionPending(env)) return nullptr;
    return JavaObject(env, legacy::BreakpointClass)
        .Int("id", breakpoint.id)
        .Bool("enabled", breakpoint.enabled)
        .Str("condition", breakpoint.condition)
        .Int("hitCount", static_cast<jint>(breakpoint.hitCount))
        .Int("ignoreCount", static_cast<jint>(breakpoint.ignoreCount))
        .Str("file", breakpoint.file)
        .Int("line", breakpoint.line)
        .Str("functionName", breakpoint.functionName)
        .Long("address", static_cast<jlong>(breakpoint.address))
        .Obj("locations", locations)
        .get();
}

jobject CreateRegister(JNIEnv* env, const Register& reg) {
    return JavaObject(env, legacy::RegisterClass)
        .Str("name", reg.name)
        .Str("value", reg.value)
        .Int("byteSize", static_cast<jint>(reg.byteSize))
        .Str("setName", reg.setName)
        .get();
}

jobject CreateRegisterSet(JNIEnv* env, const RegisterSet& set) {
    // The registers are converted before the set's own object, like every other nested list.
    jobject registers = CreateModelList(env, set.registers, CreateRegister);
    if (ExceptionPending(env)) return nullptr;
    return JavaObject(env, legacy::RegisterSetClass).Str("name", set.name).Obj("registers", registers).get();
}

}  // namespace

// CreateThread and CreateDebugEvent reuse this through the header declaration.
jobject CreateStopInfo(JNIEnv* env, const StopInfo& info) {
    jobject reason = EnumOf(env, legacy::StopReasonEnum, info.reason);
    if (ExceptionPending(env)) return nullptr;
    return JavaObject(env, legacy::StopInfoClass)
        .Obj("reason", reason)
        .Int("breakpointId", info.breakpointId)
        .Int("watchpointId", info.watchpointId)
        .Str("description", info.description)
        .get();
}

jobject CreateVariable(JNIEnv* env, const Variable& variable) {
    jobject valueType = EnumOf(env, legacy::ValueTypeEnum, variable.valueType);
    if (ExceptionPending(env)) return nullptr;
    return JavaObject(env, legacy::VariableClass)
        .Str("name", variable.name)
        .Str("type", variable.type)
        .Str("value", variable.value)
        .Str("summary", variable.summary)
        .Long("address", static_cast<jlong>(variable.address))
        .Obj("valueType", valueType)
        .Bool("hasChildren", variable.hasChildren)
        .Int("numChildren", static_cast<jint>(variable.numChildren))
        .Bool("isInScope", variable.isInScope)
        .Bool("valueChanged", variable.valueChanged)
        .Str("variableId", variable.variableId)
        .get();
}

// The same element-by-element list builder used for breakpoints, threads and register sets.
jobject CreateList(JNIEnv* env, const std::vector<Variable>& variables) {
    return CreateModelList(env, variables, CreateVariable);
}

jobject CreateProcessInfo(JNIEnv* env, const ProcessInfo& info) {
    jobject state = EnumOf(env, legacy::ProcessStateEnum, info.state);
    if (ExceptionPending(env)) return nullptr;
    return JavaObject(env, legacy::ProcessInfoClass)
        .Long("pid", static_cast<jlong>(info.pid))
        .Str("executable", info.executable)
        .Obj("state", state)
        .Int("exitCode", info.exitCode)
        .get();
}

// The address argument fills the block when the read failed.
jobject CreateMemoryBlock(JNIEnv* env, uint64_t address, const Outcome<MemoryBlock>& read) {
    MemoryBlock block;
    block.address = address;
    // On success the engine's whole block replaces the default, address included.
    if (read) block = *read;
    JavaObject object(env, legacy::MemoryBlockClass);
    // Return before allocating the byte array when the MemoryBlock object itself could not be
    // made.
    if (object.get() == nullptr) return nullptr;
    object.Long("address", static_cast<jlong>(block.address));
    // A size of zero gives an empty Java array rather than null, so a failed read still carries a
    // data array. A failed allocation returns null with an exception pending, which the check
    // below catches.
    jbyteArray data = env->NewByteArray(static_cast<jsize>(block.data.size()));
    // Copying is skipped for an empty block.
    if (data != nullptr && !block.data.empty()) {
        env->SetByteArrayRegion(data, 0, static_cast<jsize>(block.data.size()),
                                reinterpret_cast<const jbyte*>(block.data.data()));
    }
    // Any failure from the allocation or the copy ends the conversion here.
    if (ExceptionPending(env)) return nullptr;
    // The error is the block's shortfall after a read that succeeded, and the Outcome's reason
    // otherwise.
    return object.Obj("data", data)
        .Int("bytesRead", static_cast<jint>(block.bytesRead))
        .Str("error", read ? block.shortfall : read.reason())
        .get();
}

jobject CreateEvalResult(JNIEnv* env, const Outcome<Variable>& result) {
    JavaObject object(env, legacy::EvalResultClass);
    // success and error are set whatever the outcome.
    object.Bool("success", result.ok()).Str("error", result.reason());
    // The Variable is built only for a successful outcome and only when the EvalResult exists. A
    // failed evaluation leaves result unset.
    if (result && object.get() != nullptr) {
        jobject variable = CreateVariable(env, *result);
        if (ExceptionPending(env)) return nullptr;
        object.Obj("result", variable);
    }
    return object.get();
}

jobject CreateDebugEvent(JNIEnv* env, const DebugEvent& event) {
    // The three lookups are chained so that none starts after an earlier one failed.
    jobject type = EnumOf(env, legacy::EventTypeEnum, event.type);
    jobject newState = ExceptionPending(env) ? nullptr : EnumOf(env, legacy::ProcessStateEnum, event.newState);
    jobject stopInfo = ExceptionPending(env) ? nullptr : CreateStopInfo(env, event.stopInfo);
    if (ExceptionPending(env)) return nullptr;
    return JavaObject(env, legacy::DebugEventClass)
        .Obj("type", type)
        .Obj("newState", newState)
        .Int("breakpointId", event.breakpointId)
        .Obj("stopInfo", stopInfo)
        .Str("outputData", event.inferiorStdout)
        .get();
}

// Each breakpoint's own location list nests inside this list.
jobject CreateBreakpointList(JNIEnv* env, const std::vector<Breakpoint>& breakpoints) {
    return CreateModelList(env, breakpoints, CreateBreakpoint);
}

jobject CreateThreadList(JNIEnv* env, const std::vector<Thread>& threads) {
    return CreateModelList(env, threads, CreateThread);
}

// Each set nests its register list inside this list.
jobject CreateRegisterSetList(JNIEnv* env, const std::vector<RegisterSet>& sets) {
    return CreateModelList(env, sets, CreateRegisterSet);
}

}  // namespace nativescope
