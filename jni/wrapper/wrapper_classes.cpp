/*
 * Names the Java classes that the converters fill. Each class has a table of field names with JNI
 * type signatures, except FrameVariablesPage, which has a single constructor. The macros bundle a
 * class path with its table into a JavaClassIds. kAll gathers all eight classes so that
 * LoadClasses and UnloadClasses handle them in one pass over the same list. Each entry's id slot
 * starts as nullptr.
 */
#include "wrapper/wrapper_classes.h"

namespace nativescope::wrapper {
namespace {

// Adjacent string literals concatenate, so STACK_FRAME_INFO becomes this package path followed by
// StackFrameInfo, in JNI's slash form.
#define PACKAGE "org/qzt/kmp/tools/ohos/debugger/jni/"
#define STACK_FRAME_INFO PACKAGE "StackFrameInfo"
#define VARIABLE_INFO PACKAGE "VariableInfo"
// JNI signature of java.lang.String, shared by every text field below.
constexpr const char* kString = "Ljava/lang/String;";

// Fields in the order the converters set them.
JavaFieldId g_stackFrameInfo[] = {{"frameId", "I", nullptr},   {"functionName", kString, nullptr},
                                  {"filePath", kString, nullptr}, {"line", "I", nullptr},
                                  {"column", "I", nullptr},    {"frameHandle", "J", nullptr}};
// topFrame uses the object descriptor form "L...;" and previewFrames uses the array form "[L...;",
// both built from STACK_FRAME_INFO.
JavaFieldId g_threadInfo[] = {
    {"threadId", "I", nullptr},      {"threadHandle", "J", nullptr},   {"name", kString, nullptr},
    {"queue", kString, nullptr},     {"systemThreadId", "J", nullptr}, {"stopReason", kString, nullptr},
    {"suspended", "Z", nullptr},     {"currentThread", "Z", nullptr},
    {"topFrame", "L" STACK_FRAME_INFO ";", nullptr},
    {"previewFrames", "[L" STACK_FRAME_INFO ";", nullptr},
    {"totalFrameCount", "I", nullptr}, {"framesTruncated", "Z", nullptr}};
// stackFrames reuses the StackFrameInfo array descriptor; eventType, threadId, breakpointId and
// totalFrameCount are 32-bit ints.
JavaFieldId g_specDebugEvent[] = {
    {"eventType", "I", nullptr},        {"threadId", "I", nullptr},         {"stopReason", kString, nullptr},
    {"breakpointId", "I", nullptr},     {"signalName", kString, nullptr},   {"inferiorStdout", kString, nullptr},
    {"inferiorStderr", kString, nullptr}, {"totalFrameCount", "I", nullptr}, {"stackFramesTruncated", "Z", nullptr},
    {"stackFrames", "[L" STACK_FRAME_INFO ";", nullptr}};
JavaFieldId g_breakpointInfo[] = {{"breakpointId", "I", nullptr},
                                  {"valid", "Z", nullptr},
                                  {"locationCount", "I", nullptr},
                                  {"errorMessage", kString, nullptr}};
// valueHandle is a 64-bit J field, matching the jlong handles the child and release natives take;
// address is text here, unlike the J address of an instruction.
JavaFieldId g_variableInfo[] = {{"name", kString, nullptr},     {"value", kString, nullptr},
                                {"type", kString, nullptr},     {"hasChildren", "Z", nullptr},
                                {"childCount", "I", nullptr},   {"valueHandle", "J", nullptr},
                                {"address", kString, nullptr}};
// FrameVariablesPage is built through this constructor, which takes an int and a VariableInfo
// array and returns void, instead of through field writes.
JavaMethodId g_pageMethods[] = {{"<init>", "(I[L" VARIABLE_INFO ";)V", false, nullptr}};
JavaFieldId g_evaluationResult[] = {{"success", "Z", nullptr},
                                    {"value", kString, nullptr},
                                    {"type", kString, nullptr},
                                    {"errorMessage", kString, nullptr}};
JavaFieldId g_instructionInfo[] = {{"address", "J", nullptr},         {"machineCode", kString, nullptr},
                                   {"mnemonic", kString, nullptr},    {"operands", kString, nullptr},
                                   {"comment", kString, nullptr},     {"currentInstruction", "Z", nullptr}};

}  // namespace

JavaClassIds StackFrameInfoClass = JAVA_CLASS_WITH_FIELDS(STACK_FRAME_INFO, g_stackFrameInfo);
JavaClassIds ThreadInfoClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "ThreadInfo", g_threadInfo);
JavaClassIds SpecDebugEventClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "SpecDebugEvent", g_specDebugEvent);
JavaClassIds BreakpointInfoClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "BreakpointInfo", g_breakpointInfo);
JavaClassIds VariableInfoClass = JAVA_CLASS_WITH_FIELDS(VARIABLE_INFO, g_variableInfo);
JavaClassIds FrameVariablesPageClass = JAVA_CLASS_WITH_METHODS(PACKAGE "FrameVariablesPage", g_pageMethods);
JavaClassIds EvaluationResultClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "EvaluationResult", g_evaluationResult);
JavaClassIds DisassemblyInstructionInfoClass =
    JAVA_CLASS_WITH_FIELDS(PACKAGE "DisassemblyInstructionInfo", g_instructionInfo);

namespace {
// A class left out of this list is never loaded or unloaded by the two functions below.
JavaClassIds* const kAll[] = {&StackFrameInfoClass,     &ThreadInfoClass,       &SpecDebugEventClass,
                              &BreakpointInfoClass,     &VariableInfoClass,     &FrameVariablesPageClass,
                              &EvaluationResultClass,   &DisassemblyInstructionInfoClass};
}

// Both functions walk the same list with the same count, so loading and unloading always cover the
// same classes.
void LoadClasses(JNIEnv* env) { LoadJavaClasses(env, kAll, NATIVESCOPE_COUNT(kAll)); }
void UnloadClasses(JNIEnv* env) { UnloadJavaClasses(env, kAll, NATIVESCOPE_COUNT(kAll)); }

}  // namespace nativescope::wrapper
