/*
 * Converts a steady-clock interval to fractional milliseconds, so 1500000 ns gives 1.5.
 */
#include "support/stopwatch.h"

namespace lldb_debug {

double KotlinTypeElapsedMs(std::chrono::steady_clock::time_point start,
                           std::chrono::steady_clock::time_point end) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()) /
           1000000.0;
}

}  // namespace lldb_debug
