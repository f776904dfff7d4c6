// Kotlin objects decoded from debuggee memory, measured in one run against two
// debuggees stopped in the same frame of 200 Kotlin object references, one engine
// with the stand-in formatter script loaded and one without:
//   (a) a page of 50 of the 200 locals (page cache emptied), script / no script
//   (b) the first page after arriving at a new stop, script / no script
//   (c) all 10,000 elements of an IntArray, engine / value by value through the SB API
//   (d) gdb-remote packets of a 20-row page on a fresh stop, decoder on and off
//       (20 object references), counted in LLDB's gdb-remote packet log
// Times are medians per call over alternating rounds.
#include <lldb/API/LLDB.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/bench_timing.h"
#include "engine_process.h"
#include "expression_count.h"
#include "lldb_debug_engine.h"
#include "loopback_session.h"

using namespace nativescope_testing;
using nativescope_bench::Median;
using nativescope_bench::MicrosPerCall;

namespace {

constexpr int kRounds = 11;
constexpr int32_t kLocalsFrame = 1;  // the fixture stops one call below the frame of interest

size_t g_sink = 0;

struct Session {
    std::unique_ptr<Debuggee> debuggee;
    lldb_debug::DebugEngine engine;
    lldb::SBProcess process;

    bool Start(const HarnessPaths& paths, LoopbackPlatform& platform, bool withScript) {
        debuggee = std::make_unique<Debuggee>(paths, "kotlin_objects");
        std::string out;
        if (debuggee->pid() <= 0 || !engine.ConnectPlatform("remote-linux", platform.connectUrl()) ||
            !engine.CreateTarget() || !engine.AttachWithResult(debuggee->pid()).success) {
            return false;
        }
        if (withScript && !engine.ImportKotlinScript(paths.fixtureDir + "/kotlin_formatter.py", &out)) return false;
        process = ProcessWithPid(debuggee->pid());
        return process.IsValid() && Stop();
    }
    // Runs to the next arrival in the frame of 200 Kotlin locals.
    bool Stop() {
        std::string out;
        return engine.HandleInterpreterCommand("breakpoint set -n stop_kotlin", &out) &&
               engine.HandleInterpreterCommand("script lldb.debugger.SetAsync(False)", &out) &&
               engine.HandleInterpreterCommand("process continue", &out) &&
               engine.HandleInterpreterCommand("script lldb.debugger.SetAsync(True)", &out) &&
               engine.HandleInterpreterCommand("breakpoint delete -f", &out);
    }
    size_t Page(int32_t offset, int32_t count) {
        engine.ClearFrameVariablesPageCache();
        return engine.GetVariablesPage(0, kLocalsFrame, offset, count).variables.size();
    }
    long Evaluations() { return ExpressionEvaluations(engine); }
};

struct Pair {
    double first;
    double second;
};

// Alternates the two bodies round by round; medians of the time per call.
template <typename A, typename B>
Pair Alternate(int calls, A&& a, B&& b) {
    a();
    b();
    std::vector<double> as, bs;
    for (int round = 0; round < kRounds; ++round) {
        as.push_back(MicrosPerCall(calls, a));
        bs.push_back(MicrosPerCall(calls, b));
    }
    return {Median(as), Median(bs)};
}

struct Packets {
    int sent = 0;
    int writes = 0;
    int allocations = 0;
};

// gdb-remote packets the engine sends for one page of `count` rows, on a fresh stop.
Packets CountPagePackets(Session& s, const std::string& logPath, int32_t count) {
    Packets packets;
    std::string out;
    if (!s.Stop()) return packets;
    std::remove(logPath.c_str());
    s.engine.HandleInterpreterCommand("log enable -f " + logPath + " gdb-remote packets", &out);
    g_sink += s.Page(0, count);
    s.engine.HandleInterpreterCommand("log disable gdb-remote packets", &out);
    std::ifstream log(logPath);
    std::string line;
    while (std::getline(log, line)) {
        const size_t at = line.find("send packet: $");
        if (at == std::string::npos) continue;
        ++packets.sent;
        const char kind = line[at + 14];
        if (kind == 'M' || kind == 'X') ++packets.writes;
        if (line.compare(at + 14, 2, "_M") == 0) ++packets.allocations;
    }
    return packets;
}

int Run() {
    const HarnessPaths paths = DefaultHarnessPaths();
    lldb_debug::ApplyProcessEnvPairs(LldbEnvironmentPairs(paths));
    LoopbackPlatform platform(paths);
    Session script, plain;
    if (!platform.ok() || !script.Start(paths, platform, true) || !plain.Start(paths, platform, false)) {
        std::fprintf(stderr, "kotlin memory bench: could not attach to and stop the fixtures\n");
        return 1;
    }
    // The engine writes its always-on flow lines for every page; where they go is not its cost.
    std::fflush(stderr);
    if (std::freopen("/dev/null", "w", stderr) == nullptr) return 1;
    if (script.Page(50, 50) != 50 || plain.Page(50, 50) != 50) {
        std::printf("kotlin memory bench: the frame has no 100 Kotlin locals\n");
        return 1;
    }

    const long evaluationsBefore = script.Evaluations();
    const Pair page = Alternate(10, [&] { g_sink += script.Page(50, 50); }, [&] { g_sink += plain.Page(50, 50); });
    const long pageEvaluations = script.Evaluations() - evaluationsBefore;

    // First arrival: a new stop, then the first page; only the page is timed.
    std::vector<double> firstScript, firstPlain;
    for (int round = 0; round < kRounds; ++round) {
        if (!script.Stop() || !plain.Stop()) return 1;
        firstScript.push_back(MicrosPerCall(1, [&] { g_sink += script.Page(0, 50); }));
        firstPlain.push_back(MicrosPerCall(1, [&] { g_sink += plain.Page(0, 50); }));
    }

    // The IntArray: the engine's child range against one SB value per element.
    std::string numbersId;
    uint64_t numbersAddress = 0;
    for (const auto& v : plain.engine.GetVariables(0, kLocalsFrame)) {
        if (v.name == "numbers") numbersId = v.variableId;
    }
    {
        lldb::SBFrame frame = plain.process.GetSelectedThread().GetFrameAtIndex(kLocalsFrame);
        numbersAddress = frame.FindVariable("numbers").GetNonSyntheticValue().GetValueAsUnsigned(0);
    }
    if (numbersId.empty() || numbersAddress == 0 ||
        plain.engine.GetVariableChildrenRange(numbersId, 0, 10000).size() != 10000) {
        std::printf("kotlin memory bench: no IntArray of 10,000\n");
        return 1;
    }
    lldb::SBTarget target = plain.process.GetTarget();
    lldb::SBType intType = target.GetBasicType(lldb::eBasicTypeInt);
    const Pair ints = Alternate(1, [&] { g_sink += plain.engine.GetVariableChildrenRange(numbersId, 0, 10000).size(); },
                                [&] {
                                    for (uint32_t i = 0; i < 10000; ++i) {
                                        lldb::SBAddress at(numbersAddress + 16 + 4 * i, target);
                                        lldb::SBValue value = target.CreateValueFromAddress("e", at, intType);
                                        const char* text = value.GetValue();
                                        g_sink += text != nullptr ? static_cast<unsigned char>(text[0]) : 0;
                                    }
                                });

    const std::string logPath = "/tmp/nativescope-kotlin-memory-bench-" + std::to_string(plain.debuggee->pid()) + ".log";
    setenv("LLDB_KOTLIN_MEMORY_FIELDS", "0", 1);
    const Packets before = CountPagePackets(script, logPath, 20);
    const Packets beforeBare = CountPagePackets(plain, logPath, 20);
    unsetenv("LLDB_KOTLIN_MEMORY_FIELDS");
    const Packets after = CountPagePackets(script, logPath, 20);
    std::remove(logPath.c_str());

    std::printf("%-52s %12s %12s %8s\n", "case", "a_us", "b_us", "ratio");
    std::printf("%-52s %12.1f %12.1f %8.2f  (target <= 3)\n", "(a) page 50 of 200: script / no script", page.first,
                page.second, page.first / page.second);
    std::printf("%-52s %12.1f %12.1f %8.2f  (target <= 5)\n", "(b) first page at a new stop: script / no script",
                Median(firstScript), Median(firstPlain), Median(firstScript) / Median(firstPlain));
    std::printf("%-52s %12.1f %12.1f %8.2f  (target <= 0.25)\n", "(c) IntArray 10,000: engine / SB value by value",
                ints.first, ints.second, ints.first / ints.second);
    std::printf("(a) expressions evaluated with the script loaded: %ld (target 0)\n", pageEvaluations);
    std::printf("(d) 20-row page, gdb-remote packets sent: decoder %d (writes %d, allocations %d)  "
                "(target <= 40, no writes)\n"
                "    without decoder: with the script %d (writes %d, allocations %d), "
                "without the script %d (writes %d, allocations %d)\n",
                after.sent, after.writes, after.allocations, before.sent, before.writes, before.allocations,
                beforeBare.sent, beforeBare.writes, beforeBare.allocations);
    std::printf("[sink %zu]\n", g_sink % 10);
    return 0;
}

}  // namespace

int main() {
    // Engines, debuggees and the platform are all gone when Run returns; LLDB's
    // static teardown with two debuggers behind it is not part of the measurement
    // and is skipped.
    const int status = Run();
    std::fflush(stdout);
    std::_Exit(status);
}
