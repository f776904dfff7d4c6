// Values that hold only for one stop of the process: every entry belongs to the stop
// id it was stored under, and asking with another stop id forgets them all. Bounded,
// so a frame with very many variables cannot grow it without limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>

namespace lldb_debug {

// A variable of a stopped frame: thread id, frame index, raw variable index.
struct FrameVariableKey {
    uint64_t threadId = 0;
    uint32_t frameIndex = 0;
    uint32_t rawIndex = 0;
    bool operator<(const FrameVariableKey& other) const {
        return std::tie(threadId, frameIndex, rawIndex) < std::tie(other.threadId, other.frameIndex, other.rawIndex);
    }
};

// `Stamp` names a stop (anything with ==).
template <typename Value, typename Stamp = uint64_t>
class PerStopCache {
public:
    static constexpr size_t kMaxEntries = 4096;

    // The entry for key at stop stopId, or nullptr. A new stop id empties the cache.
    const Value* Find(const Stamp& stopId, const FrameVariableKey& key) {
        if (!Current(stopId)) return nullptr;
        auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : &it->second;
    }

    void Store(const Stamp& stopId, const FrameVariableKey& key, const Value& value) {
        Current(stopId);
        if (entries_.size() >= kMaxEntries) entries_.clear();
        entries_[key] = value;
    }

    void Clear() {
        entries_.clear();
        hasStop_ = false;
    }

    size_t Size() const { return entries_.size(); }

private:
    // True when the entries belong to stopId; otherwise forgets them and adopts it.
    bool Current(const Stamp& stopId) {
        if (hasStop_ && stopId_ == stopId) return true;
        entries_.clear();
        stopId_ = stopId;
        hasStop_ = true;
        return false;
    }

    std::map<FrameVariableKey, Value> entries_;
    Stamp stopId_{};
    bool hasStop_ = false;
};

}  // namespace lldb_debug
