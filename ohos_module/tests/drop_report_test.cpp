// The pacing and counting of dropped-work report lines.
#include "drop_report.h"

#include <gtest/gtest.h>

#include <string>

using canvasport::DroppedWork;
using canvasport::DropTally;

namespace {

// Expected report text: the total dropped, then the per-kind counts in the order Task,
// DelayedTask, AsyncWork, VsyncFrame.
std::string Line(int dropped, int tasks, int delayed, int works, int frames)
{
    return "canvasport: no live JS environment, dropped " + std::to_string(dropped) +
           " since the last report (tasks " + std::to_string(tasks) + ", delayed tasks " + std::to_string(delayed) +
           ", async works " + std::to_string(works) + ", vsync frames " + std::to_string(frames) + ")";
}

TEST(DropTally, FirstDropAtOnceThenOneLineASecondWithTheCountSinceTheLast)
{
    struct Step {
        const char* what;
        bool take;  // TakeIfDue instead of Record
        DroppedWork kind;
        int64_t nowMs;
        std::string line;
    };
    // The drop at 0 reports itself alone. The drops at 10 and 999 wait until TakeIfDue at 1000,
    // which reports 2 (one delayed task, one frame). At 5000 a fresh drop prints at once. The
    // frames at 5500 and 5600 ride along with the task at 6000, giving 3.
    const Step steps[] = {
        {"first drop ever, clock at 0", false, DroppedWork::Task, 0, Line(1, 1, 0, 0, 0)},
        {"within the second", false, DroppedWork::DelayedTask, 10, ""},
        {"still within", false, DroppedWork::VsyncFrame, 999, ""},
        {"nothing due yet", true, DroppedWork::Task, 999, ""},
        {"a second after the line", true, DroppedWork::Task, 1000, Line(2, 0, 1, 0, 1)},
        {"nothing counted since", true, DroppedWork::Task, 5000, ""},
        {"a drop long after: at once", false, DroppedWork::AsyncWork, 5000, Line(1, 0, 0, 1, 0)},
        {"counted", false, DroppedWork::VsyncFrame, 5500, ""},
        {"counted", false, DroppedWork::VsyncFrame, 5600, ""},
        {"a drop a second later carries the rest", false, DroppedWork::Task, 6000, Line(3, 1, 0, 0, 2)},
        {"the clock going back writes nothing", false, DroppedWork::Task, 4000, ""},
    };
    DropTally tally;
    for (const Step& step : steps) {
        // Every step goes through the one tally in order, so each expected line depends on all
        // earlier steps.
        std::string line = step.take ? tally.TakeIfDue(step.nowMs) : tally.Record(step.kind, step.nowMs);
        EXPECT_EQ(line, step.line) << step.what << " at " << step.nowMs;
    }
    // The drop recorded at 4000 wrote no line, so it is still pending.
    EXPECT_TRUE(tally.HasPending());
}

}  // namespace
