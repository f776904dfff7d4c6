// The floor of the run-control benchmark: the same three jobs as the Java side,
// done with the raw SB API over the same loopback platform and debuggee.
//   stop      continue to a breakpoint in a hot loop and wait for its stop event,
//             then read the stopped thread's reason and top 8 frames
//   threads   list all threads of a 65-thread process with 3 frames each (probe
//             one past), at a fresh stop each time
//   threadsAgain  the same list read again at the same stop
//   stack     every frame of a 200-deep thread, at a fresh stop each time
//   stackAgain  the same frames read again at the same stop
//   page      at a fresh stop in a frame of 1,100 C locals: its variable list and
//             what a row shows of the first 50 (name, type, value, summary, child count)
//   pageNew   the same at a pc of that frame not stopped at before
//   locals    what a row shows of all 1,100 locals, read again at the same stop
//   children  at a fresh stop: the same of all 10,000 children of an int[10000]
//   bulk      at a fresh stop: the 10,000 ints through one SBValue::GetData()
// Prints one line per job: "floor <job> median_ms=<x> samples=<n> p10=<x> p90=<x>".
#include <lldb/API/LLDB.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "debug_engine.h"
#include "loopback_session.h"

using namespace nativescope_testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSamples = 60;
constexpr int kWarmup = 5;
constexpr uint32_t kStopFrames = 8;
constexpr uint32_t kPreviewFrames = 3;

// p10 and p90 of each job's samples, printed beside its median.
std::map<std::string, std::pair<double, double>> g_spread;

double Median(std::vector<double> values, const char* job) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return 0.0;
    g_spread[job] = {values[values.size() / 10], values[values.size() * 9 / 10]};
    return values[values.size() / 2];
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What a frame row reads: function, module file name and line entry.
size_t TouchFrame(lldb::SBFrame frame) {
    size_t sink = frame.GetPC();
    if (const char* fn = frame.GetFunctionName()) sink += fn[0];
    lldb::SBModule module = frame.GetModule();
    if (module.IsValid() && module.GetFileSpec().GetFilename() != nullptr) sink += 1;
    lldb::SBLineEntry entry = frame.GetLineEntry();
    if (entry.IsValid()) {
        char path[4096];
        sink += entry.GetLine() + entry.GetColumn() + entry.GetFileSpec().GetPath(path, sizeof path);
    }
    return sink;
}

struct Session {
    HarnessPaths paths = DefaultHarnessPaths();
    LoopbackPlatform platform{paths};
    Debuggee debuggee;
    lldb::SBDebugger debugger;
    lldb::SBListener listener{"floor"};
    lldb::SBTarget target;
    lldb::SBProcess process;

    explicit Session(const std::vector<std::string>& args, const char* fixture = "run_control_target")
        : debuggee(paths, fixture, args) {
        debugger = lldb::SBDebugger::Create(false);
        lldb::SBPlatform remote("remote-linux");
        lldb::SBPlatformConnectOptions options(platform.connectUrl().c_str());
        if (remote.ConnectRemote(options).Fail()) return;
        debugger.SetSelectedPlatform(remote);
        debugger.SetAsync(true);
        target = debugger.CreateTarget(nullptr);
        lldb::SBError error;
        process = target.AttachToProcessWithID(listener, static_cast<lldb::pid_t>(debuggee.pid()), error);
        if (lldb::SBDebugger::StateIsRunningState(process.GetState())) process.Stop();
    }
    ~Session() {
        if (process.IsValid()) process.Detach();
        lldb::SBDebugger::Destroy(debugger);
    }
    bool ok() const { return process.IsValid(); }

    // Waits for a stop that LLDB did not resume itself.
    bool WaitForStop() {
        lldb::SBEvent ev;
        while (listener.WaitForEvent(10, ev)) {
            if (!lldb::SBProcess::EventIsProcessEvent(ev)) continue;
            const lldb::StateType state = lldb::SBProcess::GetStateFromEvent(ev);
            if (state == lldb::eStateStopped && !lldb::SBProcess::GetRestartedFromEvent(ev)) return true;
            if (state == lldb::eStateExited || state == lldb::eStateDetached) return false;
        }
        return false;
    }

    // Continue, let it run a moment, and stop again: a fresh stop with cold caches.
    bool FreshStop() {
        if (process.Continue().Fail()) return false;
        lldb::SBEvent ev;
        while (listener.WaitForEvent(10, ev)) {
            if (lldb::SBProcess::GetStateFromEvent(ev) == lldb::eStateRunning) break;
        }
        process.Stop();
        return WaitForStop();
    }
};

double StopLatency() {
    Session s({"hot"});
    if (!s.ok()) return -1;
    s.target.BreakpointCreateByLocation("run_control_target.c", 105);
    std::vector<double> samples;
    size_t sink = 0;
    for (int i = 0; i < kWarmup + kSamples; ++i) {
        const Clock::time_point start = Clock::now();
        if (s.process.Continue().Fail() || !s.WaitForStop()) return -1;
        lldb::SBThread thread = s.process.GetSelectedThread();
        sink += thread.GetStopReason() + thread.GetStopReasonDataAtIndex(0);
        for (uint32_t f = 0; f < kStopFrames; ++f) sink += TouchFrame(thread.GetFrameAtIndex(f));
        sink += thread.GetFrameAtIndex(kStopFrames).IsValid();
        if (i >= kWarmup) samples.push_back(MsSince(start));
    }
    std::fprintf(stderr, "(sink %zu)\n", sink);
    return Median(samples, "stop");
}

// The thread list at a fresh stop, then again at the same stop (*again).
double ThreadList(double* again) {
    Session s({"threads", "64"});
    if (!s.ok()) return -1;
    std::vector<double> samples, repeated;
    size_t sink = 0;
    auto list = [&] {
        const uint32_t n = s.process.GetNumThreads();
        for (uint32_t t = 0; t < n; ++t) {
            lldb::SBThread thread = s.process.GetThreadAtIndex(t);
            sink += thread.GetThreadID() + thread.GetIndexID() + thread.GetStopReason();
            if (const char* name = thread.GetName()) sink += name[0];
            if (const char* queue = thread.GetQueueName()) sink += queue[0];
            for (uint32_t f = 0; f < kPreviewFrames; ++f) sink += TouchFrame(thread.GetFrameAtIndex(f));
            sink += thread.GetFrameAtIndex(kPreviewFrames).IsValid();
        }
    };
    for (int i = 0; i < kWarmup + kSamples; ++i) {
        if (!s.FreshStop()) return -1;
        Clock::time_point start = Clock::now();
        list();
        if (i >= kWarmup) samples.push_back(MsSince(start));
        start = Clock::now();
        list();
        if (i >= kWarmup) repeated.push_back(MsSince(start));
    }
    std::fprintf(stderr, "(sink %zu)\n", sink);
    *again = Median(repeated, "threadsAgain");
    return Median(samples, "threads");
}

// What a variable row reads: name, type, value, summary and child count.
size_t TouchValue(lldb::SBValue value) {
    size_t sink = value.GetNumChildren();
    for (const char* text : {value.GetName(), value.GetTypeName(), value.GetValue(), value.GetSummary()}) {
        if (text != nullptr) sink += static_cast<unsigned char>(text[0]);
    }
    return sink;
}

lldb::SBValue FindLocal(lldb::SBValueList& list, const char* name) {
    for (uint32_t i = 0; i < list.GetSize(); ++i) {
        lldb::SBValue value = list.GetValueAtIndex(i);
        if (value.GetName() != nullptr && std::string(value.GetName()) == name) return value;
    }
    return {};
}

// Jobs at a breakpoint of the Kotlin-objects fixture, which its worker thread hits
// on every round of its loop: every sample is taken at a fresh stop.
// The locals of interest are in frame 1, the caller of the function broken on.
// `untimed` runs first at each stop, on the same frame.
template <typename Body, typename Untimed>
double AtFreshBreakpointStops(const char* job, const char* function, int samples, Body body, Untimed untimed) {
    Session s({}, "kotlin_objects");
    if (!s.ok()) return -1;
    s.target.BreakpointCreateByName(function);
    std::vector<double> times;
    size_t sink = 0;
    for (int i = 0; i < kWarmup + samples; ++i) {
        if (s.process.Continue().Fail() || !s.WaitForStop()) return -1;
        Clock::time_point start = Clock::now();
        // The thread that hit the breakpoint, as the stop event names it to an IDE.
        lldb::SBThread hit;
        for (uint32_t t = 0; t < s.process.GetNumThreads() && !hit.IsValid(); ++t) {
            lldb::SBThread thread = s.process.GetThreadAtIndex(t);
            if (thread.GetStopReason() == lldb::eStopReasonBreakpoint) hit = thread;
        }
        if (untimed(hit.GetFrameAtIndex(1)) != 0) start = Clock::now();
        const size_t read = body(hit.GetFrameAtIndex(1));
        if (i >= kWarmup) times.push_back(MsSince(start));
        if (read == 0) {
            std::fprintf(stderr, "floor: nothing read at %s\n", function);
            return -1;
        }
        sink += read;
    }
    std::fprintf(stderr, "(sink %zu)\n", sink);
    return Median(times, job);
}

template <typename Body>
double AtFreshBreakpointStops(const char* job, const char* function, int samples, Body body) {
    return AtFreshBreakpointStops(job, function, samples, body, [](lldb::SBFrame) { return size_t{0}; });
}

constexpr int kChildSamples = 9;

// The frame's list and what a row shows of its first `rows` values.
size_t ReadRows(lldb::SBFrame frame, uint32_t rows) {
    lldb::SBValueList list = frame.GetVariables(true, true, false, true);
    if (list.GetSize() < 1000) return 0;
    size_t sink = list.GetSize();
    for (uint32_t i = 0; i < rows && i < list.GetSize(); ++i) sink += TouchValue(list.GetValueAtIndex(i));
    return sink;
}

double FirstPage(const char* job, const char* function) {
    return AtFreshBreakpointStops(job, function, kSamples, [](lldb::SBFrame frame) { return ReadRows(frame, 50); });
}

double AllLocalsAgain() {
    auto all = [](lldb::SBFrame frame) { return ReadRows(frame, UINT32_MAX); };
    return AtFreshBreakpointStops("locals", "stop_many", kSamples, all, all);
}

double AllChildren() {
    return AtFreshBreakpointStops("children", "stop_here", kChildSamples, [](lldb::SBFrame frame) {
        lldb::SBValueList list = frame.GetVariables(true, true, false, true);
        lldb::SBValue big = FindLocal(list, "big");
        const uint32_t n = big.GetNumChildren();
        if (n != 10000) return size_t{0};
        size_t sink = n;
        for (uint32_t i = 0; i < n; ++i) sink += TouchValue(big.GetChildAtIndex(i));
        return sink;
    });
}

double BulkData() {
    return AtFreshBreakpointStops("bulk", "stop_here", kChildSamples, [](lldb::SBFrame frame) {
        lldb::SBValueList list = frame.GetVariables(true, true, false, true);
        lldb::SBData data = FindLocal(list, "big").GetData();
        lldb::SBError error;
        if (data.GetByteSize() != 40000) return size_t{0};
        size_t sink = 1;
        for (uint32_t i = 0; i < 10000; ++i) sink += static_cast<uint32_t>(data.GetSignedInt32(error, i * 4));
        return sink;
    });
}

double DeepStack(double* stackAgain) {
    Session s({"stacks", "200"});
    if (!s.ok()) return -1;
    lldb::tid_t deep = 0;
    for (uint32_t t = 0; t < s.process.GetNumThreads(); ++t) {
        if (s.process.GetThreadAtIndex(t).GetNumFrames() > 150) deep = s.process.GetThreadAtIndex(t).GetThreadID();
    }
    std::vector<double> samples, again;
    size_t sink = 0;
    auto readStack = [&] {
        lldb::SBThread thread = s.process.GetThreadByID(deep);
        const uint32_t n = thread.GetNumFrames();
        for (uint32_t f = 0; f < n; ++f) sink += TouchFrame(thread.GetFrameAtIndex(f));
    };
    for (int i = 0; i < kWarmup + kSamples; ++i) {
        if (!s.FreshStop()) return -1;
        Clock::time_point start = Clock::now();
        readStack();
        if (i >= kWarmup) samples.push_back(MsSince(start));
        start = Clock::now();
        readStack();
        if (i >= kWarmup) again.push_back(MsSince(start));
    }
    std::fprintf(stderr, "(sink %zu)\n", sink);
    *stackAgain = Median(again, "stackAgain");
    return Median(samples, "stack");
}

}  // namespace

int main() {
    lldb_debug::ApplyProcessEnvPairs(LldbEnvironmentPairs(DefaultHarnessPaths()));
    lldb::SBDebugger::Initialize();
    const double stop = StopLatency();
    double threadsAgain = -1;
    const double threads = ThreadList(&threadsAgain);
    double stackAgain = -1;
    const double stack = DeepStack(&stackAgain);
    const double page = FirstPage("page", "stop_many");
    const double pageNew = FirstPage("pageNew", "stop_many_moved");
    const double locals = AllLocalsAgain();
    const double children = AllChildren();
    const double bulk = BulkData();
    const std::pair<const char*, double> figures[] = {
        {"stop", stop},   {"threads", threads}, {"threadsAgain", threadsAgain}, {"stack", stack},
        {"stackAgain", stackAgain}, {"page", page}, {"pageNew", pageNew}, {"locals", locals},
        {"children", children}, {"bulk", bulk}};
    for (const auto& figure : figures) {
        const bool few = std::string(figure.first) == "children" || std::string(figure.first) == "bulk";
        const std::pair<double, double> spread = g_spread[figure.first];
        std::printf("floor %s median_ms=%.4f samples=%d p10=%.4f p90=%.4f\n", figure.first, figure.second,
                    few ? kChildSamples : kSamples, spread.first, spread.second);
    }
    std::fflush(stdout);
    lldb::SBDebugger::Terminate();
    for (const auto& figure : figures) {
        if (figure.second < 0) return 1;
    }
    return 0;
}
