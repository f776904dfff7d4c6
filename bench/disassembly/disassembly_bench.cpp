// A disassembly window of 50 instructions before and 50 after a parked pc, read
// through DebugEngine::DisassembleAroundFrame and through the raw SB API decoding
// the same range (address, mnemonic, operands and comment of each instruction).
// Both run alternately in one process against one stopped debuggee; the figure
// is the ratio of their median times per call.
#include <lldb/API/LLDB.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/bench_timing.h"
#include "engine_process.h"
#include "debug_engine.h"
#include "loopback_session.h"

using namespace nativescope_testing;
using nativescope_bench::Median;
using nativescope_bench::MicrosPerCall;

namespace {

// The window spans kBefore + 1 + kAfter = 101 rows, and the row at index kBefore is the parked pc,
// which the check below relies on.
constexpr int kBefore = 50;
constexpr int kAfter = 50;
// Each side gets 15 timed rounds of 40 calls each, and the figure is the median of those 15
// per-call times.
constexpr int kRounds = 15;
constexpr int kCallsPerRound = 40;

}  // namespace

int main() {
    const HarnessPaths paths = DefaultHarnessPaths();
    lldb_debug::ApplyProcessEnvPairs(LldbEnvironmentPairs(paths));
    LoopbackPlatform platform(paths);
    Debuggee debuggee(paths, "disasm_target");
    lldb_debug::DebugEngine engine;
    if (!platform.ok() || debuggee.pid() <= 0 || !engine.ConnectPlatform("remote-linux", platform.connectUrl()) ||
        !engine.CreateTarget() || !engine.Attach(debuggee.pid())) {
        fprintf(stderr, "disassembly bench: could not attach to the fixture\n");
        return 1;
    }
    lldb::SBProcess process = ProcessWithPid(debuggee.pid());
    lldb::SBTarget target = process.GetTarget();
    // tid starts as none, and the loop keeps the last thread named "bench". If no thread has that
    // name, tid.IsNone() makes the run exit below.
    lldb_debug::ThreadId tid;
    for (uint32_t i = 0; i < process.GetNumThreads(); ++i) {
        const char* name = process.GetThreadAtIndex(i).GetName();
        if (name == nullptr || std::string(name) != "bench") continue;
        tid = lldb_debug::ThreadId(static_cast<int64_t>(process.GetThreadAtIndex(i).GetThreadID()));
    }
    const auto window = engine.DisassembleAroundFrame(tid, 0, kBefore, kAfter);
    if (tid.IsNone() || window.size() != kBefore + 1 + kAfter || !window[kBefore].currentInstruction) {
        fprintf(stderr, "disassembly bench: unexpected window of %zu rows\n", window.size());
        return 1;
    }
    // The raw path decodes the same 101 instructions, starting at the window's first address, so
    // both paths cover the same range.
    lldb::SBAddress rangeStart;
    rangeStart.SetLoadAddress(window.front().address, target);
    const uint32_t rangeCount = static_cast<uint32_t>(window.size());

    // Both lambdas add their results into sink, which is printed modulo 10 at the end, so every
    // call's output is used.
    size_t sink = 0;
    auto viaEngine = [&] { sink += engine.DisassembleAroundFrame(tid, 0, kBefore, kAfter).size(); };
    auto viaSbApi = [&] {
        lldb::SBInstructionList list = target.ReadInstructions(rangeStart, rangeCount);
        for (uint32_t i = 0; i < list.GetSize(); ++i) {
            lldb::SBInstruction instruction = list.GetInstructionAtIndex(i);
            sink += instruction.GetAddress().GetLoadAddress(target);
            const char* texts[] = {instruction.GetMnemonic(target), instruction.GetOperands(target),
                                   instruction.GetComment(target)};
            // Only the first character of each text is read, and a null text adds 0.
            for (const char* text : texts) sink += text != nullptr ? text[0] : 0;
        }
    };
    // Each path runs once untimed before any round is measured.
    viaEngine();
    viaSbApi();
    std::vector<double> engineTimes, sbTimes;
    // Engine and raw rounds alternate, so drift over the run affects both sides alike.
    for (int round = 0; round < kRounds; ++round) {
        engineTimes.push_back(MicrosPerCall(kCallsPerRound, viaEngine));
        sbTimes.push_back(MicrosPerCall(kCallsPerRound, viaSbApi));
    }
    const double engineUs = Median(engineTimes);
    const double sbUs = Median(sbTimes);
    // A ratio above 1 means the engine is slower: for example, 300 us against 150 us prints 2.00x.
    printf("disassembly window %d+1+%d rows: engine %.1f us/call, raw SB API %.1f us/call, ratio %.2fx (checksum %zu)\n",
           kBefore, kAfter, engineUs, sbUs, engineUs / sbUs, sink % 10);
    return 0;
}
