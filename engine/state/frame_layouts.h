// What filtering learns of a frame's variable list at one pc and keeps for every
// later stop there: which locals are hidden whatever their value, which are shown
// whatever their value, and which only their value's text decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace lldb_debug {

// LLDB lists the variables of the block at a pc in the same order at every stop
// there, and decides scope, names, declarations and types from the code and debug
// information alone. So a list is identified by the module it comes from (its UUID
// and symbol file: the same bytes and the same debug information), the pc, the
// innermost block and line entry LLDB resolved for the frame (an older frame is
// looked up one byte before its return address), and the list's size.
struct FrameLayoutKey {
    std::string module;
    uint64_t pc = 0;
    uint64_t blockStart = 0;
    uint64_t blockEnd = 0;
    uint32_t line = 0;
    uint32_t column = 0;
    uint32_t rawCount = 0;
    bool operator<(const FrameLayoutKey& o) const {
        return std::tie(module, pc, blockStart, blockEnd, line, column, rawCount) <
               std::tie(o.module, o.pc, o.blockStart, o.blockEnd, o.line, o.column, o.rawCount);
    }
};

enum class LocalRule : uint8_t {
    Hidden,       // by its name or its declaration: at every stop
    Shown,        // its value text can never hide it (a builtin number, character or bool)
    ByValueText,  // its value text is asked at each stop
};

struct FrameLayout {
    // By raw index: the rule, the static type flags (0 when unknown) and, for the
    // ByValueText locals, the name the value text is judged with.
    std::vector<LocalRule> rules;
    std::vector<uint32_t> typeFlags;
    std::vector<std::string> names;
    // Names of the first and the last raw variable: a cheap check that the list
    // read now is the one the layout was made from.
    std::string firstName;
    std::string lastName;
    size_t shownCount = 0;
    size_t byValueCount = 0;
    size_t Locals() const { return rules.size(); }
};

// The raw indices a page shows, ascending: the Shown locals, and the ByValueText
// locals that `hiddenByValue(rawIndex, name)` does not hide at this stop. With no
// ByValueText local the result comes from the layout alone.
std::vector<uint32_t> VisibleIndices(const FrameLayout& layout,
                                     const std::function<bool(uint32_t, const std::string&)>& hiddenByValue);

// Entries by key, bounded in entries and in locals held (an entry's Locals()). A
// change of the target's modules (a library loaded or unloaded, symbols added) drops
// them all: the keys identify a module's contents, and nothing is kept for one that
// may be gone.
template <typename Key, typename Entry>
class LocalsTable {
public:
    static constexpr size_t kMaxLayouts = 256;
    static constexpr size_t kMaxLocals = 1u << 18;

    // Drops every entry when `moduleStamp` differs from the one seen last.
    void NoteModules(uint64_t moduleStamp) {
        if (hasStamp_ && moduleStamp == moduleStamp_) return;
        Clear();
        moduleStamp_ = moduleStamp;
        hasStamp_ = true;
    }
    std::shared_ptr<const Entry> Find(const Key& key) const {
        auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : it->second.entry;
    }
    // An entry larger than the whole budget is not kept; otherwise the oldest
    // entries make room.
    void Store(const Key& key, std::shared_ptr<const Entry> entry) {
        if (!entry) return;
        const size_t weight = entry->Locals();
        if (weight > kMaxLocals) return;
        Erase(key);
        while (!order_.empty() && (entries_.size() >= kMaxLayouts || locals_ + weight > kMaxLocals)) {
            Erase(Key(order_.front()));
        }
        locals_ += weight;
        entries_[key] = {std::move(entry), weight};
        order_.push_back(key);
    }
    void Clear() {
        entries_.clear();
        order_.clear();
        locals_ = 0;
    }
    size_t Size() const { return entries_.size(); }

private:
    struct Held {
        std::shared_ptr<const Entry> entry;
        size_t weight = 0;
    };
    void Erase(const Key& key) {
        auto it = entries_.find(key);
        if (it == entries_.end()) return;
        locals_ -= it->second.weight;
        entries_.erase(it);
        for (auto o = order_.begin(); o != order_.end(); ++o) {
            if (!(*o < key) && !(key < *o)) {
                order_.erase(o);
                break;
            }
        }
    }

    std::map<Key, Held> entries_;
    std::vector<Key> order_;  // oldest first
    size_t locals_ = 0;
    uint64_t moduleStamp_ = 0;
    bool hasStamp_ = false;
};

using FrameLayoutTable = LocalsTable<FrameLayoutKey, FrameLayout>;

}  // namespace lldb_debug
