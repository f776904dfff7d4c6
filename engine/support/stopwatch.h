// Milliseconds between steady-clock readings for timing lines. A stopwatch made off
// never reads the clock, so a timing line costs nothing while its switch is off.
#pragma once

#include <chrono>
#include <utility>

namespace lldb_debug {

// (end - start) in nanoseconds / 1e6.
double KotlinTypeElapsedMs(std::chrono::steady_clock::time_point start,
                           std::chrono::steady_clock::time_point end);

class Stopwatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit Stopwatch(bool on = true) : on_(on) {
        if (on_) start_ = lap_ = Clock::now();
    }

    bool on() const { return on_; }

    // Milliseconds since the start (0 when off).
    double ElapsedMs() const { return on_ ? KotlinTypeElapsedMs(start_, Clock::now()) : 0.0; }

    // Milliseconds since the previous lap or the start, beginning the next lap (0 when off).
    double LapMs() {
        if (!on_) return 0.0;
        const Clock::time_point now = Clock::now();
        const double ms = KotlinTypeElapsedMs(lap_, now);
        lap_ = now;
        return ms;
    }

private:
    bool on_;
    Clock::time_point start_{};
    Clock::time_point lap_{};
};

// A stopwatch whose timing line is written when its scope ends, on every way out:
// `write` gets the watch and runs only when the watch is on. The timing stays
// around the logic instead of before each return.
template <typename Write>
class ScopedTimingLine {
public:
    ScopedTimingLine(bool on, Write write) : watch_(on), write_(std::move(write)) {}
    ~ScopedTimingLine() {
        if (watch_.on()) write_(watch_);
    }
    ScopedTimingLine(const ScopedTimingLine&) = delete;
    ScopedTimingLine& operator=(const ScopedTimingLine&) = delete;

    Stopwatch& watch() { return watch_; }

private:
    Stopwatch watch_;
    Write write_;
};

}  // namespace lldb_debug
