// Tagged diagnostic lines on standard error ("[ENGINE_FLOW]", "[TIMING]", "[VAR_FLOW]",
// ...) and the switches that turn each kind on. Plain C types only, so the Java edge
// logs through the same place. Switches are read at every call, never cached.
#pragma once

#include <cstdio>

#include "support/stopwatch.h"

// printf-style argument checking. MinGW builds format through its C99 printf (see
// log.cpp), so sizes print with %zu on every platform.
#if defined(__MINGW32__)
#define LLDB_DEBUG_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__) || defined(__clang__)
#define LLDB_DEBUG_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define LLDB_DEBUG_PRINTF_FORMAT(fmt, args)
#endif

namespace lldb_debug {

enum class LogChannel {
    EngineFlow,            // "[ENGINE_FLOW]" operation lines: always on
    StepTiming,            // LLDB_DEBUG_STEP_TIMING
    ThreadSource,          // LLDB_DEBUG_THREAD_SOURCE
    StopSnapshot,          // LLDB_DEBUG_STOP_SNAPSHOT
    ChildFetchTiming,      // LLDB_DEBUG_CHILD_FETCH_TIMING
    VariableFlow,          // LLDB_DEBUG_VARIABLE_FLOW
    VariableChildrenDiag,  // SKYLARK_DIAG_VAR_CHILDREN, else LLDB_DEBUG_VARIABLE_FLOW
    SbvalueToVarTiming,    // LLDB_DEBUG_SBVALUE_TO_VAR_TIMING
    KotlinTypeResolve,     // LLDB_DEBUG_KOTLIN_TYPE_RESOLVE
};

// Whether the channel's lines are written now.
bool LogChannelOn(LogChannel channel);

// Writes the text as given (no newline added) to standard error, whatever the switches:
// for lines that are always written ("[LLDB_IMPORT]") and for callers that tested
// LogChannelOn first because their arguments cost LLDB queries.
void LogWrite(const char* format, ...) LLDB_DEBUG_PRINTF_FORMAT(1, 2);
// The same when the channel is on.
void LogIf(LogChannel channel, const char* format, ...) LLDB_DEBUG_PRINTF_FORMAT(2, 3);
// An "[ENGINE_FLOW]" line.
void LogFlow(const char* format, ...) LLDB_DEBUG_PRINTF_FORMAT(1, 2);
void LogFlush();

// "[TIMING][step] <label> ms=<ms>" when step timing is on, then a flush.
void LogStepTimingMs(const char* label, double ms);
// The same for the time since the watch started; the clock is read only when on.
void LogStepTiming(const char* label, const Stopwatch& since);

}  // namespace lldb_debug
