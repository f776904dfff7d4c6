// Views asked for again at the same stop (thread lists, stacks, rows of scalar
// locals) are answered from what the stop already read; anything that changes the
// stopped process without resuming it must show in the next answer.
#include <string>

#include "stopped_fixture.h"

using namespace lldb_debug;
using nativescope_testing::Listed;
using nativescope_testing::StoppedFixture;
using nativescope_testing::kLocalsFrame;

namespace {

std::vector<std::string> Functions(const std::vector<Frame>& frames) {
    std::vector<std::string> names;
    for (const Frame& f : frames) names.push_back(f.functionName);
    return names;
}

const Thread* ThreadWithId(const std::vector<Thread>& threads, ThreadId id) {
    for (const Thread& t : threads) {
        if (t.id == id.Low32()) return &t;
    }
    return nullptr;
}

TEST(RepeatedViews, FollowWhatChangesAStoppedProcessWithoutAResume) {
    StoppedFixture fixture;
    ASSERT_TRUE(fixture.StopIn("stop_many"));
    DebugEngine& engine = fixture.engine();
    auto valueOf = [&](const std::string& name) {
        for (const Variable& v : Listed(engine.GetVariables(kSelectedThread, kLocalsFrame))) {
            if (v.name == name) return v.value;
        }
        return std::string("<missing>");
    };

    // Scalar rows: written by an expression, and by an interpreter command.
    EXPECT_EQ(valueOf("v100"), "100");
    EXPECT_EQ(valueOf("v100"), "100");
    ASSERT_TRUE(engine.Evaluate(kSelectedThread, kLocalsFrame, "v100 = 7"));
    EXPECT_EQ(valueOf("v100"), "7");
    std::string out;
    EXPECT_EQ(valueOf("v101"), "101");
    ASSERT_TRUE(engine.HandleInterpreterCommand("frame select 1", &out)) << out;
    ASSERT_TRUE(engine.HandleInterpreterCommand("expression v101 = 9", &out)) << out;
    EXPECT_EQ(valueOf("v101"), "9");
    ASSERT_TRUE(engine.HandleInterpreterCommand("frame select 0", &out)) << out;

    // Stacks and thread lists: "thread return" pops the top frame in place.
    const ThreadId selected = engine.GetSelectedThreadId();
    const std::vector<Frame> frames = engine.GetFrames(selected).ValueOr({});
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0].functionName, "stop_many");
    EXPECT_EQ(Functions(engine.GetFrames(selected).ValueOr({})), Functions(frames));
    const Thread* listed = ThreadWithId(engine.GetThreads(), selected);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->frames[0].functionName, "stop_many");
    ASSERT_EQ(ThreadWithId(engine.GetThreads(), selected)->frames[0].functionName, "stop_many");

    ASSERT_TRUE(engine.HandleInterpreterCommand("thread return", &out)) << out;
    const std::vector<Frame> popped = engine.GetFrames(selected).ValueOr({});
    ASSERT_EQ(popped.size(), frames.size() - 1);
    EXPECT_EQ(popped[0].functionName, "many_locals");
    const std::vector<Thread> threads = engine.GetThreads();
    ASSERT_NE(ThreadWithId(threads, selected), nullptr);
    EXPECT_EQ(ThreadWithId(threads, selected)->frames[0].functionName, "many_locals");
}

}  // namespace
