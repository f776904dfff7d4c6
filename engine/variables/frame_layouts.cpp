// Per-pc layouts of frame variable lists: the filtering decisions that hold at
// every stop at that pc, and the bounded table that keeps them.
#include "variables/frame_layouts.h"

#include <algorithm>

namespace lldb_debug {

// Returns the raw indices of the rows to show, in order. Hidden rules drop out. ByValueText rows
// stay only when a name exists and hiddenByValue rejects hiding it. Every other rule is kept.
std::vector<uint32_t> VisibleIndices(const FrameLayout& layout,
                                     const std::function<bool(uint32_t, const std::string&)>& hiddenByValue) {
    std::vector<uint32_t> out;
    out.reserve(layout.shownCount + layout.byValueCount);
    for (size_t i = 0; i < layout.rules.size(); ++i) {
        const LocalRule rule = layout.rules[i];
        if (rule == LocalRule::Hidden) continue;
        const uint32_t raw = static_cast<uint32_t>(i);
        if (rule == LocalRule::ByValueText && (i >= layout.names.size() || hiddenByValue(raw, layout.names[i]))) {
            continue;
        }
        out.push_back(raw);
    }
    return out;
}

// The first stamp and any change of stamp empty the table; the same stamp again keeps every stored
// layout.
void FrameLayoutTable::NoteModules(uint64_t moduleStamp) {
    if (hasStamp_ && moduleStamp == moduleStamp_) return;
    Clear();
    moduleStamp_ = moduleStamp;
    hasStamp_ = true;
}

std::shared_ptr<const FrameLayout> FrameLayoutTable::Find(const FrameLayoutKey& key) const {
    auto it = layouts_.find(key);
    return it == layouts_.end() ? nullptr : it->second;
}

void FrameLayoutTable::Store(const FrameLayoutKey& key, std::shared_ptr<const FrameLayout> layout) {
    if (!layout) return;
    const size_t size = layout->rules.size();
    // A layout larger than the whole local budget is never stored.
    if (size > kMaxLocals) return;
    auto existing = layouts_.find(key);
    // A replaced key is removed first, so its locals and its place in the order are not counted
    // twice; it is stored again as the newest.
    if (existing != layouts_.end()) {
        locals_ -= existing->second->rules.size();
        layouts_.erase(existing);
        order_.erase(std::find(order_.begin(), order_.end(), key));
    }
    // Evicts the oldest layouts until both the layout count and the local budget leave room. For
    // example, with a budget of 100 and 90 stored, adding 20 drops old layouts until at most 80
    // remain.
    while (!order_.empty() && (layouts_.size() >= kMaxLayouts || locals_ + size > kMaxLocals)) {
        auto oldest = layouts_.find(order_.front());
        locals_ -= oldest->second->rules.size();
        layouts_.erase(oldest);
        order_.erase(order_.begin());
    }
    locals_ += size;
    layouts_.emplace(key, std::move(layout));
    order_.push_back(key);
}

void FrameLayoutTable::Clear() {
    layouts_.clear();
    order_.clear();
    locals_ = 0;
}

}  // namespace lldb_debug
