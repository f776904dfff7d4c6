// Test addon playing the Kotlin/Native rendering layer: it calls the
// exports of the loaded canvasport module (resolved from the module itself)
// from JS, on the JS thread or from native threads of its own.
//
// Written with node-addon-api, C++ exceptions off: a JS exception stays
// pending as in plain Node-API and is checked where it matters (see
// FireProbe), so no C++ exception unwinds through the module's callbacks.
// The module's own interface is plain Node-API (napi_env, napi_value),
// which the wrappers hand over as they are.
#include <dlfcn.h>
#include <fcntl.h>
#include <napi.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "canvasport/touch_event.h"

namespace {

// The module's exports, resolved by attach().
struct Exports {
    void (*bindJsEnv)(napi_env);
    void (*asyncTask)(float, void*, void (*)(void*));
    void (*asyncWork)(void*, void (*)(void*));
    napi_env (*currentEnv)();
    void (*logD)(const char*);
    void (*logI)(const char*);
    void (*logW)(const char*);
    void (*logE)(const char*);
    void (*setProvider)(napi_env, napi_value);
    void (*openUri)(const char*);
    int32_t (*getSystemTheme)();
    void (*clipboardSetText)(const char*);
    const char* (*clipboardGetText)();
    bool (*clipboardHasText)();
    CanvasportNativeTouchEvent* (*createTouchEvent)(napi_value);
    CanvasportNativeTouchObject* (*touchAt)(CanvasportNativeTouchEvent*, int32_t);
    CanvasportNativeTouchHistoricalPoint* (*historicalAt)(CanvasportNativeTouchEvent*, int32_t);
    void (*deleteTouchEvent)(CanvasportNativeTouchEvent*);
    void (*requestVsyncFrame)(void*, void (*)(int64_t, void*));
    void (*traceStart)(int64_t, int64_t);
    void (*traceEnd)(int64_t, int64_t);
    void (*syncTraceStart)(const char*);
    void (*syncTraceEnd)();
    void (*gcdAsync)(std::function<void()>);
    void (*gcdAsyncF)(void*, void (*)(void*));
    float (*screenDensity)();
    bool (*enableRuntimeLogs)();
    void (*plumeHook)();
    void (*plumeThrow)();
} g_cp;

napi_env g_addonEnv = nullptr;
napi_env g_moduleEnv = nullptr;  // the module's environment when attached
std::thread::id g_jsThread;

// Every thread that initialised this addon runs JS: the main thread and
// worker threads that load it.
std::mutex g_jsThreadsMutex;
std::set<std::thread::id> g_jsThreads;

bool OnSomeJsThread()
{
    std::lock_guard<std::mutex> lock(g_jsThreadsMutex);
    return g_jsThreads.count(std::this_thread::get_id()) != 0;
}

// Argument readers: a value of another type reads as the neutral value
// (empty text, false, 0) instead of being coerced.
std::string StringArg(const Napi::Value& value)
{
    return value.IsString() ? value.As<Napi::String>().Utf8Value() : std::string();
}

// Null for JS null/undefined, else the text (empty for a non-string).
std::optional<std::string> OptionalStringArg(const Napi::Value& value)
{
    if (value.IsNull() || value.IsUndefined()) {
        return std::nullopt;
    }
    return StringArg(value);
}

const char* CStringOrNull(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

bool BoolArg(const Napi::Value& value)
{
    return value.IsBoolean() && value.As<Napi::Boolean>().Value();
}

double DoubleArg(const Napi::Value& value)
{
    return value.IsNumber() ? value.As<Napi::Number>().DoubleValue() : 0;
}

// A number or a BigInt.
int64_t Int64Arg(const Napi::Value& value)
{
    if (value.IsBigInt()) {
        bool lossless = false;
        return value.As<Napi::BigInt>().Int64Value(&lossless);
    }
    return value.IsNumber() ? value.As<Napi::Number>().Int64Value() : 0;
}

void Throw(Napi::Env env, const std::string& message)
{
    Napi::Error::New(env, message).ThrowAsJavaScriptException();
}

template <typename T>
bool Resolve(void* handle, const char* name, T& slot)
{
    slot = reinterpret_cast<T>(dlsym(handle, name));
    return slot != nullptr;
}

// attach(path, load): resolves the exports from the module at path; with
// load set the library is loaded here (before the runtime initialises it).
Napi::Value Attach(const Napi::CallbackInfo& info)
{
    Napi::Env env = info.Env();
    std::string path = StringArg(info[0]);
    bool load = BoolArg(info[1]);
    void* handle = dlopen(path.c_str(), RTLD_LAZY | (load ? 0 : RTLD_NOLOAD));
    if (handle == nullptr) {
        Throw(env, "module not loaded: " + path);
        return env.Undefined();
    }
    bool ok = Resolve(handle, "canvasport_compose_coroutines_dispatcher_bind_jsenv", g_cp.bindJsEnv) &&
              Resolve(handle, "canvasport_compose_coroutines_dispatcher_async_task", g_cp.asyncTask) &&
              Resolve(handle, "canvasport_compose_coroutines_dispatcher_async_work", g_cp.asyncWork) &&
              Resolve(handle, "canvasport_get_current_napi_env", g_cp.currentEnv) &&
              Resolve(handle, "canvasport_compose_logD", g_cp.logD) &&
              Resolve(handle, "canvasport_compose_logI", g_cp.logI) &&
              Resolve(handle, "canvasport_compose_logW", g_cp.logW) &&
              Resolve(handle, "canvasport_compose_logE", g_cp.logE) &&
              Resolve(handle, "canvasport_set_platform_provider", g_cp.setProvider) &&
              Resolve(handle, "canvasport_napi_open_uri", g_cp.openUri) &&
              Resolve(handle, "canvasport_napi_get_system_theme", g_cp.getSystemTheme) &&
              Resolve(handle, "canvasport_napi_clipboard_set_text", g_cp.clipboardSetText) &&
              Resolve(handle, "canvasport_napi_clipboard_get_text", g_cp.clipboardGetText) &&
              Resolve(handle, "canvasport_napi_clipboard_has_text", g_cp.clipboardHasText) &&
              Resolve(handle, "canvasport_create_native_touch_event_from_jsevent", g_cp.createTouchEvent) &&
              Resolve(handle, "canvasport_native_touch_get_touch_object_at_index", g_cp.touchAt) &&
              Resolve(handle, "canvasport_native_touch_get_historycal_point_at_index", g_cp.historicalAt) &&
              Resolve(handle, "canvasport_delete_native_touch_event", g_cp.deleteTouchEvent) &&
              Resolve(handle, "canvasport_compose_request_vsync_frame", g_cp.requestVsyncFrame) &&
              Resolve(handle, "canvasport_performance_trace_start", g_cp.traceStart) &&
              Resolve(handle, "canvasport_performance_trace_end", g_cp.traceEnd) &&
              Resolve(handle, "canvasport_performance_sync_trace_start", g_cp.syncTraceStart) &&
              Resolve(handle, "canvasport_performance_sync_trace_end", g_cp.syncTraceEnd) &&
              Resolve(handle, "canvasport_gcd_async", g_cp.gcdAsync) &&
              Resolve(handle, "canvasport_gcd_async_f", g_cp.gcdAsyncF) &&
              Resolve(handle, "canvasport_compose_get_screen_density", g_cp.screenDensity) &&
              Resolve(handle, "enableRuntimeLogs", g_cp.enableRuntimeLogs) &&
              Resolve(handle, "kotlin_native_plume_hook", g_cp.plumeHook) &&
              Resolve(handle, "kotlin_native_plume_Throw", g_cp.plumeThrow);
    if (!ok) {
        Throw(env, dlerror());
        return env.Undefined();
    }
    g_moduleEnv = g_cp.currentEnv();
    return Napi::Boolean::New(env, true);
}

// startCapture() / stopCapture(): between the two, file descriptor 2 goes
// to a temporary file; stopCapture returns what was written there.
int g_captureFile = -1;
int g_savedStderr = -1;

void StartCapture(const Napi::CallbackInfo& info)
{
    if (g_captureFile >= 0) {
        return Throw(info.Env(), "capture already running");
    }
    char path[] = "/tmp/canvasport-stderr-XXXXXX";
    g_captureFile = mkstemp(path);
    if (g_captureFile < 0) {
        return Throw(info.Env(), "mkstemp failed");
    }
    unlink(path);
    std::fflush(stderr);
    g_savedStderr = dup(STDERR_FILENO);
    dup2(g_captureFile, STDERR_FILENO);
}

Napi::Value StopCapture(const Napi::CallbackInfo& info)
{
    Napi::Env env = info.Env();
    if (g_captureFile < 0) {
        Throw(env, "no capture running");
        return env.Undefined();
    }
    std::fflush(stderr);
    dup2(g_savedStderr, STDERR_FILENO);
    close(g_savedStderr);
    std::string text;
    char chunk[4096];
    ssize_t n = 0;
    lseek(g_captureFile, 0, SEEK_SET);
    while ((n = read(g_captureFile, chunk, sizeof(chunk))) > 0) {
        text.append(chunk, static_cast<size_t>(n));
    }
    close(g_captureFile);
    g_captureFile = -1;
    return Napi::String::New(env, text);
}

// A JS function waiting for a callback of the module.
struct Probe {
    Napi::FunctionReference function;
    std::atomic<bool> posted{false};
    int64_t timestamp = 0;
};

Probe* NewProbe(const Napi::Value& function)
{
    auto* probe = new Probe();
    probe->function = Napi::Persistent(function.As<Napi::Function>());
    return probe;
}

// Reports to the probe's JS function where and when it ran; an exception of
// that function is raised as an uncaught exception so that a test fails.
// Runs inside the module's dispatch, outside any JS call, so no scope is open.
void FireProbe(Probe* probe, bool withTimestamp)
{
    std::unique_ptr<Probe> owned(probe);
    Napi::Env env(g_addonEnv);
    Napi::HandleScope scope(env);
    Napi::Object report = Napi::Object::New(env);
    report.Set("onJsThread", Napi::Boolean::New(env, std::this_thread::get_id() == g_jsThread));
    report.Set("afterPost", Napi::Boolean::New(env, probe->posted.load()));
    if (withTimestamp) {
        report.Set("timestamp", Napi::BigInt::New(env, probe->timestamp));
    }
    probe->function.Call(env.Global(), {report});
    if (env.IsExceptionPending()) {
        Napi::Error error = env.GetAndClearPendingException();
        // node-addon-api has no wrapper for this one.
        napi_fatal_exception(env, error.Value());
    }
}

void ProbeTask(void* data)
{
    FireProbe(static_cast<Probe*>(data), false);
}

void ProbeFrame(int64_t timestamp, void* data)
{
    auto* probe = static_cast<Probe*>(data);
    probe->timestamp = timestamp;
    FireProbe(probe, true);
}

// Runs post on a native thread of its own (joined) or right here.
void PostFrom(bool fromThread, const std::function<void()>& post)
{
    if (fromThread) {
        std::thread(post).join();
    } else {
        post();
    }
}

// postTask(delay, fn, fromThread): posts through the dispatcher; fn gets
// {onJsThread, afterPost}.
void PostTask(const Napi::CallbackInfo& info)
{
    double delay = DoubleArg(info[0]);
    Probe* probe = NewProbe(info[1]);
    PostFrom(BoolArg(info[2]), [probe, delay] {
        g_cp.asyncTask(static_cast<float>(delay), probe, ProbeTask);
        probe->posted = true;
    });
}

// postWork(fn, fromThread): posts through an async work.
void PostWork(const Napi::CallbackInfo& info)
{
    Probe* probe = NewProbe(info[0]);
    PostFrom(BoolArg(info[1]), [probe] {
        g_cp.asyncWork(probe, ProbeTask);
        probe->posted = true;
    });
}

// Posts with null callbacks and, before binding, with a real one: none may
// run or crash.
std::atomic<int> g_strayRuns{0};
void StrayTask(void*)
{
    ++g_strayRuns;
}

void PostNullCallbacks(const Napi::CallbackInfo& /*info*/)
{
    g_cp.asyncTask(0, &g_strayRuns, nullptr);
    g_cp.asyncTask(16.5f, &g_strayRuns, nullptr);
    g_cp.asyncWork(&g_strayRuns, nullptr);
}

void PostStrayTasks(const Napi::CallbackInfo& /*info*/)
{
    g_cp.asyncTask(0, nullptr, StrayTask);
    g_cp.asyncTask(5, nullptr, StrayTask);
    g_cp.asyncWork(nullptr, StrayTask);
    std::thread([] { g_cp.asyncTask(0, nullptr, StrayTask); }).join();
}

Napi::Value StrayRuns(const Napi::CallbackInfo& info)
{
    return Napi::Number::New(info.Env(), g_strayRuns.load());
}

// envState(): whether the module has an environment and whether it is
// this addon's own (after bindAddonEnv).
Napi::Value EnvState(const Napi::CallbackInfo& info)
{
    Napi::Env env = info.Env();
    napi_env current = g_cp.currentEnv();
    Napi::Object state = Napi::Object::New(env);
    state.Set("bound", Napi::Boolean::New(env, current != nullptr));
    state.Set("addonEnv", Napi::Boolean::New(env, current == g_addonEnv));
    return state;
}

// servingEnv(): which environment the module serves: "module" (the one it
// had at attach), "addon", "other" (e.g. a worker's) or "none".
Napi::Value ServingEnv(const Napi::CallbackInfo& info)
{
    napi_env current = g_cp.currentEnv();
    const char* name = current == nullptr        ? "none"
                       : current == g_moduleEnv ? "module"
                       : current == g_addonEnv  ? "addon"
                                                : "other";
    return Napi::String::New(info.Env(), name);
}

// currentEnvId(): the module's current environment as a BigInt (0 for
// none, null before attach), to tell the environments of workers apart.
Napi::Value CurrentEnvId(const Napi::CallbackInfo& info)
{
    if (g_cp.currentEnv == nullptr) {
        return info.Env().Null();
    }
    return Napi::BigInt::New(info.Env(), static_cast<uint64_t>(reinterpret_cast<uintptr_t>(g_cp.currentEnv())));
}

void BindAddonEnv(const Napi::CallbackInfo& /*info*/)
{
    g_cp.bindJsEnv(g_addonEnv);
}

void BindNullEnv(const Napi::CallbackInfo& /*info*/)
{
    g_cp.bindJsEnv(nullptr);
}

// setProvider(value, which): null/undefined passes a null provider; which
// names the environment passed along: "current" (default), "addon" or
// "module" (the module's own, as seen at attach).
void SetProvider(const Napi::CallbackInfo& info)
{
    Napi::Value provider = info[0];
    bool isNull = provider.IsNull() || provider.IsUndefined();
    std::string which = StringArg(info[1]);
    napi_env target = which == "addon" ? g_addonEnv : which == "module" ? g_moduleEnv : g_cp.currentEnv();
    g_cp.setProvider(target, isNull ? nullptr : static_cast<napi_value>(provider));
}

void OpenUri(const Napi::CallbackInfo& info)
{
    g_cp.openUri(CStringOrNull(OptionalStringArg(info[0])));
}

Napi::Value GetSystemTheme(const Napi::CallbackInfo& info)
{
    return Napi::Number::New(info.Env(), g_cp.getSystemTheme());
}

void ClipboardSetText(const Napi::CallbackInfo& info)
{
    g_cp.clipboardSetText(CStringOrNull(OptionalStringArg(info[0])));
}

// clipboardGetText(): the text, or null for a null result.
Napi::Value ClipboardGetText(const Napi::CallbackInfo& info)
{
    const char* text = g_cp.clipboardGetText();
    if (text == nullptr) {
        return info.Env().Null();
    }
    return Napi::String::New(info.Env(), text);
}

Napi::Value ClipboardHasText(const Napi::CallbackInfo& info)
{
    return Napi::Boolean::New(info.Env(), g_cp.clipboardHasText());
}

template <typename T>
Napi::Value RawBytes(Napi::Env env, const T* data)
{
    return Napi::Buffer<uint8_t>::Copy(env, reinterpret_cast<const uint8_t*>(data), sizeof(T));
}

// The raw bytes of each element, read through the module's accessor.
template <typename T>
Napi::Array ElementsThroughAccessor(Napi::Env env, CanvasportNativeTouchEvent* event, int32_t count,
                                   T* (*accessor)(CanvasportNativeTouchEvent*, int32_t))
{
    Napi::Array elements = Napi::Array::New(env);
    for (int32_t i = 0; i < count; ++i) {
        T* element = accessor(event, i);
        elements.Set(static_cast<uint32_t>(i), element != nullptr ? RawBytes(env, element) : env.Null());
    }
    return elements;
}

// convertTouchEvent(event): converts the JS value (undefined: a null
// napi_value), copies out what the renderer would read, deletes the record.
// Returns null for a null record, else {raw, touches[], historical[],
// touchesVector, historicalVector, outOfRange}; elements are raw bytes read
// through the accessors.
Napi::Value ConvertTouchEvent(const Napi::CallbackInfo& info)
{
    Napi::Env env = info.Env();
    Napi::Value jsEvent = info[0];
    CanvasportNativeTouchEvent* event = g_cp.createTouchEvent(jsEvent.IsUndefined() ? nullptr : static_cast<napi_value>(jsEvent));
    if (event == nullptr) {
        return env.Null();
    }
    Napi::Object result = Napi::Object::New(env);
    result.Set("raw", RawBytes(env, event));
    result.Set("touchesVector", Napi::Boolean::New(env, event->touches != nullptr));
    result.Set("historicalVector", Napi::Boolean::New(env, event->historicalPoints != nullptr));
    result.Set("touches", ElementsThroughAccessor(env, event, event->touchCount, g_cp.touchAt));
    result.Set("historical", ElementsThroughAccessor(env, event, event->historicalPointCount, g_cp.historicalAt));
    bool outOfRange = g_cp.touchAt(event, -1) == nullptr && g_cp.touchAt(event, event->touchCount) == nullptr &&
                      g_cp.historicalAt(event, -1) == nullptr &&
                      g_cp.historicalAt(event, event->historicalPointCount) == nullptr &&
                      g_cp.touchAt(nullptr, 0) == nullptr && g_cp.historicalAt(nullptr, 0) == nullptr;
    result.Set("outOfRangeIsNull", Napi::Boolean::New(env, outOfRange));
    g_cp.deleteTouchEvent(event);
    g_cp.deleteTouchEvent(nullptr);
    return result;
}

// requestVsync(fn): fn gets {onJsThread, timestamp (BigInt)}.
void RequestVsync(const Napi::CallbackInfo& info)
{
    Probe* probe = NewProbe(info[0]);
    g_cp.requestVsyncFrame(probe, ProbeFrame);
    probe->posted = true;
}

// requestVsyncMany(n): n frame requests whose callback only counts; the
// count is returned by vsyncManyRuns().
std::atomic<long> g_vsyncManyRuns{0};

void CountFrame(int64_t /*timestamp*/, void* /*data*/)
{
    ++g_vsyncManyRuns;
}

void RequestVsyncMany(const Napi::CallbackInfo& info)
{
    int64_t count = Int64Arg(info[0]);
    for (int64_t i = 0; i < count; ++i) {
        g_cp.requestVsyncFrame(nullptr, CountFrame);
    }
}

Napi::Value VsyncManyRuns(const Napi::CallbackInfo& info)
{
    return Napi::Number::New(info.Env(), static_cast<double>(g_vsyncManyRuns.load()));
}

// A flood of posts from native threads: floodStart(threads, cap) starts
// the posting threads, each posting numbered delay-0 tasks (at most cap)
// until floodStop(); floodPostThenStop(count, delay) has one thread post
// exactly count tasks with that delay (a negative delay: async works).
// floodReport() says where each task ran.
struct Flood {
    std::mutex mutex;
    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    std::vector<std::atomic<long>> posted;          // per thread
    std::vector<std::vector<uint8_t>> runs;         // per thread, per number
    std::vector<std::vector<uint32_t>> mainOrder;   // numbers run on the main JS thread
    long ranOnMain = 0;
    long ranOnOtherJs = 0;
    long ranOffJs = 0;
} g_flood;

void FloodTask(void* data)
{
    auto code = reinterpret_cast<uintptr_t>(data);
    auto thread = static_cast<size_t>(code >> 32);
    auto number = static_cast<uint32_t>(code & 0xffffffffu);
    bool onMain = std::this_thread::get_id() == g_jsThread;
    bool onJs = OnSomeJsThread();
    std::lock_guard<std::mutex> lock(g_flood.mutex);
    if (thread >= g_flood.runs.size() || number >= g_flood.runs[thread].size()) {
        return;  // left over from an earlier flood
    }
    uint8_t& runs = g_flood.runs[thread][number];
    runs = static_cast<uint8_t>(runs < 255 ? runs + 1 : runs);
    if (onMain) {
        ++g_flood.ranOnMain;
        g_flood.mainOrder[thread].push_back(number);
    } else if (onJs) {
        ++g_flood.ranOnOtherJs;
    } else {
        ++g_flood.ranOffJs;
    }
}

void FloodReset(size_t threads, size_t cap)
{
    std::lock_guard<std::mutex> lock(g_flood.mutex);
    g_flood.stop = false;
    g_flood.posted = std::vector<std::atomic<long>>(threads);
    g_flood.runs.assign(threads, std::vector<uint8_t>(cap, 0));
    g_flood.mainOrder.assign(threads, std::vector<uint32_t>());
    g_flood.ranOnMain = g_flood.ranOnOtherJs = g_flood.ranOffJs = 0;
}

void FloodPost(size_t thread, size_t cap, float delay)
{
    for (size_t number = 0; number < cap && !g_flood.stop; ++number) {
        void* data = reinterpret_cast<void*>((uintptr_t{thread} << 32) | number);
        if (delay < 0) {
            g_cp.asyncWork(data, FloodTask);
        } else {
            g_cp.asyncTask(delay, data, FloodTask);
        }
        ++g_flood.posted[thread];
        if (number % 64 == 63) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
}

void FloodJoin()
{
    for (std::thread& thread : g_flood.threads) {
        thread.join();
    }
    g_flood.threads.clear();
}

void FloodStart(const Napi::CallbackInfo& info)
{
    int64_t threads = Int64Arg(info[0]);
    int64_t cap = Int64Arg(info[1]);
    FloodJoin();
    FloodReset(static_cast<size_t>(threads), static_cast<size_t>(cap));
    for (int64_t i = 0; i < threads; ++i) {
        g_flood.threads.emplace_back(FloodPost, static_cast<size_t>(i), static_cast<size_t>(cap), 0.0f);
    }
}

void FloodStop(const Napi::CallbackInfo& /*info*/)
{
    g_flood.stop = true;
    FloodJoin();
}

void FloodPostThenStop(const Napi::CallbackInfo& info)
{
    int64_t count = Int64Arg(info[0]);
    double delay = DoubleArg(info[1]);
    FloodJoin();
    FloodReset(1, static_cast<size_t>(count));
    std::thread(FloodPost, 0, static_cast<size_t>(count), static_cast<float>(delay)).join();
}

// {posted, ran, ranOnMain, ranOnOtherJs, ranOffJs, duplicates, inOrderOnMain}
Napi::Value FloodReport(const Napi::CallbackInfo& info)
{
    std::lock_guard<std::mutex> lock(g_flood.mutex);
    long posted = 0;
    long ran = 0;
    long duplicates = 0;
    bool inOrder = true;
    for (size_t t = 0; t < g_flood.runs.size(); ++t) {
        posted += g_flood.posted[t];
        for (uint8_t runs : g_flood.runs[t]) {
            ran += runs != 0 ? 1 : 0;
            duplicates += runs > 1 ? runs - 1 : 0;
        }
        const std::vector<uint32_t>& order = g_flood.mainOrder[t];
        for (size_t i = 1; i < order.size(); ++i) {
            inOrder = inOrder && order[i - 1] < order[i];
        }
    }
    Napi::Env env = info.Env();
    auto count = [env](long value) { return Napi::Number::New(env, static_cast<double>(value)); };
    Napi::Object result = Napi::Object::New(env);
    result.Set("posted", count(posted));
    result.Set("ran", count(ran));
    result.Set("ranOnMain", count(g_flood.ranOnMain));
    result.Set("ranOnOtherJs", count(g_flood.ranOnOtherJs));
    result.Set("ranOffJs", count(g_flood.ranOffJs));
    result.Set("duplicates", count(duplicates));
    result.Set("inOrderOnMain", Napi::Boolean::New(env, inOrder));
    return result;
}

Napi::Value MonotonicNowNs(const Napi::CallbackInfo& info)
{
    int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    return Napi::BigInt::New(info.Env(), now);
}

// trace(kind, a, b): kind "start"/"end" (async, type and id) or
// "syncStart"/"syncEnd" (name).
void Trace(const Napi::CallbackInfo& info)
{
    std::string kind = StringArg(info[0]);
    if (kind == "start") {
        g_cp.traceStart(Int64Arg(info[1]), Int64Arg(info[2]));
    } else if (kind == "end") {
        g_cp.traceEnd(Int64Arg(info[1]), Int64Arg(info[2]));
    } else if (kind == "syncStart") {
        g_cp.syncTraceStart(CStringOrNull(OptionalStringArg(info[1])));
    } else {
        g_cp.syncTraceEnd();
    }
}

// A record of what the worker did, filled by the tasks.
struct WorkerLog {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::string> order;
    std::set<std::thread::id> threads;
    int running = 0;
    int maxRunning = 0;
    size_t expected = 0;
};

std::function<void()> LoggedTask(WorkerLog& log, const std::string& name)
{
    return [&log, name] {
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            log.maxRunning = std::max(log.maxRunning, ++log.running);
            log.threads.insert(std::this_thread::get_id());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        std::lock_guard<std::mutex> lock(log.mutex);
        --log.running;
        log.order.push_back(name);
        log.done.notify_all();
    };
}

// Submits the task through the C form of the worker export.
void SubmitThroughC(std::function<void()> task)
{
    g_cp.gcdAsyncF(new std::function<void()>(std::move(task)), [](void* context) {
        std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(context));
        (*owned)();
    });
}

// workerRun(faults): submits tasks A, B, C from three threads one after
// another, B through the C form (with faults: a throwing task, an empty
// task, a null C work and one throwing a non-exception go first), waits for
// them and reports {order, threads, maxRunning, onSubmitter}.
Napi::Value WorkerRun(const Napi::CallbackInfo& info)
{
    bool faults = BoolArg(info[0]);
    WorkerLog log;
    log.expected = 3;
    std::set<std::thread::id> submitters;
    if (faults) {
        g_cp.gcdAsync([] { throw std::runtime_error("task failure"); });
        g_cp.gcdAsync(std::function<void()>());
        g_cp.gcdAsyncF(nullptr, nullptr);
        g_cp.gcdAsync([] { throw 42; });
    }
    for (const char* name : {"A", "B", "C"}) {
        std::thread submitter([&log, name] {
            if (std::strcmp(name, "B") == 0) {
                SubmitThroughC(LoggedTask(log, name));
            } else {
                g_cp.gcdAsync(LoggedTask(log, name));
            }
        });
        submitters.insert(submitter.get_id());
        submitter.join();
    }
    std::unique_lock<std::mutex> lock(log.mutex);
    log.done.wait_for(lock, std::chrono::seconds(10), [&log] { return log.order.size() == log.expected; });
    Napi::Env env = info.Env();
    Napi::Array order = Napi::Array::New(env, log.order.size());
    for (size_t i = 0; i < log.order.size(); ++i) {
        order.Set(static_cast<uint32_t>(i), Napi::String::New(env, log.order[i]));
    }
    bool onSubmitter = log.threads.count(g_jsThread) != 0;
    for (const std::thread::id& id : log.threads) {
        onSubmitter = onSubmitter || submitters.count(id) != 0;
    }
    Napi::Object result = Napi::Object::New(env);
    result.Set("order", order);
    result.Set("threads", Napi::Number::New(env, static_cast<double>(log.threads.size())));
    result.Set("maxRunning", Napi::Number::New(env, log.maxRunning));
    result.Set("onSubmitter", Napi::Boolean::New(env, onSubmitter));
    return result;
}

// log(level, message) with level one of "D", "I", "W", "E".
void Log(const Napi::CallbackInfo& info)
{
    std::string level = StringArg(info[0]);
    std::string message = StringArg(info[1]);
    void (*writer)(const char*) = level == "D"   ? g_cp.logD
                                  : level == "I" ? g_cp.logI
                                  : level == "W" ? g_cp.logW
                                                 : g_cp.logE;
    writer(message.c_str());
}

Napi::Value Fixed(const Napi::CallbackInfo& info)
{
    g_cp.plumeHook();
    g_cp.plumeThrow();
    Napi::Env env = info.Env();
    Napi::Object result = Napi::Object::New(env);
    result.Set("density", Napi::Number::New(env, g_cp.screenDensity()));
    result.Set("runtimeLogs", Napi::Boolean::New(env, g_cp.enableRuntimeLogs()));
    return result;
}

Napi::Object Init(Napi::Env env, Napi::Object exports)
{
    {
        std::lock_guard<std::mutex> lock(g_jsThreadsMutex);
        g_jsThreads.insert(std::this_thread::get_id());
    }
    // Read-only, like the module's own exports.
    auto method = [env, exports](const char* name, auto callback) {
        return Napi::PropertyDescriptor::Function(env, exports, name, callback);
    };
    // A worker thread that loads the addon marks its thread as a JS thread
    // and may ask for the module's environment; the first (main)
    // environment stays the one the probes use.
    if (g_addonEnv != nullptr) {
        exports.DefineProperty(method("currentEnvId", CurrentEnvId));
        return exports;
    }
    g_addonEnv = env;
    g_jsThread = std::this_thread::get_id();
    exports.DefineProperties({
        method("attach", Attach),
        method("startCapture", StartCapture),
        method("stopCapture", StopCapture),
        method("postTask", PostTask),
        method("postWork", PostWork),
        method("postNullCallbacks", PostNullCallbacks),
        method("postStrayTasks", PostStrayTasks),
        method("strayRuns", StrayRuns),
        method("envState", EnvState),
        method("currentEnvId", CurrentEnvId),
        method("servingEnv", ServingEnv),
        method("requestVsyncMany", RequestVsyncMany),
        method("vsyncManyRuns", VsyncManyRuns),
        method("floodStart", FloodStart),
        method("floodStop", FloodStop),
        method("floodPostThenStop", FloodPostThenStop),
        method("floodReport", FloodReport),
        method("bindAddonEnv", BindAddonEnv),
        method("bindNullEnv", BindNullEnv),
        method("setProvider", SetProvider),
        method("openUri", OpenUri),
        method("getSystemTheme", GetSystemTheme),
        method("clipboardSetText", ClipboardSetText),
        method("clipboardGetText", ClipboardGetText),
        method("clipboardHasText", ClipboardHasText),
        method("convertTouchEvent", ConvertTouchEvent),
        method("requestVsync", RequestVsync),
        method("monotonicNowNs", MonotonicNowNs),
        method("trace", Trace),
        method("workerRun", WorkerRun),
        method("log", Log),
        method("fixed", Fixed),
    });
    return exports;
}

}  // namespace

NODE_API_MODULE(canvasport_test_addon, Init)
