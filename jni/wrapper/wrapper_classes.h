// The Java classes of org.qzt.kmp.tools.ohos.debugger.jni.LLDBNativeWrapper's
// results, each with the fields its converter sets.
#pragma once

#include <jni.h>

#include "edge/java_classes.h"

namespace nativescope::wrapper {

extern JavaClassIds StackFrameInfoClass;
extern JavaClassIds ThreadInfoClass;
extern JavaClassIds SpecDebugEventClass;
extern JavaClassIds BreakpointInfoClass;
extern JavaClassIds VariableInfoClass;
extern JavaClassIds FrameVariablesPageClass;  // method 0: its constructor (int, VariableInfo[])
extern JavaClassIds EvaluationResultClass;
extern JavaClassIds DisassemblyInstructionInfoClass;

void LoadClasses(JNIEnv* env);
void UnloadClasses(JNIEnv* env);

}  // namespace nativescope::wrapper
