// Kotlin objects decoded from debuggee memory, measured in one run: kotlin_objects
// stopped in its frame of 200 Kotlin object references, with the simple stand-in
// formatter switched on and off by its category, and kotlin_native with the
// formatter in the real shapes:
//   (a) a page of 50 of the 200 locals (page cache emptied), script / no script
//   (b) the first page after arriving at a new stop, script / no script
//   (c) all 10,000 elements of an IntArray, engine / value by value through the SB API
//   (d) gdb-remote packets of a 20-row page on a fresh stop, decoder on and off
//       (20 object references), counted in LLDB's gdb-remote packet log
//   (e) the objects page of the Kotlin/Native-shaped binary with its real-shape
//       formatter (which asks the runtime by expression), decoder on and off
//   (f) (g) (h) as (a) (b) (d) on the Kotlin/Native-shaped binary's frame of 200
//       object locals of every kind (16 references in its first 20 rows), with the
//       real-shape formatter
//   (i) the same 20-row page of the same app built as a release build (no
//       extended type info, no Konan_Debug* functions)
//   (j) the frame of references that cannot be trusted against a frame of live
//       references of the same kinds in the same program, and the frame of strings (one of 1,000,000 characters):
//       round trips and the bytes the page reads from the debuggee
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
#include "debug_engine.h"
#include "loopback_session.h"

using namespace nativescope_testing;
using nativescope_bench::Median;
using nativescope_bench::MicrosPerCall;

namespace {

constexpr int kRounds = 11;

size_t g_sink = 0;

// Where a session stops: the fixture, its formatter script and the frame of interest.
struct Stop {
    const char* fixture;
    const char* script;
    const char* breakpoint;
    int32_t frame;
};
// 200 Kotlin object references (kotlin_objects stops one call below the frame).
const Stop kObjectsFrame{"kotlin_objects", "kotlin_formatter.py", "breakpoint set -n stop_kotlin", 1};
// The Kotlin/Native-shaped binary, whose formatter asks the runtime by expression.
const Stop kNativeFrame{"kotlin_native", "kotlin_native_formatter.py",
                        "breakpoint set -f kn_app.c -p \"kn-stop: objects\"", 0};
// Its frame of 200 object locals of every kind, some null.
const Stop kNativeManyFrame{"kotlin_native", "kotlin_native_formatter.py",
                            "breakpoint set -f kn_app.c -p \"kn-stop: many-objects\"", 0};
// The same frame of the app built as a release build.
const Stop kReleaseManyFrame{"kotlin_native_release", "kotlin_native_formatter.py",
                             "breakpoint set -f kn_app.c -p \"kn-stop: many-objects\"", 0};
// Seven references that cannot be trusted, seven live ones of the same kinds, and
// five strings of every form.
const Stop kUntrustedFrame{"kotlin_native", "kotlin_native_formatter.py",
                           "breakpoint set -f kn_values_app.c -p \"kn-stop: untrusted\"", 0};
const Stop kHealthyFrame{"kotlin_native", "kotlin_native_formatter.py",
                         "breakpoint set -f kn_values_app.c -p \"kn-stop: healthy\"", 0};
const Stop kStringsFrame{"kotlin_native", "kotlin_native_formatter.py",
                         "breakpoint set -f kn_values_app.c -p \"kn-stop: strings\"", 0};

struct Session {
    Stop where{};
    std::unique_ptr<Debuggee> debuggee;
    lldb_debug::DebugEngine engine;
    lldb::SBProcess process;

    bool Start(const HarnessPaths& paths, LoopbackPlatform& platform, const Stop& stop, bool withScript) {
        where = stop;
        debuggee = std::make_unique<Debuggee>(paths, stop.fixture);
        std::string out;
        if (debuggee->pid() <= 0 || !engine.ConnectPlatform("remote-linux", platform.connectUrl()) ||
            !engine.CreateTarget() || !engine.Attach(debuggee->pid())) {
            return false;
        }
        if (withScript && !engine.ImportKotlinScript(paths.fixtureDir + "/" + stop.script, &out)) return false;
        process = ProcessWithPid(debuggee->pid());
        return process.IsValid() && Arrive();
    }
    // Runs to the next arrival at the stop.
    bool Arrive() {
        std::string out;
        return engine.HandleInterpreterCommand(where.breakpoint, &out) &&
               engine.HandleInterpreterCommand("script lldb.debugger.SetAsync(False)", &out) &&
               engine.HandleInterpreterCommand("process continue", &out) &&
               engine.HandleInterpreterCommand("script lldb.debugger.SetAsync(True)", &out) &&
               engine.HandleInterpreterCommand("breakpoint delete -f", &out);
    }
    size_t Page(int32_t offset, int32_t count) {
        engine.ClearFrameVariablesPageCache();
        return engine.GetVariablesPage(lldb_debug::kSelectedThread, where.frame, offset, count).ValueOr({}).variables.size();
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
    unsigned long long bytesRead = 0;  // asked for by memory reads ('m' and 'x')
    long evaluations = 0;              // expressions evaluated for the page
};

// The length of a memory read packet ("m<addr>,<len>" or "x<addr>,<len>"), else 0.
unsigned long long ReadLength(const std::string& line, size_t kindAt) {
    const char kind = line[kindAt];
    if (kind != 'm' && kind != 'x') return 0;
    const size_t comma = line.find(',', kindAt);
    if (comma == std::string::npos) return 0;
    return std::strtoull(line.c_str() + comma + 1, nullptr, 16);
}

// gdb-remote packets the engine sends for one page of `count` rows, on a fresh stop.
Packets CountPagePackets(Session& s, const std::string& logPath, int32_t count) {
    Packets packets;
    std::string out;
    if (!s.Arrive()) return packets;
    std::remove(logPath.c_str());
    const long evaluationsBefore = s.Evaluations();
    s.engine.HandleInterpreterCommand("log enable -f " + logPath + " gdb-remote packets", &out);
    g_sink += s.Page(0, count);
    s.engine.HandleInterpreterCommand("log disable gdb-remote packets", &out);
    packets.evaluations = s.Evaluations() - evaluationsBefore;
    std::ifstream log(logPath);
    std::string line;
    while (std::getline(log, line)) {
        // The first log enabled on a connection also replays its packet history
        // ("history[n]" lines): those were sent before the page and are not its cost.
        const size_t at = line.find("send packet: $");
        if (at == std::string::npos || line.find("history[") != std::string::npos) continue;
        ++packets.sent;
        const char kind = line[at + 14];
        if (kind == 'M' || kind == 'X') ++packets.writes;
        if (line.compare(at + 14, 2, "_M") == 0) ++packets.allocations;
        packets.bytesRead += ReadLength(line, at + 14);
    }
    return packets;
}

// LLDB's formatters are process-wide: which stand-in script is active is chosen by
// enabling its category ("default" for the simple one, "Kotlin" for the real shapes).
enum class Formatters { None, SimpleScript, RealShapes };
void Use(lldb_debug::DebugEngine& engine, Formatters which) {
    std::string out;
    engine.HandleInterpreterCommand(std::string("type category ") +
                                        (which == Formatters::SimpleScript ? "enable" : "disable") + " default",
                                    &out);
    engine.HandleInterpreterCommand(std::string("type category ") +
                                        (which == Formatters::RealShapes ? "enable" : "disable") + " Kotlin",
                                    &out);
}

void SetDecoder(bool on) {
    if (on) {
        unsetenv("LLDB_KOTLIN_MEMORY_FIELDS");
    } else {
        setenv("LLDB_KOTLIN_MEMORY_FIELDS", "0", 1);
    }
}

// Rounds that alternate two set-ups (applied outside the timing); medians per call.
template <typename SetA, typename SetB, typename Body>
Pair AlternateSetups(int calls, SetA&& setA, SetB&& setB, Body&& body) {
    std::vector<double> as, bs;
    for (int round = 0; round < kRounds; ++round) {
        setA();
        body();
        as.push_back(MicrosPerCall(calls, body));
        setB();
        body();
        bs.push_back(MicrosPerCall(calls, body));
    }
    return {Median(as), Median(bs)};
}

// A page of 50 of the frame's locals with the script's formatters on and off, the
// evaluations that page costs with the script, and the first page after a new stop.
struct FrameFigures {
    Pair page{};
    long evaluations = 0;
    Pair first{};
    bool arrived = true;
};
FrameFigures MeasureFrame(Session& s, Formatters script) {
    FrameFigures figures;
    Use(s.engine, script);
    const long evaluationsBefore = s.Evaluations();
    figures.page = AlternateSetups(10, [&] { Use(s.engine, script); }, [&] { Use(s.engine, Formatters::None); },
                                   [&] { g_sink += s.Page(50, 50); });
    Use(s.engine, script);
    g_sink += s.Page(50, 50);
    figures.evaluations = s.Evaluations() - evaluationsBefore;

    // First arrival: a new stop, then the first page; only the page is timed.
    std::vector<double> withScript, plain;
    for (int round = 0; round < kRounds && figures.arrived; ++round) {
        Use(s.engine, script);
        figures.arrived = s.Arrive();
        withScript.push_back(MicrosPerCall(1, [&] { g_sink += s.Page(0, 50); }));
        Use(s.engine, Formatters::None);
        figures.arrived = figures.arrived && s.Arrive();
        plain.push_back(MicrosPerCall(1, [&] { g_sink += s.Page(0, 50); }));
    }
    figures.first = {Median(withScript), Median(plain)};
    return figures;
}

void PrintFrame(const char* pageCase, const char* firstCase, const FrameFigures& f) {
    std::printf("%s %-48s %12.1f %12.1f %8.2f  (target <= 3)\n", pageCase, "page 50 of 200: script / no script",
                f.page.first, f.page.second, f.page.first / f.page.second);
    std::printf("%s %-48s %12.1f %12.1f %8.2f  (target <= 5)\n", firstCase, "first page at a new stop: script / no script",
                f.first.first, f.first.second, f.first.first / f.first.second);
}

int Run() {
    const HarnessPaths paths = DefaultHarnessPaths();
    lldb_debug::ApplyProcessEnvPairs(LldbEnvironmentPairs(paths));
    LoopbackPlatform platform(paths);
    Session objects, native, many, release, untrusted, healthy, strings;
    if (!platform.ok() || !objects.Start(paths, platform, kObjectsFrame, true) ||
        !native.Start(paths, platform, kNativeFrame, true) || !many.Start(paths, platform, kNativeManyFrame, true) ||
        !release.Start(paths, platform, kReleaseManyFrame, true) ||
        !untrusted.Start(paths, platform, kUntrustedFrame, true) ||
        !healthy.Start(paths, platform, kHealthyFrame, true) ||
        !strings.Start(paths, platform, kStringsFrame, true)) {
        std::fprintf(stderr, "kotlin memory bench: could not attach to and stop the fixtures\n");
        return 1;
    }
    // The engine writes its always-on flow lines for every page; where they go is not its cost.
    std::fflush(stderr);
    if (std::freopen("/dev/null", "w", stderr) == nullptr) return 1;
    lldb_debug::DebugEngine& engine = objects.engine;
    if (objects.Page(50, 50) != 50) {
        std::printf("kotlin memory bench: the frame has no 100 Kotlin locals\n");
        return 1;
    }
    if (many.Page(150, 50) != 50) {
        std::printf("kotlin memory bench: the Kotlin/Native-shaped frame has no 200 locals\n");
        return 1;
    }

    const FrameFigures simple = MeasureFrame(objects, Formatters::SimpleScript);
    if (!simple.arrived) return 1;

    // The IntArray: the engine's child range against one SB value per element.
    std::string numbersId;
    uint64_t numbersAddress = 0;
    for (const auto& v : engine.GetVariables(lldb_debug::kSelectedThread, kObjectsFrame.frame).ValueOr({})) {
        if (v.name == "numbers") numbersId = v.variableId;
    }
    {
        lldb::SBFrame frame = objects.process.GetSelectedThread().GetFrameAtIndex(kObjectsFrame.frame);
        numbersAddress = frame.FindVariable("numbers").GetNonSyntheticValue().GetValueAsUnsigned(0);
    }
    if (numbersId.empty() || numbersAddress == 0 || engine.GetVariableChildrenRange(numbersId, 0, 10000).ValueOr({}).size() != 10000) {
        std::printf("kotlin memory bench: no IntArray of 10,000\n");
        return 1;
    }
    lldb::SBTarget target = objects.process.GetTarget();
    lldb::SBType intType = target.GetBasicType(lldb::eBasicTypeInt);
    const Pair ints = Alternate(1, [&] { g_sink += engine.GetVariableChildrenRange(numbersId, 0, 10000).ValueOr({}).size(); },
                                [&] {
                                    for (uint32_t i = 0; i < 10000; ++i) {
                                        lldb::SBAddress at(numbersAddress + 16 + 4 * i, target);
                                        lldb::SBValue value = target.CreateValueFromAddress("e", at, intType);
                                        const char* text = value.GetValue();
                                        g_sink += text != nullptr ? static_cast<unsigned char>(text[0]) : 0;
                                    }
                                });

    const std::string logPath = "/tmp/nativescope-kotlin-memory-bench-" + std::to_string(objects.debuggee->pid()) + ".log";
    SetDecoder(false);
    const Packets before = CountPagePackets(objects, logPath, 20);
    Use(engine, Formatters::None);
    const Packets beforeBare = CountPagePackets(objects, logPath, 20);
    SetDecoder(true);
    Use(engine, Formatters::SimpleScript);
    const Packets after = CountPagePackets(objects, logPath, 20);

    // The Kotlin/Native-shaped binary with its real-shape formatter: the objects page.
    Use(engine, Formatters::RealShapes);
    SetDecoder(false);
    const Packets nativeOff = CountPagePackets(native, logPath, 20);
    SetDecoder(true);
    const Packets nativeOn = CountPagePackets(native, logPath, 20);
    // The Kotlin/Native-shaped frame of 200 object locals, real-shape formatter.
    const Packets manyOn = CountPagePackets(many, logPath, 20);
    SetDecoder(false);
    const Packets manyOff = CountPagePackets(many, logPath, 20);
    SetDecoder(true);
    // The release build's page, and pages of untrusted references and of strings.
    const Packets releasePage = CountPagePackets(release, logPath, 20);
    SetDecoder(false);
    const Packets releaseOff = CountPagePackets(release, logPath, 20);
    SetDecoder(true);
    const Packets untrustedPage = CountPagePackets(untrusted, logPath, 7);
    const Packets healthyPage = CountPagePackets(healthy, logPath, 7);
    const Packets stringsPage = CountPagePackets(strings, logPath, 5);
    std::remove(logPath.c_str());
    const FrameFigures real = MeasureFrame(many, Formatters::RealShapes);
    if (!real.arrived) return 1;
    const Pair nativePage = AlternateSetups(3, [] { SetDecoder(true); }, [] { SetDecoder(false); },
                                            [&] { g_sink += native.Page(0, 20); });
    SetDecoder(true);

    std::printf("%-52s %12s %12s %8s\n", "case", "a_us", "b_us", "ratio");
    PrintFrame("(a)", "(b)", simple);
    std::printf("%-52s %12.1f %12.1f %8.2f  (target <= 0.25)\n", "(c) IntArray 10,000: engine / SB value by value",
                ints.first, ints.second, ints.first / ints.second);
    std::printf("(a) expressions evaluated with the script loaded: %ld (target 0)\n", simple.evaluations);
    std::printf("(d) 20-row page, gdb-remote packets sent: decoder %d (writes %d, allocations %d)  "
                "(target <= 40, no writes)\n"
                "    without decoder: with the script %d (writes %d, allocations %d), "
                "without the script %d (writes %d, allocations %d)\n",
                after.sent, after.writes, after.allocations, before.sent, before.writes, before.allocations,
                beforeBare.sent, beforeBare.writes, beforeBare.allocations);
    std::printf("(e) Kotlin/Native-shaped binary, objects page, real-shape script: decoder / without decoder "
                "%.1f / %.1f us = %.3f\n"
                "    packets %d (writes %d, allocations %d, evaluations %ld) against %d (writes %d, allocations %d, "
                "evaluations %ld)\n",
                nativePage.first, nativePage.second, nativePage.first / nativePage.second, nativeOn.sent,
                nativeOn.writes, nativeOn.allocations, nativeOn.evaluations, nativeOff.sent, nativeOff.writes,
                nativeOff.allocations, nativeOff.evaluations);
    std::printf("Kotlin/Native-shaped frame of 200 object locals, real-shape script:\n");
    PrintFrame("(f)", "(g)", real);
    std::printf("(f) expressions evaluated with the script loaded: %ld (target 0)\n", real.evaluations);
    std::printf("(h) 20-row page (16 object references), gdb-remote packets sent: decoder %d (writes %d, "
                "allocations %d)  (target <= 40, no writes)\n"
                "    without decoder: %d (writes %d, allocations %d)\n",
                manyOn.sent, manyOn.writes, manyOn.allocations, manyOff.sent, manyOff.writes, manyOff.allocations);
    std::printf("(h) bytes read by the decoder's page: %llu\n", manyOn.bytesRead);
    std::printf("(i) release build, the same 20-row page, real-shape script: packets %d (writes %d, allocations %d, "
                "evaluations %ld), bytes read %llu  (target <= 40, no writes)\n"
                "    without decoder: %d (writes %d, allocations %d, evaluations %ld)\n",
                releasePage.sent, releasePage.writes, releasePage.allocations, releasePage.evaluations,
                releasePage.bytesRead, releaseOff.sent, releaseOff.writes, releaseOff.allocations,
                releaseOff.evaluations);
    std::printf("(j) 7 untrusted references: packets %d (writes %d, evaluations %ld), bytes read %llu; "
                "7 live ones of the same kinds: packets %d, bytes read %llu  (target: no more than live, no evaluation)\n"
                "    5 strings (one of 1,000,000 characters): packets %d (writes %d, evaluations %ld), bytes read "
                "%llu = %.0f per string row  (target <= 65536 per row)\n",
                untrustedPage.sent, untrustedPage.writes, untrustedPage.evaluations, untrustedPage.bytesRead,
                healthyPage.sent, healthyPage.bytesRead, stringsPage.sent, stringsPage.writes,
                stringsPage.evaluations, stringsPage.bytesRead, stringsPage.bytesRead / 5.0);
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
