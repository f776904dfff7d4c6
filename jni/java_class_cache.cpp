/*
 * Holds static tables of the result classes with their fields and the constructors and static
 * methods the converters use, and turns them into a global class reference plus field and method
 * ids once, at load. LoadJavaClassCache walks the table and fills it. CachedJavaClass finds an
 * entry by its slash-form name, and CachedFieldId and CachedMethodId search that entry's members
 * by name and signature. The tables are process-wide state: Load writes the ids and global
 * references, Unload drops the references, and the lookups only read them. A lookup made before
 * Load or after Unload finds no class, and callers then do their own JNI look-ups.
 */
#include "java_class_cache.h"

#include <cstring>

namespace nativescope {
namespace {

// The prefixes join by adjacent string-literal concatenation at compile time, so every table entry
// is a constant. WRAPPER and LEGACY give slash-form class names for FindClass; LEGACY_TYPE gives
// the field-descriptor form, with a leading L and a trailing semicolon.
#define WRAPPER(simple) "org/qzt/kmp/tools/ohos/debugger/jni/" simple
#define LEGACY(simple) "org/qzt/kmp/tools/lldb/debug/" simple
#define LEGACY_TYPE(simple) "Lorg/qzt/kmp/tools/lldb/debug/" simple ";"
constexpr const char* kString = "Ljava/lang/String;";
constexpr const char* kList = "Ljava/util/List;";

// Fields in the order the converters set them.
JavaFieldId g_stackFrameInfo[] = {{"frameId", "I", nullptr},   {"functionName", kString, nullptr},
                                  {"filePath", kString, nullptr}, {"line", "I", nullptr},
                                  {"column", "I", nullptr},    {"frameHandle", "J", nullptr}};
// Each entry pairs a field name with its JNI type signature, and a lookup must match both. A Java
// field whose declared type differs from the signature here resolves to null at load. The id slot
// starts null and only LoadJavaClassCache writes it.
JavaFieldId g_threadInfo[] = {
    {"threadId", "I", nullptr},      {"threadHandle", "J", nullptr},   {"name", kString, nullptr},
    {"queue", kString, nullptr},     {"systemThreadId", "J", nullptr}, {"stopReason", kString, nullptr},
    {"suspended", "Z", nullptr},     {"currentThread", "Z", nullptr},
    {"topFrame", "L" WRAPPER("StackFrameInfo") ";", nullptr},
    {"previewFrames", "[L" WRAPPER("StackFrameInfo") ";", nullptr},
    {"totalFrameCount", "I", nullptr}, {"framesTruncated", "Z", nullptr}};
JavaFieldId g_specDebugEvent[] = {
    {"eventType", "I", nullptr},        {"threadId", "I", nullptr},         {"stopReason", kString, nullptr},
    {"breakpointId", "I", nullptr},     {"signalName", kString, nullptr},   {"inferiorStdout", kString, nullptr},
    {"inferiorStderr", kString, nullptr}, {"totalFrameCount", "I", nullptr}, {"stackFramesTruncated", "Z", nullptr},
    {"stackFrames", "[L" WRAPPER("StackFrameInfo") ";", nullptr}};
JavaFieldId g_variableInfo[] = {{"name", kString, nullptr},     {"value", kString, nullptr},
                                {"type", kString, nullptr},     {"hasChildren", "Z", nullptr},
                                {"childCount", "I", nullptr},   {"valueHandle", "J", nullptr},
                                {"address", kString, nullptr}};
JavaFieldId g_evaluationResult[] = {{"success", "Z", nullptr},
                                    {"value", kString, nullptr},
                                    {"type", kString, nullptr},
                                    {"errorMessage", kString, nullptr}};
JavaFieldId g_breakpointInfo[] = {{"breakpointId", "I", nullptr},
                                  {"valid", "Z", nullptr},
                                  {"locationCount", "I", nullptr},
                                  {"errorMessage", kString, nullptr}};
JavaFieldId g_instructionInfo[] = {{"address", "J", nullptr},         {"machineCode", kString, nullptr},
                                   {"mnemonic", kString, nullptr},    {"operands", kString, nullptr},
                                   {"comment", kString, nullptr},     {"currentInstruction", "Z", nullptr}};
JavaFieldId g_sourceLocation[] = {
    {"file", kString, nullptr}, {"filename", kString, nullptr}, {"line", "I", nullptr}, {"column", "I", nullptr}};
// GetFieldID matches the declared type, so the location field here resolves only when the Java
// field is declared with exactly the SourceLocation descriptor built by LEGACY_TYPE.
JavaFieldId g_frame[] = {{"index", "I", nullptr},         {"pc", "J", nullptr},
                         {"functionName", kString, nullptr}, {"module", kString, nullptr},
                         {"location", LEGACY_TYPE("SourceLocation"), nullptr}, {"hasDebugInfo", "Z", nullptr}};
// Collection fields use the java.util.List descriptor, which names the declared field type, not
// the class of the object later stored in it.
JavaFieldId g_thread[] = {{"id", "I", nullptr},
                          {"indexId", "I", nullptr},
                          {"name", kString, nullptr},
                          {"queueName", kString, nullptr},
                          {"stopReason", LEGACY_TYPE("StopReason"), nullptr},
                          {"stopInfo", LEGACY_TYPE("StopInfo"), nullptr},
                          {"frames", kList, nullptr}};
JavaFieldId g_breakpointLocation[] = {{"locationId", "J", nullptr}, {"file", kString, nullptr},
                                      {"line", "I", nullptr},       {"column", "I", nullptr},
                                      {"address", "J", nullptr},    {"resolved", "Z", nullptr}};
JavaFieldId g_breakpoint[] = {{"id", "I", nullptr},          {"enabled", "Z", nullptr},
                              {"condition", kString, nullptr}, {"hitCount", "I", nullptr},
                              {"ignoreCount", "I", nullptr}, {"file", kString, nullptr},
                              {"line", "I", nullptr},        {"functionName", kString, nullptr},
                              {"address", "J", nullptr},     {"locations", kList, nullptr}};
JavaFieldId g_register[] = {
    {"name", kString, nullptr}, {"value", kString, nullptr}, {"byteSize", "I", nullptr}, {"setName", kString, nullptr}};
JavaFieldId g_registerSet[] = {{"name", kString, nullptr}, {"registers", kList, nullptr}};
JavaFieldId g_stopInfo[] = {{"reason", LEGACY_TYPE("StopReason"), nullptr},
                            {"breakpointId", "I", nullptr},
                            {"watchpointId", "I", nullptr},
                            {"description", kString, nullptr}};
JavaFieldId g_variable[] = {{"name", kString, nullptr},      {"type", kString, nullptr},
                            {"value", kString, nullptr},     {"summary", kString, nullptr},
                            {"address", "J", nullptr},       {"valueType", LEGACY_TYPE("ValueType"), nullptr},
                            {"hasChildren", "Z", nullptr},   {"numChildren", "I", nullptr},
                            {"isInScope", "Z", nullptr},     {"valueChanged", "Z", nullptr},
                            {"variableId", kString, nullptr}};
JavaFieldId g_processInfo[] = {{"pid", "J", nullptr},
                               {"executable", kString, nullptr},
                               {"state", LEGACY_TYPE("ProcessState"), nullptr},
                               {"exitCode", "I", nullptr}};
JavaFieldId g_memoryBlock[] = {
    {"address", "J", nullptr}, {"data", "[B", nullptr}, {"bytesRead", "I", nullptr}, {"error", kString, nullptr}};
JavaFieldId g_evalResult[] = {
    {"success", "Z", nullptr}, {"error", kString, nullptr}, {"result", LEGACY_TYPE("Variable"), nullptr}};
JavaFieldId g_debugEvent[] = {{"type", LEGACY_TYPE("EventType"), nullptr},
                              {"newState", LEGACY_TYPE("ProcessState"), nullptr},
                              {"breakpointId", "I", nullptr},
                              {"stopInfo", LEGACY_TYPE("StopInfo"), nullptr},
                              {"outputData", kString, nullptr}};

// Method entries record whether the method is static, because the load must choose between
// GetStaticMethodID and GetMethodID. This constructor takes an int and an array of VariableInfo.
JavaMethodId g_pageMethods[] = {{"<init>", "(I[L" WRAPPER("VariableInfo") ";)V", false, nullptr}};
JavaMethodId g_arrayListMethods[] = {{"<init>", "()V", false, nullptr}, {"add", "(Ljava/lang/Object;)Z", false, nullptr}};
// Each enum's static values() is cached so GetEnumByOrdinal can skip its own look-up. Its
// signature must equal the one GetEnumByOrdinal builds: "()[L", then the slash-form class name,
// then ";". Otherwise CachedMethodId misses and the method is looked up at the call.
JavaMethodId g_valueTypeMethods[] = {{"values", "()[" LEGACY_TYPE("ValueType"), true, nullptr}};
JavaMethodId g_stopReasonMethods[] = {{"values", "()[" LEGACY_TYPE("StopReason"), true, nullptr}};
JavaMethodId g_processStateMethods[] = {{"values", "()[" LEGACY_TYPE("ProcessState"), true, nullptr}};
JavaMethodId g_eventTypeMethods[] = {{"values", "()[" LEGACY_TYPE("EventType"), true, nullptr}};

// COUNT takes the element count from sizeof, so it works only on true arrays, not on pointers.
// CLASS makes an entry with fields and no methods, METHODS makes one with methods and no fields,
// and both start with no class reference.
#define COUNT(table) sizeof(table) / sizeof(table[0])
#define CLASS(name, fields) {name, nullptr, fields, COUNT(fields), nullptr, 0}
#define METHODS(name, methods) {name, nullptr, nullptr, 0, methods, COUNT(methods)}

// CachedJavaClass searches this array linearly and returns the first entry whose name matches, so
// a second entry with the same name would never be found.
JavaClassIds g_classes[] = {
    CLASS(WRAPPER("StackFrameInfo"), g_stackFrameInfo),
    CLASS(WRAPPER("ThreadInfo"), g_threadInfo),
    CLASS(WRAPPER("SpecDebugEvent"), g_specDebugEvent),
    CLASS(WRAPPER("VariableInfo"), g_variableInfo),
    METHODS(WRAPPER("FrameVariablesPage"), g_pageMethods),
    CLASS(WRAPPER("EvaluationResult"), g_evaluationResult),
    CLASS(WRAPPER("BreakpointInfo"), g_breakpointInfo),
    CLASS(WRAPPER("DisassemblyInstructionInfo"), g_instructionInfo),
    CLASS(LEGACY("SourceLocation"), g_sourceLocation),
    CLASS(LEGACY("Frame"), g_frame),
    CLASS(LEGACY("Thread"), g_thread),
    CLASS(LEGACY("BreakpointLocation"), g_breakpointLocation),
    CLASS(LEGACY("Breakpoint"), g_breakpoint),
    CLASS(LEGACY("Register"), g_register),
    CLASS(LEGACY("RegisterSet"), g_registerSet),
    CLASS(LEGACY("StopInfo"), g_stopInfo),
    CLASS(LEGACY("Variable"), g_variable),
    CLASS(LEGACY("ProcessInfo"), g_processInfo),
    CLASS(LEGACY("MemoryBlock"), g_memoryBlock),
    CLASS(LEGACY("EvalResult"), g_evalResult),
    CLASS(LEGACY("DebugEvent"), g_debugEvent),
    METHODS(LEGACY("ValueType"), g_valueTypeMethods),
    METHODS(LEGACY("StopReason"), g_stopReasonMethods),
    METHODS(LEGACY("ProcessState"), g_processStateMethods),
    METHODS(LEGACY("EventType"), g_eventTypeMethods),
    METHODS("java/util/ArrayList", g_arrayListMethods),
};

// A failed look-up at load is not an error of any call: its exception is dropped.
void ClearPending(JNIEnv* env) {
    if (env->ExceptionCheck()) env->ExceptionClear();
}

}  // namespace

void LoadJavaClassCache(JNIEnv* env) {
    // A null env makes the whole load do nothing, leaving every entry unset.
    if (env == nullptr) return;
    for (JavaClassIds& ids : g_classes) {
        // Entries that already hold a class are skipped, so a repeated call resolves only the
        // classes still missing and leaves earlier ids untouched.
        if (ids.cls != nullptr) continue;
        jclass local = env->FindClass(ids.name);
        // A missing class leaves its entry unset with no members resolved. CachedJavaClass then
        // answers null for it, and callers use FindClass themselves.
        if (local == nullptr) {
            ClearPending(env);
            continue;
        }
        for (size_t i = 0; i < ids.fieldCount; ++i) {
            JavaFieldId& field = ids.fields[i];
            field.id = env->GetFieldID(local, field.name, field.signature);
            // A missing field keeps a null id while the class and its other members still load.
            // JavaObject then calls GetFieldID for it at the call, which fails again and leaves
            // that exception pending.
            if (field.id == nullptr) ClearPending(env);
        }
        for (size_t i = 0; i < ids.methodCount; ++i) {
            JavaMethodId& method = ids.methods[i];
            method.id = method.isStatic ? env->GetStaticMethodID(local, method.name, method.signature)
                                        : env->GetMethodID(local, method.name, method.signature);
            if (method.id == nullptr) ClearPending(env);
        }
        // The global reference stays valid after this local frame ends, unlike the local one. If
        // NewGlobalRef gives null, cls stays null and the entry reads as not found. The
        // ClearPending after it drops any exception raised.
        ids.cls = static_cast<jclass>(env->NewGlobalRef(local));
        ClearPending(env);
        env->DeleteLocalRef(local);
    }
}

void UnloadJavaClassCache(JNIEnv* env) {
    for (JavaClassIds& ids : g_classes) {
        // With a null env the references are not deleted, but each entry is still marked empty.
        // Field and method ids are not reset; a later load resolves every member of the class
        // again, because cls is null.
        if (ids.cls != nullptr && env != nullptr) env->DeleteGlobalRef(ids.cls);
        ids.cls = nullptr;
    }
}

const JavaClassIds* CachedJavaClass(const char* className) {
    if (className == nullptr) return nullptr;
    for (const JavaClassIds& ids : g_classes) {
        // The pointer comparison catches callers that pass the table's own constant, and strcmp
        // covers names built at runtime, as GetEnumByOrdinal builds them. An entry found without a
        // class answers null, the same as an unknown name.
        if ((ids.name == className || std::strcmp(ids.name, className) == 0)) {
            return ids.cls != nullptr ? &ids : nullptr;
        }
    }
    return nullptr;
}

jfieldID CachedFieldId(const JavaClassIds& ids, const char* name, const char* signature, size_t* cursor) {
    // A null cursor, or one at or past the end, starts the search at 0. Example: with six fields
    // and *cursor 5, the search visits 5, 0, 1 and so on. A match at 5 leaves *cursor at 6, and
    // the next call, since 6 is not below 6, starts at 0. With zero fields the loop never runs, so
    // the modulo is never reached.
    size_t start = cursor != nullptr && *cursor < ids.fieldCount ? *cursor : 0;
    for (size_t k = 0; k < ids.fieldCount; ++k) {
        // Wrapping lets a field set out of table order still be found, at the cost of a longer
        // scan.
        const size_t i = (start + k) % ids.fieldCount;
        const JavaFieldId& field = ids.fields[i];
        if (std::strcmp(field.name, name) == 0 && std::strcmp(field.signature, signature) == 0) {
            // Setting fields in table order makes each lookup match on its first comparison.
            if (cursor != nullptr) *cursor = i + 1;
            // The stored id may itself be null when load could not resolve the field; the caller
            // then falls back to GetFieldID.
            return field.id;
        }
    }
    return nullptr;
}

// A linear scan over the entry's few methods. It returns the stored id, which is null when load
// failed on that method.
jmethodID CachedMethodId(const JavaClassIds& ids, const char* name, const char* signature) {
    for (size_t i = 0; i < ids.methodCount; ++i) {
        const JavaMethodId& method = ids.methods[i];
        if (std::strcmp(method.name, name) == 0 && std::strcmp(method.signature, signature) == 0) return method.id;
    }
    return nullptr;
}

}  // namespace nativescope
