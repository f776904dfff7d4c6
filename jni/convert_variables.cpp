/*
 * Turns engine variable records and evaluation results into the Java objects of the newer
 * interface. NewJniVariableInfoArray resolves the VariableInfo class once and builds each element
 * through NewVariableInfo. Before building each element it registers a fresh value handle for that
 * record under the engine. CreateFrameVariablesPage wraps that array in a FrameVariablesPage
 * through its constructor. CreateEvaluationResult fills an EvaluationResult field by field.
 */
#include "convert_variables.h"

#include <cinttypes>
#include <cstdio>

#include "jni_support.h"
#include "shared_java_strings.h"
#include "core/value_handle_registry.h"

using namespace lldb_debug;

namespace nativescope {
namespace {
constexpr const char* kVariableInfoClass = "org/qzt/kmp/tools/ohos/debugger/jni/VariableInfo";
constexpr const char* kPageClass = "org/qzt/kmp/tools/ohos/debugger/jni/FrameVariablesPage";
constexpr const char* kPageCtorSig = "(I[Lorg/qzt/kmp/tools/ohos/debugger/jni/VariableInfo;)V";
constexpr const char* kEvaluationResultClass = "org/qzt/kmp/tools/ohos/debugger/jni/EvaluationResult";
}  // namespace

std::string VariableAddressText(uint64_t address) {
    if (address == 0) return "";
    char buffer[24];
    // Gives lower-case hex with no padding, so 255 becomes "0xff"; the 24-byte buffer holds "0x"
    // plus 16 digits plus the NUL.
    std::snprintf(buffer, sizeof buffer, "0x%" PRIx64, address);
    return buffer;
}

namespace {
jobject NewVariableInfo(JNIEnv* env, jclass cls, const Variable& variable, jlong valueHandle,
                        SharedJavaStrings* strings) {
    return BuildObject(env, kVariableInfoClass, cls, [&](JavaObject& object) {
        object.Str("name", variable.name).Str("value", variable.value);
        // With `strings` given, the type field is set as an object from the jstring that `strings`
        // returns for the type text, and `strings` lives for the whole array build; without it,
        // each record gets its own new string.
        if (strings != nullptr) {
            object.Obj("type", "Ljava/lang/String;", strings->Get(variable.type));
        } else {
            object.Str("type", variable.type);
        }
        object.Bool("hasChildren", variable.hasChildren)
            .Int("childCount", static_cast<jint>(variable.numChildren))
            .Long("valueHandle", valueHandle)
            .Str("address", VariableAddressText(variable.address));
    });
}
}  // namespace

jobject CreateSpecVariableInfo(JNIEnv* env, const Variable& variable, jlong valueHandle) {
    jclass cls = AcquireClass(env, kVariableInfoClass);
    if (cls == nullptr) return nullptr;
    jobject object = NewVariableInfo(env, cls, variable, valueHandle, nullptr);
    ReleaseClass(env, kVariableInfoClass, cls);
    return object;
}

jobjectArray NewJniVariableInfoArray(JNIEnv* env, const std::vector<Variable>& variables, jlong engine) {
    // One class reference for the whole array: a 10,000-child expansion makes no
    // 10,000 class look-ups and piles up no local references.
    jclass cls = AcquireClass(env, kVariableInfoClass);
    if (cls == nullptr) return nullptr;
    SharedJavaStrings strings(env);
    jobjectArray array = MakeObjectArray(env, kVariableInfoClass, variables, [engine, cls, &strings](JNIEnv* e, const Variable& variable) {
        // Once a Java exception is pending, later records get null without registering a handle,
        // since no further JNI call may follow.
        if (e->ExceptionCheck()) return jobject{nullptr};
        // The handle is registered before the object is built, so a record whose object cannot be
        // created still holds a registered handle.
        const jlong handle = ValueHandles().Register(engine, variable.variableId);
        return NewVariableInfo(e, cls, variable, handle, &strings);
    });
    ReleaseClass(env, kVariableInfoClass, cls);
    return array;
}

jobject CreateFrameVariablesPage(JNIEnv* env, const DebugEngine::FrameVariablesPageResult& page, jlong engine) {
    const JavaClassIds* cached = CachedJavaClass(kPageClass);
    // Prefers the cached class and its cached constructor id, and looks up only what the cache
    // lacks.
    jclass pageClass = cached != nullptr ? cached->cls : env->FindClass(kPageClass);
    if (pageClass == nullptr) return nullptr;
    jmethodID ctor = cached != nullptr ? CachedMethodId(*cached, "<init>", kPageCtorSig) : nullptr;
    if (ctor == nullptr) ctor = env->GetMethodID(pageClass, "<init>", kPageCtorSig);
    if (ctor == nullptr) return nullptr;
    jclass variableClass = AcquireClass(env, kVariableInfoClass);
    if (variableClass == nullptr) return nullptr;
    // The VariableInfo class is resolved here and released at once, so a missing element class
    // returns null before any handle is registered.
    ReleaseClass(env, kVariableInfoClass, variableClass);
    jobjectArray array = NewJniVariableInfoArray(env, page.variables, engine);
    // A null array or a pending exception from building the elements yields no page.
    if (array == nullptr || env->ExceptionCheck()) return nullptr;
    return env->NewObject(pageClass, ctor, static_cast<jint>(page.totalFiltered), array);
}

jobject CreateEvaluationResult(JNIEnv* env, const EvalResult& result) {
    // On failure the value and type fields get empty text while errorMessage carries the engine's
    // error; errorMessage is filled from result.error in both cases.
    return JavaObject(env, kEvaluationResultClass)
        .Bool("success", result.success)
        .Str("value", result.success ? result.result.value : std::string())
        .Str("type", result.success ? result.result.type : std::string())
        .Str("errorMessage", result.error)
        .get();
}

}  // namespace nativescope
