// The Java classes of lldb.debug.LldbDebugEngine's results (package
// org.qzt.kmp.tools.lldb.debug), each with the fields its converter sets; the
// enums carry their static "values" as method 0.
#pragma once

#include <jni.h>

#include "edge/java_classes.h"

namespace nativescope::legacy {

extern JavaClassIds SourceLocationClass;
extern JavaClassIds FrameClass;
extern JavaClassIds ThreadClass;
extern JavaClassIds BreakpointLocationClass;
extern JavaClassIds BreakpointClass;
extern JavaClassIds RegisterClass;
extern JavaClassIds RegisterSetClass;
extern JavaClassIds StopInfoClass;
extern JavaClassIds VariableClass;
extern JavaClassIds ProcessInfoClass;
extern JavaClassIds MemoryBlockClass;
extern JavaClassIds EvalResultClass;
extern JavaClassIds DebugEventClass;
extern JavaClassIds ValueTypeEnum;
extern JavaClassIds StopReasonEnum;
extern JavaClassIds ProcessStateEnum;
extern JavaClassIds EventTypeEnum;

// Descriptor of the listener's method "onEvent".
extern const char* const kOnEventSignature;

void LoadClasses(JNIEnv* env);
void UnloadClasses(JNIEnv* env);

}  // namespace nativescope::legacy
