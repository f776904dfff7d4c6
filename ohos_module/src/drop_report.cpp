/*
 * Counts dropped work by kind under one process-wide mutex and paces the resulting warn-level
 * lines to one per interval. ReportDropped records a drop and logs at once when a line is due;
 * FlushDroppedIfDue later logs a count left waiting. An atomic flag mirrors HasPending so the
 * flush skips the lock when nothing waits.
 */
#include "drop_report.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "log.h"

namespace canvasport {

std::string DropTally::Record(DroppedWork kind, int64_t nowMs)
{
    ++counts_[static_cast<int>(kind)];
    ++pending_;
    return TakeIfDue(nowMs);
}

std::string DropTally::TakeIfDue(int64_t nowMs)
{
    // The first drop logs at once since logged_ starts false; after a line at 5000 ms, a drop at
    // 5600 waits for a call at 6000 or later.
    if (pending_ == 0 || (logged_ && nowMs - lastLineMs_ < kIntervalMs)) {
        return std::string();
    }
    return TakeLine(nowMs);
}

std::string DropTally::TakeLine(int64_t nowMs)
{
    std::string line = "canvasport: no live JS environment, dropped " + std::to_string(pending_) +
                       " since the last report (tasks " + std::to_string(counts_[0]) + ", delayed tasks " +
                       std::to_string(counts_[1]) + ", async works " + std::to_string(counts_[2]) +
                       ", vsync frames " + std::to_string(counts_[3]) + ")";
    for (int64_t& count : counts_) {
        count = 0;
    }
    pending_ = 0;
    logged_ = true;
    lastLineMs_ = nowMs;
    return line;
}

namespace {

std::mutex g_dropMutex;
DropTally g_dropTally;
std::atomic<bool> g_dropPending{false};

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void LogLine(const std::string& line)
{
    if (!line.empty()) {
        LogPrint(LOG_WARN, "%s", line.c_str());
    }
}

}  // namespace

void ReportDropped(DroppedWork kind)
{
    std::string line;
    {
        std::lock_guard<std::mutex> lock(g_dropMutex);
        line = g_dropTally.Record(kind, NowMs());
        g_dropPending = g_dropTally.HasPending();
    }
    LogLine(line);
}

void FlushDroppedIfDue()
{
    if (!g_dropPending.load(std::memory_order_relaxed)) {
        return;
    }
    std::string line;
    {
        std::lock_guard<std::mutex> lock(g_dropMutex);
        line = g_dropTally.TakeIfDue(NowMs());
        g_dropPending = g_dropTally.HasPending();
    }
    LogLine(line);
}

}  // namespace canvasport
