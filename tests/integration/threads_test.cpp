#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

#include "engine_fixture.h"
#include "event_waiting.h"
#include "variables/variable_ids.h"
#include "variable_rows.h"

using namespace lldb_debug;
using namespace nativescope_testing;
using namespace nativescope_testing::fixture_lines;

namespace lldb_debug {
void PrintTo(ThreadId id, std::ostream* out) { *out << "thread id " << id.value; }
void PrintTo(ThreadPosition position, std::ostream* out) { *out << "position " << position.value; }
}  // namespace lldb_debug

namespace {

// A thread's position: its place in the listing, which walks the positions in order.
ThreadPosition PositionOf(const DebugEngine& e, ThreadId id) {
    const std::vector<Thread> threads = e.GetThreads();
    for (size_t i = 0; i < threads.size(); ++i) {
        if (id.MatchesLow32(static_cast<uint32_t>(threads[i].id))) return ThreadPosition(static_cast<int32_t>(i));
    }
    return ThreadPosition();
}

TEST(Threads, ListingsHonourTheirFrameAndThreadCaps) {
    AttachedEngine s("run_control_target", {"threads", "64"});
    ASSERT_TRUE(s.attached()) << s.result.reason();
    DebugEngine& e = *s.engine;
    ASSERT_EQ(e.GetThreadCount(), 65u);
    const int32_t selected = e.GetSelectedThreadId().Low32();
    ASSERT_NE(selected, 0);

    const std::vector<Thread> preview = e.GetThreads();
    ASSERT_EQ(preview.size(), 65u);
    EXPECT_EQ(std::count_if(preview.begin(), preview.end(), [&](const Thread& t) { return t.id == selected; }), 1);
    // Parked threads sit deep in the C library: three frames and "more".
    const Thread& parked = preview.back();
    EXPECT_EQ(parked.frames.size(), 3u);
    EXPECT_TRUE(parked.framesTruncated);
    EXPECT_EQ(parked.totalFrameCount, 0);
    EXPECT_NE(parked.indexId, 0u);

    const std::vector<Thread> two = e.GetThreadsPreview(2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].id, preview[0].id);
    EXPECT_EQ(two[1].id, preview[1].id);
    EXPECT_EQ(e.GetThreadsPreview(1000).size(), 65u);

    const std::vector<Thread> full = e.GetThreadsFull();
    ASSERT_EQ(full.size(), 65u);
    const Thread& whole = full.back();
    EXPECT_FALSE(whole.framesTruncated);
    EXPECT_GT(whole.frames.size(), 3u);
    EXPECT_EQ(whole.totalFrameCount, static_cast<int32_t>(whole.frames.size()));
    EXPECT_TRUE(std::any_of(whole.frames.begin(), whole.frames.end(),
                            [](const Frame& f) { return f.functionName == "parked_main"; }));
    EXPECT_EQ(e.GetThreadNumFramesByLldbId(ThreadId(whole.id)), whole.frames.size());
}

TEST(Threads, StacksAndSelectionOfAStoppedThread) {
    AttachedEngine s("run_control_target", {"stacks", "12"});
    ASSERT_TRUE(s.attached()) << s.result.reason();
    DebugEngine& e = *s.engine;
    const Outcome<PlacedBreakpoint> bp = e.SetBreakpoint("run_control_target.c", kShallowLoop, "", {});
    ASSERT_TRUE(e.ContinueProcess());
    DebugEvent stop;
    ASSERT_TRUE(NextRest(e, stop));
    ASSERT_EQ(stop.type, EventType::BreakpointHit);

    // Exactly three frames: the listing knows the total without truncation.
    const std::vector<Thread> threads = e.GetThreads();
    const auto shallow = std::find_if(threads.begin(), threads.end(), [&](const Thread& t) { return t.id == stop.threadId; });
    ASSERT_NE(shallow, threads.end());
    EXPECT_EQ(shallow->frames.size(), 3u);
    EXPECT_EQ(shallow->totalFrameCount, 3);
    EXPECT_FALSE(shallow->framesTruncated);
    EXPECT_EQ(shallow->stopReason, StopReason::Breakpoint);
    EXPECT_EQ(shallow->stopInfo.breakpointId, bp->breakpointId);

    // The deep thread: 12 recursion frames between its bottom and its start routine.
    const std::vector<Thread> full = e.GetThreadsFull();
    const auto deep = std::find_if(full.begin(), full.end(), [](const Thread& t) {
        return std::any_of(t.frames.begin(), t.frames.end(), [](const Frame& f) { return f.functionName == "recurse"; });
    });
    ASSERT_NE(deep, full.end());
    const Outcome<std::vector<Frame>> stack = e.GetFrames(ThreadId(deep->id));
    ASSERT_TRUE(stack) << stack.reason();
    const std::vector<Frame>& frames = *stack;
    EXPECT_EQ(e.GetFrames(PositionOf(e, ThreadId(deep->id))).size(), frames.size());
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const Frame& f) { return f.functionName == "recurse"; }), 12);
    EXPECT_EQ(e.GetThreadNumFramesByLldbId(ThreadId(deep->id)), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].index, static_cast<int32_t>(i));

    ASSERT_TRUE(e.SetSelectedThreadAndFrame(ThreadId(deep->id), 3));
    EXPECT_EQ(e.GetSelectedThreadId(), ThreadId(deep->id));
    // An out-of-range frame fails but leaves its thread selected.
    const ThreadPosition shallowPosition = PositionOf(e, ThreadId(stop.threadId));
    ASSERT_TRUE(shallowPosition.IsValid());
    EXPECT_EQ(e.SetSelectedFrame(shallowPosition, 50).reason(), "no frame 50");
    EXPECT_EQ(e.GetSelectedThreadId(), ThreadId(stop.threadId));
    ASSERT_TRUE(e.SetSelectedThreadByIndexId(IndexId(deep->indexId)));
    EXPECT_EQ(e.GetSelectedThreadId(), ThreadId(deep->id));
    ASSERT_TRUE(e.SetSelectedThread(shallowPosition));
    EXPECT_EQ(e.GetSelectedThreadId(), ThreadId(stop.threadId));

    struct Refused {
        Outcome<void> result;
        const char* reason;
    };
    for (const Refused& r : {Refused{e.SetSelectedThreadAndFrame(ThreadId(), 0), "no thread with id 0"},
                             Refused{e.SetSelectedThreadByThreadId(ThreadId(1)), "no thread with id 1"},
                             Refused{e.SetSelectedThreadByIndexId(IndexId(100000)), "no thread with index id 100000"},
                             Refused{e.SetSelectedThread(ThreadPosition(1000)), "no thread at position 1000"},
                             Refused{e.SetSelectedFrame(ThreadPosition(-1), 0), "no thread at position -1"}}) {
        EXPECT_EQ(r.result.reason(), r.reason);
    }
    EXPECT_EQ(e.GetSelectedThreadId(), ThreadId(stop.threadId)) << "a refused selection changes nothing";
    EXPECT_EQ(e.GetFrames(ThreadId()).kind(), FailureKind::NoSuchThread);
    EXPECT_EQ(e.GetThreadNumFramesByLldbId(ThreadId()), 0u);
    EXPECT_TRUE(e.GetFrames(ThreadPosition(1000)).empty());
}

// Stops the "stacks" fixture at the shallow thread's breakpoint and selects that
// thread, which is not the first one listed; no thread id when that fails.
ThreadId StopAtShallowThread(DebugEngine& e) {
    DebugEvent stop;
    if (!e.SetBreakpoint("run_control_target.c", kShallowLoop, "", {}) || !e.ContinueProcess() || !NextRest(e, stop) || stop.type != EventType::BreakpointHit) return ThreadId();
    const ThreadId shallow(stop.threadId);
    return e.SetSelectedThreadByThreadId(shallow) ? shallow : ThreadId();
}

struct ShallowStop {
    AttachedEngine session{"run_control_target", {"stacks", "4"}};
    DebugEngine& e = *session.engine;
    ThreadId shallow = session.attached() ? StopAtShallowThread(e) : ThreadId();
};

uint64_t PcByEvaluation(DebugEngine& e, PositionOrSelected thread) {
    const Outcome<Variable> r = e.Evaluate(thread, 0, "(unsigned long)$pc");
    return r ? std::strtoull(r->value.c_str(), nullptr, 0) : 0;
}

uint64_t PcByRegisters(DebugEngine& e, ThreadPosition position) {
    for (const RegisterSet& set : e.GetRegisterSets(position, 0)) {
        for (const Register& reg : set.registers) {
            if (reg.name == "rip") return std::strtoull(reg.value.c_str(), nullptr, 0);
        }
    }
    return 0;
}

// The selected thread is not the first one here, so every rule that reads 0 as
// "selected" and every rule that reads it as "first" gives a different answer.
TEST(Threads, EachKindOfThreadNumberPicksItsOwnThread) {
    ShallowStop fixture;
    ASSERT_FALSE(fixture.shallow.IsNone()) << fixture.session.result.reason();
    DebugEngine& e = fixture.e;
    const ThreadId stopped = fixture.shallow;
    const ThreadPosition selected = PositionOf(e, stopped);
    ASSERT_TRUE(selected.IsValid());
    ASSERT_NE(selected, ThreadPosition(0)) << "the fixture starts its threads after main";
    const std::vector<Thread> threads = e.GetThreadsFull();
    ASSERT_EQ(threads.size(), 3u);
    const uint64_t firstPc = e.GetFrames(ThreadPosition(0)).at(0).pc;
    const uint64_t selectedPc = e.GetFrames(selected).at(0).pc;
    ASSERT_NE(firstPc, selectedPc);

    // Position: 0 is the first thread, whatever is selected.
    EXPECT_EQ(PcByRegisters(e, ThreadPosition(0)), firstPc);
    EXPECT_EQ(PcByRegisters(e, selected), selectedPc);
    EXPECT_TRUE(e.GetRegisterSets(ThreadPosition(3), 0).empty());
    EXPECT_TRUE(e.GetRegisterSets(ThreadPosition(-1), 0).empty());

    // Position or selected: 0 is the selected thread, a missing position the first.
    EXPECT_EQ(PcByEvaluation(e, kSelectedThread), selectedPc);
    EXPECT_EQ(PcByEvaluation(e, PositionOrSelected(selected.value)), selectedPc);
    EXPECT_EQ(PcByEvaluation(e, PositionOrSelected(3)), firstPc);
    const std::vector<Variable> selectedLocals = Listed(e.GetVariables(kSelectedThread, 0));
    ASSERT_EQ(selectedLocals.size(), 1u);
    EXPECT_EQ(selectedLocals[0].name, "arg");

    // Thread id, where 0 means no preference (steps, disassembly): none or an
    // unknown id falls back to the selected thread; a known id reads and selects its own.
    auto markedPc = [&](ThreadId id) {
        for (const DebugEngine::DisassemblyInstruction& row : e.DisassembleAroundFrame(id, 0, 1, 1)) {
            if (row.currentInstruction) return row.address;
        }
        return uint64_t{0};
    };
    EXPECT_EQ(markedPc(ThreadId()), selectedPc);
    EXPECT_EQ(markedPc(ThreadId(int32_t{-7})), selectedPc);
    EXPECT_EQ(markedPc(ThreadId(threads[0].id)), firstPc);
    EXPECT_EQ(e.GetSelectedThreadId(), ThreadId(threads[0].id));

    // Thread id and index id name the thread itself; ids that name none find nothing.
    for (const Thread& t : threads) {
        SCOPED_TRACE(t.name);
        const auto byId = e.GetFrames(ThreadId(t.id));
        ASSERT_TRUE(byId) << byId.reason();
        EXPECT_EQ(byId->at(0).pc, t.frames.at(0).pc);
        EXPECT_EQ(e.GetThreadNumFramesByLldbId(ThreadId(t.id)), t.frames.size());
        ASSERT_TRUE(e.SetSelectedThreadByIndexId(IndexId(t.indexId)));
        EXPECT_EQ(e.GetSelectedThreadId(), ThreadId(t.id));
        EXPECT_EQ(PcByEvaluation(e, kSelectedThread), t.frames.at(0).pc);
    }
    EXPECT_FALSE(e.SetSelectedThreadByIndexId(IndexId(0))) << "index ids start at 1";
    // Every request by thread id says the same of an id no thread has; Java reads that kind as null.
    const ThreadId unknown(int32_t{-7});
    EXPECT_EQ(e.GetThreadNumFramesByLldbId(unknown), 0u);
    EXPECT_EQ(e.SetSelectedThreadByThreadId(unknown).reason(), "no thread with id -7");
    for (const Failure& f : {e.GetFrames(unknown).failure(), e.GetVariablesPage(unknown, 0, 0, 10).failure(),
                             e.GetVariables(unknown, 0).failure(), e.Evaluate(unknown, 0, "1").failure()}) {
        EXPECT_EQ(f.reason, "no thread with id -7");
        EXPECT_EQ(f.kind, FailureKind::NoSuchThread);
    }
    EXPECT_EQ(e.GetSelectedThreadId(), ThreadId(threads.back().id)) << "a refused selection changes nothing";
}

std::vector<std::string> Rows(const std::vector<Variable>& variables) {
    std::vector<std::string> rows;
    for (const Variable& v : variables) rows.push_back(v.name + "=" + v.value);
    return rows;
}

// A page asked for an exact thread (as a frame handle names one) reads that
// thread without selecting it, and its ids keep reading that thread whatever is
// selected afterwards.
TEST(Threads, VariableIdsOfAnExactThreadIgnoreLaterSelections) {
    ShallowStop fixture;
    ASSERT_FALSE(fixture.shallow.IsNone()) << fixture.session.result.reason();
    DebugEngine& e = fixture.e;
    const ThreadId shallow = fixture.shallow;
    ASSERT_NE(PositionOf(e, shallow), ThreadPosition(0));

    // The first thread is main; its own frame holds `mode` ("stacks"). A frame
    // handle names it by its id.
    const ThreadId mainId(e.GetThreads().at(0).id);
    const std::vector<Frame> mainStack = e.GetFrames(mainId).ValueOr({});
    const auto mainFrame =
        std::find_if(mainStack.begin(), mainStack.end(), [](const Frame& f) { return f.functionName == "main"; });
    ASSERT_NE(mainFrame, mainStack.end());
    const Outcome<std::vector<Variable>> localsById = e.GetVariables(mainId, mainFrame->index);
    ASSERT_TRUE(localsById) << localsById.reason();
    const std::vector<Variable>& locals = *localsById;
    EXPECT_EQ(e.GetSelectedThreadId(), shallow) << "reading a page selects nothing";
    const auto mode = std::find_if(locals.begin(), locals.end(), [](const Variable& v) { return v.name == "mode"; });
    ASSERT_NE(mode, locals.end());
    const std::vector<std::string> pointee = Rows(Listed(e.GetVariableChildren(mode->variableId)));
    ASSERT_EQ(pointee.size(), 1u);
    EXPECT_NE(pointee[0].find("'s'"), std::string::npos) << pointee[0];
    const Outcome<Variable> evaluatedById = e.Evaluate(mainId, mainFrame->index, "mode[0]");
    ASSERT_TRUE(evaluatedById) << evaluatedById.reason();
    EXPECT_EQ(evaluatedById->value, "'s'") << "evaluation in an exact thread reads that thread too";
    EXPECT_EQ(e.GetSelectedThreadId(), shallow) << "naming a thread by id selects nothing";

    for (const Thread& t : e.GetThreads()) {
        ASSERT_TRUE(e.SetSelectedThreadByThreadId(ThreadId(t.id)));
        EXPECT_EQ(Rows(Listed(e.GetVariableChildren(mode->variableId))), pointee) << t.name;
    }
}

}  // namespace
