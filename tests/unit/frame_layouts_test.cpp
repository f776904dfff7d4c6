// Per-pc frame layouts: which raw indices a layout shows at a stop, and the bounded
// table that keeps layouts until the target's modules change.
#include <gtest/gtest.h>

#include "state/frame_layouts.h"

using namespace lldb_debug;

namespace {

std::shared_ptr<FrameLayout> Layout(std::vector<LocalRule> rules, std::vector<std::string> names = {}) {
    auto layout = std::make_shared<FrameLayout>();
    layout->rules = std::move(rules);
    layout->typeFlags.assign(layout->rules.size(), 0);
    layout->names = std::move(names);
    layout->names.resize(layout->rules.size());
    for (LocalRule r : layout->rules) {
        layout->shownCount += r == LocalRule::Shown;
        layout->byValueCount += r == LocalRule::ByValueText;
    }
    return layout;
}

FrameLayoutKey Key(uint64_t pc, uint32_t rawCount = 3) {
    FrameLayoutKey key;
    key.module = "uuid";
    key.pc = pc;
    key.rawCount = rawCount;
    return key;
}

TEST(FrameLayouts, VisibleIndicesAskTheValueTextOnlyWhereItDecides) {
    using R = LocalRule;
    const auto layout = Layout({R::Shown, R::Hidden, R::ByValueText, R::ByValueText, R::Shown},
                               {"", "", "phase", "state", ""});
    std::vector<uint32_t> asked;
    const auto visible = VisibleIndices(*layout, [&](uint32_t i, const std::string& name) {
        asked.push_back(i);
        return name == "phase";  // this stop's text hides phase only
    });
    EXPECT_EQ(visible, (std::vector<uint32_t>{0, 3, 4}));
    EXPECT_EQ(asked, (std::vector<uint32_t>{2, 3}));

    // Without value-dependent locals the answer is the layout's alone.
    const auto plain = Layout({R::Hidden, R::Shown, R::Shown});
    EXPECT_EQ(VisibleIndices(*plain, [](uint32_t, const std::string&) -> bool { ADD_FAILURE(); return true; }),
              (std::vector<uint32_t>{1, 2}));
}

TEST(FrameLayouts, TableIsKeyedBoundedAndDroppedWhenModulesChange) {
    FrameLayoutTable table;
    table.NoteModules(5);
    table.Store(Key(0x1000), Layout({LocalRule::Shown, LocalRule::Shown, LocalRule::Shown}));
    ASSERT_NE(table.Find(Key(0x1000)), nullptr);
    EXPECT_EQ(table.Find(Key(0x1001)), nullptr);     // another pc
    EXPECT_EQ(table.Find(Key(0x1000, 4)), nullptr);  // another list size
    FrameLayoutKey otherModule = Key(0x1000);
    otherModule.module = "other";
    EXPECT_EQ(table.Find(otherModule), nullptr);

    table.NoteModules(5);
    EXPECT_EQ(table.Size(), 1u);
    table.NoteModules(6);  // a library came or went
    EXPECT_EQ(table.Size(), 0u);

    // Entries: the oldest make room.
    for (uint64_t pc = 0; pc < FrameLayoutTable::kMaxLayouts + 10; ++pc) {
        table.Store(Key(pc, 1), Layout({LocalRule::Shown}));
    }
    EXPECT_EQ(table.Size(), FrameLayoutTable::kMaxLayouts);
    EXPECT_EQ(table.Find(Key(0, 1)), nullptr);
    EXPECT_NE(table.Find(Key(FrameLayoutTable::kMaxLayouts + 9, 1)), nullptr);

    // Locals held: a layout beyond the whole budget is not kept; a large one evicts others.
    table.Clear();
    const uint32_t half = FrameLayoutTable::kMaxLocals / 2 + 1;
    table.Store(Key(1, half), Layout(std::vector<LocalRule>(half, LocalRule::Hidden)));
    table.Store(Key(2, half), Layout(std::vector<LocalRule>(half, LocalRule::Hidden)));
    EXPECT_EQ(table.Find(Key(1, half)), nullptr);
    EXPECT_NE(table.Find(Key(2, half)), nullptr);
    const uint32_t tooMany = FrameLayoutTable::kMaxLocals + 1;
    table.Store(Key(3, tooMany), Layout(std::vector<LocalRule>(tooMany, LocalRule::Hidden)));
    EXPECT_EQ(table.Find(Key(3, tooMany)), nullptr);
    EXPECT_NE(table.Find(Key(2, half)), nullptr);

    // Storing a key again replaces its layout.
    table.Store(Key(2, half), Layout({LocalRule::Shown}));
    EXPECT_EQ(table.Find(Key(2, half))->rules.size(), 1u);
    EXPECT_EQ(table.Size(), 1u);
}

}  // namespace
