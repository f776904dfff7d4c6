// Model objects of the older Java interface (package org.qzt.kmp.tools.lldb.debug)
// built from engine records. Each returns null when its class is missing or cannot
// be allocated; enum fields hold the constant whose ordinal is the engine's value.
#pragma once

#include <jni.h>

#include <vector>

#include "debug_records.h"
#include "support/outcome.h"

namespace nativescope {

jobject CreateStopInfo(JNIEnv* env, const lldb_debug::StopInfo& info);
jobject CreateVariable(JNIEnv* env, const lldb_debug::Variable& variable);
// java.util.ArrayList of Variable objects; variables that cannot be made are left out.
jobject CreateList(JNIEnv* env, const std::vector<lldb_debug::Variable>& variables);

jobject CreateProcessInfo(JNIEnv* env, const lldb_debug::ProcessInfo& info);
// The bytes read from `address`, or none with the reason as error.
jobject CreateMemoryBlock(JNIEnv* env, uint64_t address, const lldb_debug::Outcome<lldb_debug::MemoryBlock>& read);
// success with the value as result, or the reason as error.
jobject CreateEvalResult(JNIEnv* env, const lldb_debug::Outcome<lldb_debug::Variable>& result);
jobject CreateDebugEvent(JNIEnv* env, const lldb_debug::DebugEvent& event);

jobject CreateBreakpointList(JNIEnv* env, const std::vector<lldb_debug::Breakpoint>& breakpoints);
jobject CreateThreadList(JNIEnv* env, const std::vector<lldb_debug::Thread>& threads);
jobject CreateRegisterSetList(JNIEnv* env, const std::vector<lldb_debug::RegisterSet>& sets);

}  // namespace nativescope
