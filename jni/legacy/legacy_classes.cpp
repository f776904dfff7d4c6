/*
 * Declares, for each model class and enum of the older Java interface, a table of the members the
 * native code reaches, and binds each table to its class name in a JavaClassIds record that
 * legacy_objects.cpp builds objects with. Field entries pair a Java field name with its JNI type
 * descriptor. The enums list only their static values() method. kAll gathers all seventeen records
 * so that LoadClasses, run from JNI_OnLoad, and UnloadClasses, run from JNI_OnUnload, walk one
 * list. A class left out of kAll is never loaded by these two functions.
 */
#include "legacy/legacy_classes.h"

namespace nativescope::legacy {
namespace {

// Adjacent string literals join at compile time, so PACKAGE "Frame" becomes
// "org/qzt/kmp/tools/lldb/debug/Frame", the slash-separated form JNI class lookup takes.
#define PACKAGE "org/qzt/kmp/tools/lldb/debug/"
// TYPE("Frame") becomes "Lorg/qzt/kmp/tools/lldb/debug/Frame;", the object descriptor that field
// and method signatures use.
#define TYPE(simple) "L" PACKAGE simple ";"
// Gives a one-entry method table for an enum: values(), with descriptor "()[" plus the enum's
// type, so it takes no arguments and returns an array of that enum. This single entry is method 0.
#define VALUES(simple) {{"values", "()[" TYPE(simple), true, nullptr}}
// A descriptor must match the field's declared Java type, or the JNI field lookup fails.
constexpr const char* kString = "Ljava/lang/String;";
// List fields use the interface type, while the converters store an ArrayList in them.
constexpr const char* kList = "Ljava/util/List;";

// Fields in the order the converters set them.
JavaFieldId g_sourceLocation[] = {
    {"file", kString, nullptr}, {"filename", kString, nullptr}, {"line", "I", nullptr}, {"column", "I", nullptr}};
// location is an object field of type SourceLocation, which CreateFrame fills from the same Frame
// record.
JavaFieldId g_frame[] = {{"index", "I", nullptr},         {"pc", "J", nullptr},
                         {"functionName", kString, nullptr}, {"module", kString, nullptr},
                         {"location", TYPE("SourceLocation"), nullptr}, {"hasDebugInfo", "Z", nullptr}};
JavaFieldId g_thread[] = {{"id", "I", nullptr},
                          {"indexId", "I", nullptr},
                          {"name", kString, nullptr},
                          {"queueName", kString, nullptr},
                          {"stopReason", TYPE("StopReason"), nullptr},
                          {"stopInfo", TYPE("StopInfo"), nullptr},
                          {"frames", kList, nullptr}};
// locationId and address are longs ("J"). The converter casts the unsigned engine address to
// jlong.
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
// reason holds a StopReason enum constant, not an int.
JavaFieldId g_stopInfo[] = {{"reason", TYPE("StopReason"), nullptr},
                            {"breakpointId", "I", nullptr},
                            {"watchpointId", "I", nullptr},
                            {"description", kString, nullptr}};
JavaFieldId g_variable[] = {{"name", kString, nullptr},      {"type", kString, nullptr},
                            {"value", kString, nullptr},     {"summary", kString, nullptr},
                            {"address", "J", nullptr},       {"valueType", TYPE("ValueType"), nullptr},
                            {"hasChildren", "Z", nullptr},   {"numChildren", "I", nullptr},
                            {"isInScope", "Z", nullptr},     {"valueChanged", "Z", nullptr},
                            {"variableId", kString, nullptr}};
JavaFieldId g_processInfo[] = {{"pid", "J", nullptr},
                               {"executable", kString, nullptr},
                               {"state", TYPE("ProcessState"), nullptr},
                               {"exitCode", "I", nullptr}};
// data is a Java byte[] ("[B"), which CreateMemoryBlock allocates per read.
JavaFieldId g_memoryBlock[] = {
    {"address", "J", nullptr}, {"data", "[B", nullptr}, {"bytesRead", "I", nullptr}, {"error", kString, nullptr}};
JavaFieldId g_evalResult[] = {
    {"success", "Z", nullptr}, {"error", kString, nullptr}, {"result", TYPE("Variable"), nullptr}};
// newState shares the ProcessState enum with ProcessInfo.state.
JavaFieldId g_debugEvent[] = {{"type", TYPE("EventType"), nullptr},
                              {"newState", TYPE("ProcessState"), nullptr},
                              {"breakpointId", "I", nullptr},
                              {"stopInfo", TYPE("StopInfo"), nullptr},
                              {"outputData", kString, nullptr}};

// Each enum gets its own copy of the table, so each can be resolved against its own class.
JavaMethodId g_valueTypeMethods[] = VALUES("ValueType");
JavaMethodId g_stopReasonMethods[] = VALUES("StopReason");
JavaMethodId g_processStateMethods[] = VALUES("ProcessState");
JavaMethodId g_eventTypeMethods[] = VALUES("EventType");

}  // namespace

// These records are the ones legacy_objects.cpp hands to JavaObject and EnumConstant by field
// name.
JavaClassIds SourceLocationClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "SourceLocation", g_sourceLocation);
JavaClassIds FrameClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "Frame", g_frame);
JavaClassIds ThreadClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "Thread", g_thread);
JavaClassIds BreakpointLocationClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "BreakpointLocation", g_breakpointLocation);
JavaClassIds BreakpointClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "Breakpoint", g_breakpoint);
JavaClassIds RegisterClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "Register", g_register);
JavaClassIds RegisterSetClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "RegisterSet", g_registerSet);
JavaClassIds StopInfoClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "StopInfo", g_stopInfo);
JavaClassIds VariableClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "Variable", g_variable);
JavaClassIds ProcessInfoClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "ProcessInfo", g_processInfo);
JavaClassIds MemoryBlockClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "MemoryBlock", g_memoryBlock);
JavaClassIds EvalResultClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "EvalResult", g_evalResult);
JavaClassIds DebugEventClass = JAVA_CLASS_WITH_FIELDS(PACKAGE "DebugEvent", g_debugEvent);
// The enums are bound to method tables rather than field tables.
JavaClassIds ValueTypeEnum = JAVA_CLASS_WITH_METHODS(PACKAGE "ValueType", g_valueTypeMethods);
JavaClassIds StopReasonEnum = JAVA_CLASS_WITH_METHODS(PACKAGE "StopReason", g_stopReasonMethods);
JavaClassIds ProcessStateEnum = JAVA_CLASS_WITH_METHODS(PACKAGE "ProcessState", g_processStateMethods);
JavaClassIds EventTypeEnum = JAVA_CLASS_WITH_METHODS(PACKAGE "EventType", g_eventTypeMethods);

// Expands to "(Lorg/qzt/kmp/tools/lldb/debug/DebugEvent;)V": one DebugEvent argument, void result.
const char* const kOnEventSignature = "(" TYPE("DebugEvent") ")V";

namespace {
// The thirteen model classes come first, then the four enums.
JavaClassIds* const kAll[] = {
    &SourceLocationClass, &FrameClass,       &ThreadClass,      &BreakpointLocationClass, &BreakpointClass,
    &RegisterClass,       &RegisterSetClass, &StopInfoClass,    &VariableClass,           &ProcessInfoClass,
    &MemoryBlockClass,    &EvalResultClass,  &DebugEventClass,  &ValueTypeEnum,           &StopReasonEnum,
    &ProcessStateEnum,    &EventTypeEnum};
}

// JNI_OnLoad calls this after the jdk and wrapper tables. JNI_OnUnload unloads in the reverse
// order and may pass a null env.
void LoadClasses(JNIEnv* env) { LoadJavaClasses(env, kAll, NATIVESCOPE_COUNT(kAll)); }
void UnloadClasses(JNIEnv* env) { UnloadJavaClasses(env, kAll, NATIVESCOPE_COUNT(kAll)); }

}  // namespace nativescope::legacy
