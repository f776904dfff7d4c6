// Pages of a frame at stops where its pc was seen before, built from what the
// earlier stops learned, against the same frame filtered in full at the same stop.
#include <algorithm>
#include <cstdlib>
#include <set>

#include "engine_fixture.h"
#include "variable_rows.h"

using namespace lldb_debug;
using nativescope_testing::AttachedEngine;
using nativescope_testing::Paged;

namespace {

constexpr int32_t kCallerFrame = 1;  // view_round(), stopped at one of its calls of stop_view()

std::vector<std::string> Names(const DebugEngine::FrameVariablesPageResult& page) {
    std::vector<std::string> names;
    for (const Variable& v : page.variables) names.push_back(v.name);
    return names;
}

void ExpectSameRows(const std::vector<Variable>& got, const std::vector<Variable>& want, int stop) {
    ASSERT_EQ(got.size(), want.size()) << "stop " << stop;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name) << "stop " << stop;
        EXPECT_EQ(got[i].variableId, want[i].variableId) << "stop " << stop;
        EXPECT_EQ(got[i].value, want[i].value) << "stop " << stop << " " << want[i].name;
        EXPECT_EQ(got[i].type, want[i].type) << "stop " << stop << " " << want[i].name;
    }
}

// The fixture's frame alternates between two pcs inside a block (its locals in scope;
// one of them declared between the two) and one after it, and its enumeration locals
// sometimes hold a value whose text hides them; a block local declared below both of its
// stops is never shown. Over three dozen stops each pc is seen
// many times, in both states, and consecutive stops at one pc see the hiding text
// come and go.
TEST(FrameLayoutReuse, RepeatedPcsShowWhatAFullFilteringShows) {
    AttachedEngine s("frame_views");
    ASSERT_TRUE(s.attached());
    DebugEngine& engine = *s.engine;
    std::string out;
    ASSERT_TRUE(engine.HandleInterpreterCommand("breakpoint set -n stop_view", &out));
    ASSERT_TRUE(engine.HandleInterpreterCommand("script lldb.debugger.SetAsync(False)", &out));
    std::set<std::string> shown, hidden;
    bool innerPhaseHiddenByValue = false;  // its block in scope, its value text hiding it
    bool lateHiddenInItsBlock = false;     // its block in scope, the stop above its declaration
    for (int stop = 0; stop < 36; ++stop) {
        ASSERT_TRUE(engine.HandleInterpreterCommand("process continue", &out)) << out;
        // No clearing between stops: the page cache still holds the previous stop's entry.
        const auto reused = Paged(engine.GetVariablesPage(kSelectedThread, kCallerFrame, 0, 100));
        const auto slice = Paged(engine.GetVariablesPage(kSelectedThread, kCallerFrame, 1, 2));  // page cache hit
        setenv("LLDB_DEBUG_NO_FRAME_LAYOUTS", "1", 1);
        engine.ClearFrameVariablesPageCache();
        const auto fresh = Paged(engine.GetVariablesPage(kSelectedThread, kCallerFrame, 0, 100));
        unsetenv("LLDB_DEBUG_NO_FRAME_LAYOUTS");

        ASSERT_GE(fresh.totalFiltered, 1) << "stop " << stop;
        EXPECT_EQ(reused.totalFiltered, fresh.totalFiltered) << "stop " << stop;
        ExpectSameRows(reused.variables, fresh.variables, stop);
        EXPECT_EQ(slice.totalFiltered, fresh.totalFiltered) << "stop " << stop;
        ExpectSameRows(slice.variables,
                       std::vector<Variable>(fresh.variables.begin() + std::min<size_t>(1, fresh.variables.size()),
                                             fresh.variables.begin() + std::min<size_t>(3, fresh.variables.size())),
                       stop);
        const std::vector<std::string> names = Names(fresh);
        EXPECT_EQ(std::find(names.begin(), names.end(), "later"), names.end()) << "stop " << stop;
        for (const char* name : {"inner", "phase", "innerPhase", "late"}) {
            const bool present = std::find(names.begin(), names.end(), name) != names.end();
            (present ? shown : hidden).insert(name);
        }
        lateHiddenInItsBlock |= std::find(names.begin(), names.end(), "inner") != names.end() &&
                                std::find(names.begin(), names.end(), "late") == names.end();
        innerPhaseHiddenByValue |= shown.count("inner") != 0 &&
                                   std::find(names.begin(), names.end(), "inner") != names.end() &&
                                   std::find(names.begin(), names.end(), "innerPhase") == names.end();
    }
    // The run went through every change it is meant to compare.
    EXPECT_EQ(shown, (std::set<std::string>{"inner", "phase", "innerPhase", "late"}));
    EXPECT_EQ(hidden, (std::set<std::string>{"inner", "phase", "innerPhase", "late"}));
    EXPECT_TRUE(lateHiddenInItsBlock);
    EXPECT_TRUE(innerPhaseHiddenByValue);
}

}  // namespace
