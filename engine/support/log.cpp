// MinGW's own C99 printf, so %zu and %llu mean the same as elsewhere.
#if defined(__MINGW32__) && !defined(__USE_MINGW_ANSI_STDIO)
#define __USE_MINGW_ANSI_STDIO 1
#endif

#include "support/log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "support/env_switches.h"

namespace lldb_debug {
namespace {

// One write per call, so a line is not split by another thread's line.
void WriteFormatted(const char* format, va_list args) {
    // Short lines are formatted once into this buffer. A copy of the arguments is kept because the
    // va_list cannot be reused after vsnprintf has consumed it.
    char small[512];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    // n is the full length wanted, without the terminator. A negative n means formatting failed,
    // and nothing is written.
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        std::fwrite(small, 1, static_cast<size_t>(n), stderr);
    } else {
        // Example: a 700-character line gives n = 700, so a 701-byte buffer is formatted from the
        // copy and written with one fwrite.
        std::vector<char> large(static_cast<size_t>(n) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        std::fwrite(large.data(), 1, static_cast<size_t>(n), stderr);
    }
    va_end(again);
}

}  // namespace

// Each call reads the environment anew through the switch functions. The final false covers a
// value outside the enum.
bool LogChannelOn(LogChannel channel) {
    switch (channel) {
        case LogChannel::EngineFlow: return LldbDebugEngineFlow();
        case LogChannel::StepTiming: return LldbDebugStepTiming();
        case LogChannel::ThreadSource: return LldbDebugThreadSource();
        case LogChannel::StopSnapshot: return LldbDebugStopSnapshot();
        case LogChannel::ChildFetchTiming: return LldbDebugChildFetchTiming();
        case LogChannel::VariableFlow: return LldbDebugVariableFlow();
        case LogChannel::VariableChildrenDiag: return VariableDiagVerbose();
        case LogChannel::SbvalueToVarTiming: return LldbDebugSbvalueToVarTiming();
        case LogChannel::KotlinTypeResolve: return LldbDebugKotlinTypeResolve();
    }
    return false;
}

void LogWrite(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteFormatted(format, args);
    va_end(args);
}

void LogIf(LogChannel channel, const char* format, ...) {
    if (!LogChannelOn(channel)) return;
    va_list args;
    va_start(args, format);
    WriteFormatted(format, args);
    va_end(args);
}

// Shares the EngineFlow switch, which LldbDebugEngineFlow always turns on.
void LogFlow(const char* format, ...) {
    if (!LogChannelOn(LogChannel::EngineFlow)) return;
    va_list args;
    va_start(args, format);
    WriteFormatted(format, args);
    va_end(args);
}

// None of the writers flush. The timing helpers call this after each line.
void LogFlush() { std::fflush(stderr); }

void LogStepTimingMs(const char* label, double ms) {
    if (!LogChannelOn(LogChannel::StepTiming)) return;
    LogWrite("[TIMING][step] %s ms=%.3f\n", label, ms);
    LogFlush();
}

// ElapsedMs is called only after the channel check, so when timing is off the cost is one getenv.
void LogStepTiming(const char* label, const Stopwatch& since) {
    if (!LogChannelOn(LogChannel::StepTiming)) return;
    LogWrite("[TIMING][step] %s ms=%.3f\n", label, since.ElapsedMs());
    LogFlush();
}

}  // namespace lldb_debug
