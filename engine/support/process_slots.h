// A value kept for each of the last few debugged processes, keyed by LLDB's unique process id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace lldb_debug {

// Bounded: the process seen longest ago is forgotten first. Every access runs under
// one lock, so `use` must not call into LLDB. Instances are meant to be leaked
// (`static auto* slots = new ProcessSlots<T>(n)`): engines may outlive static teardown.
template <typename T>
class ProcessSlots {
public:
    explicit ProcessSlots(size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

    // Calls use(T& slot, bool made) with the slot of `processId`; `made` is true
    // when the slot was just made (value-initialised) for it.
    template <typename Use>
    auto With(uint32_t processId, Use&& use) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& slot : slots_) {
            if (slot.first == processId) return use(slot.second, false);
        }
        if (slots_.size() >= capacity_) slots_.erase(slots_.begin());
        slots_.emplace_back(processId, T{});
        return use(slots_.back().second, true);
    }

private:
    const size_t capacity_;
    std::mutex mutex_;
    std::vector<std::pair<uint32_t, T>> slots_;
};

}  // namespace lldb_debug
