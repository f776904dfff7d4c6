// Expressions LLDB has evaluated in an engine's target so far (successful or not),
// read from "statistics dump", so tests and benchmarks can show that an operation
// evaluated none. -1 when the counts cannot be read.
#pragma once

#include <cstdlib>
#include <regex>
#include <string>

#include "debug_engine.h"

namespace nativescope_testing {

inline long ExpressionEvaluations(lldb_debug::DebugEngine& engine) {
    std::string stats;
    if (!engine.HandleInterpreterCommand("statistics dump", &stats)) return -1;
    static const std::regex kCounts(
        R"("expressionEvaluation"\s*:\s*\{\s*"failures"\s*:\s*(\d+)\s*,\s*"successes"\s*:\s*(\d+))");
    std::smatch m;
    if (!std::regex_search(stats, m, kCounts)) return -1;
    return std::atol(m[1].str().c_str()) + std::atol(m[2].str().c_str());
}

}  // namespace nativescope_testing
