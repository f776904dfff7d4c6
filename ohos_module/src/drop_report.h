// Work that cannot be delivered because no JS environment is alive is freed
// at once and reported on the system log at warn level: at most one line a
// second, counting what was dropped since the previous line.
#ifndef CANVASPORT_DROP_REPORT_H
#define CANVASPORT_DROP_REPORT_H

#include <cstdint>
#include <string>

namespace canvasport {

enum class DroppedWork { Task, DelayedTask, AsyncWork, VsyncFrame };

// The counting and pacing, without clock or log: time is given in
// milliseconds of a monotonic clock.
class DropTally {
public:
    static constexpr int64_t kIntervalMs = 1000;

    // Counts one dropped piece of work. Returns the line to log when one is
    // due now (nothing logged yet, or a second since the last line), else
    // an empty string.
    std::string Record(DroppedWork kind, int64_t nowMs);
    // The line for what was counted since the last one, when a second has
    // passed since it; else an empty string.
    std::string TakeIfDue(int64_t nowMs);
    bool HasPending() const { return pending_ != 0; }

private:
    std::string TakeLine(int64_t nowMs);

    int64_t counts_[4] = {0, 0, 0, 0};
    int64_t pending_ = 0;
    bool logged_ = false;
    int64_t lastLineMs_ = 0;
};

// Process-wide: counts one dropped piece of work and logs when due.
void ReportDropped(DroppedWork kind);
// Logs a count still waiting for its second to pass, when it has; cheap
// when nothing waits, so that delivery paths can call it.
void FlushDroppedIfDue();

}  // namespace canvasport

#endif
