/*
 * Integration tests of a debug engine's session life cycle: attaching to a debuggee that the
 * AttachedEngine fixture starts, the reasons each failing step reports, what destroying an
 * attached engine leaves behind, and how interpreter commands fill their output string. Most tests
 * use the fixture's own engine. The first builds a second one, which must connect the fixture's
 * platform and create a target before it can attach.
 */
#include <chrono>
#include <thread>

#include "engine_fixture.h"

using namespace lldb_debug;
using nativescope_testing::AttachedEngine;

namespace {

TEST(EngineSession, AttachStopsProcessAndReportsOneStateEvent) {
    AttachedEngine s("session_target");
    ASSERT_TRUE(s.platform.ok());
    std::vector<DebugEvent> events;
    // The callback must see exactly one StateChanged event during the attach.
    auto engine = std::make_unique<DebugEngine>();
    // events is declared before the engine, so it is destroyed after it and the by-reference
    // capture stays valid while the engine lives.
    engine->SetEventCallback([&](const DebugEvent& e) { events.push_back(e); });
    ASSERT_TRUE(engine->ConnectPlatform("remote-linux", s.platform.connectUrl()));
    ASSERT_TRUE(engine->CreateTarget());
    // Detach the fixture's first engine so this one can attach.
    s.engine.reset();
    const Outcome<AttachedProcess> r = engine->Attach(s.debuggee->pid());
    ASSERT_TRUE(r) << r.reason();
    EXPECT_EQ(r->pid, s.debuggee->pid());
    EXPECT_NE(r->threadId, 0);
    EXPECT_NE(r->executable.find("session_target"), std::string::npos) << r->executable;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, EventType::StateChanged);
    EXPECT_EQ(events[0].newState, ProcessState::Stopped);

    const ProcessInfo info = engine->GetProcessInfo();
    EXPECT_EQ(info.pid, static_cast<uint64_t>(s.debuggee->pid()));
    EXPECT_EQ(info.state, ProcessState::Stopped);
    EXPECT_TRUE(engine->Detach());
    // With no process left, a second detach reports failure.
    EXPECT_FALSE(engine->Detach()) << "no process left";
    EXPECT_EQ(engine->GetTargetHandle(), 1u) << "the target survives a detach";
}

TEST(EngineSession, FailuresReportTheirReason) {
    AttachedEngine s("session_target");
    DebugEngine engine;
    // Attach refuses before any target exists, even with no platform connected.
    EXPECT_EQ(engine.Attach(1234).reason(), "target invalid");
    // Port 1 on the loopback address is expected to refuse the connection; only the prefix is
    // compared, since the system's error text follows the colon.
    const Outcome<void> refused = engine.ConnectPlatform("remote-linux", "connect://127.0.0.1:1");
    EXPECT_EQ(refused.reason().rfind("cannot connect platform \"remote-linux\" at \"connect://127.0.0.1:1\": ", 0), 0u)
        << refused.reason();
    EXPECT_EQ(engine.ConnectPlatform("no-such-platform", "connect://127.0.0.1:1").reason().rfind(
                  "LLDB has no platform \"no-such-platform\"", 0),
              0u);
    ASSERT_TRUE(engine.CreateTarget());
    // Only a non-empty reason is checked here, because the refusal text for an unused pid comes
    // from LLDB.
    const Outcome<AttachedProcess> r = engine.Attach(999999);
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.reason().empty());
    // A fresh engine with no process reports pid 0 and the Invalid state.
    const ProcessInfo none = DebugEngine().GetProcessInfo();
    EXPECT_EQ(none.pid, 0u);
    EXPECT_EQ(none.state, ProcessState::Invalid);
}

TEST(EngineSession, DestroyingAnAttachedEngineLeavesTheDebuggeeRunning) {
    AttachedEngine s("session_target");
    ASSERT_TRUE(s.attached()) << s.result.reason();
    s.engine.reset();
    // The pause gives the debuggee time to exit if the engine's destruction had killed it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(s.debuggee->alive());
}

TEST(EngineSession, InterpreterCommandsCollectOutputThenError) {
    DebugEngine engine;
    std::string out = "stale";
    EXPECT_TRUE(engine.HandleInterpreterCommand("", &out));
    EXPECT_EQ(out, "stale") << "an empty command runs nothing";
    EXPECT_FALSE(engine.HandleInterpreterCommand("no-such-command", &out));
    EXPECT_NE(out.find("no-such-command"), std::string::npos) << out;
    // Each command replaces out rather than appending, so the earlier error text is gone.
    EXPECT_TRUE(engine.HandleInterpreterCommand("script print('hello')", &out));
    EXPECT_EQ(out, "hello\n");
    EXPECT_TRUE(engine.HandleInterpreterCommand("script import ctypes; print(ctypes.sizeof(ctypes.c_int))", &out));
    EXPECT_EQ(out, "4\n");
    EXPECT_TRUE(engine.AppendExecSearchPaths(""));
    // The empty entry in the list is accepted, and only the non-empty paths are checked
    // afterwards.
    EXPECT_TRUE(engine.SetExecSearchPaths({"/tmp/a", "", "/tmp/b"}));
    EXPECT_TRUE(engine.HandleInterpreterCommand("settings show target.exec-search-paths", &out));
    EXPECT_NE(out.find("/tmp/a"), std::string::npos);
    EXPECT_NE(out.find("/tmp/b"), std::string::npos);
}

TEST(EngineSession, ScriptImportSetsRootAndReportsFailure) {
    DebugEngine engine;
    std::string out;
    // Stderr is captured to check the failure line that the import logs.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(engine.ImportKotlinScript("/nonexistent/konan_lldb.py", &out));
    const std::string err = testing::internal::GetCapturedStderr();
    // The environment variable is set to the script path even when the import fails.
    EXPECT_STREQ(getenv("OHOS_KMP_KOTLIN_LLDB_ROOT"), "/nonexistent/konan_lldb.py");
    EXPECT_FALSE(out.empty());
    EXPECT_NE(err.find("[LLDB_IMPORT] failed cmd=command script import \"/nonexistent/konan_lldb.py\"\n"),
              std::string::npos)
        << err;
}

}  // namespace
