// Result objects of the newer Java interface (org.qzt.kmp.tools.ohos.debugger.jni)
// built from engine records. A builder whose class is missing or whose object
// cannot be allocated gives null.
#pragma once

#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

#include "debug_engine.h"

namespace nativescope {

// StackFrameInfo[] with one slot per frame (a frame that cannot be made leaves its
// slot null); `threadId` goes into each frame handle. Null when the class or the
// array cannot be made.
jobjectArray CreateSpecStackFrameArray(JNIEnv* env, const std::vector<lldb_debug::Frame>& frames, int32_t threadId);

// ThreadInfo[] of the records, marking as current the thread whose id is
// `selectedThreadId`. Local references are released thread by thread, so long
// thread lists do not exhaust the JVM's local reference table.
jobjectArray CreateSpecThreadInfoArray(JNIEnv* env, const std::vector<lldb_debug::Thread>& threads,
                                       int32_t selectedThreadId);

// SpecDebugEvent of an engine event, with its frames as StackFrameInfo objects.
jobject CreateSpecDebugEvent(JNIEnv* env, const lldb_debug::DebugEvent& event);

// valid with the id and location count, or not valid with the reason.
jobject CreateBreakpointInfo(JNIEnv* env, const lldb_debug::Outcome<lldb_debug::PlacedBreakpoint>& placed);

// "0x" + lower-case hexadecimal without leading zeros, or "" for address 0.
std::string VariableAddressText(uint64_t address);

// VariableInfo[] of `variables`, registering one value handle per record under `engine`.
jobjectArray NewJniVariableInfoArray(JNIEnv* env, const std::vector<lldb_debug::Variable>& variables, jlong engine);
// FrameVariablesPage(totalFiltered, VariableInfo[]); null when a class, the constructor or the array is missing.
jobject CreateFrameVariablesPage(JNIEnv* env, const lldb_debug::DebugEngine::FrameVariablesPageResult& page,
                                 jlong engine);
// success with the value and type, or the reason as errorMessage.
jobject CreateEvaluationResult(JNIEnv* env, const lldb_debug::Outcome<lldb_debug::Variable>& result);

// DisassemblyInstructionInfo[]; an empty engine answer is an empty array, not null.
jobjectArray CreateInstructionInfoArray(JNIEnv* env,
                                        const std::vector<lldb_debug::DebugEngine::DisassemblyInstruction>& rows);

}  // namespace nativescope
