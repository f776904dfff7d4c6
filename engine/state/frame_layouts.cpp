// Per-pc layouts of frame variable lists: which raw indices a layout shows at a stop.
#include "state/frame_layouts.h"

namespace lldb_debug {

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

}  // namespace lldb_debug
