// Benchmark addon: measures canvasport's dispatch round trip from a native
// thread against a plain thread-safe function, and touch event creation.
//
// The harness is written with node-addon-api (C++ exceptions off, see
// cmake/node_addon_api.cmake). The baseline is not: it is a thread-safe
// function made and called through plain Node-API, the cheapest way any
// addon has to reach the JS thread, so the printed ratios compare
// canvasport against the bare runtime rather than against a wrapper.
#include <dlfcn.h>
#include <napi.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CanvasportNativeTouchEvent;

namespace {

void (*g_asyncTask)(float, void*, void (*)(void*)) = nullptr;
CanvasportNativeTouchEvent* (*g_createTouchEvent)(napi_value) = nullptr;
void (*g_deleteTouchEvent)(CanvasportNativeTouchEvent*) = nullptr;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Napi::Value Fail(Napi::Env env, const char* message)
{
    Napi::Error::New(env, message).ThrowAsJavaScriptException();
    return env.Undefined();
}

// attach(path): resolves the exports used here from the loaded module.
Napi::Value Attach(const Napi::CallbackInfo& info)
{
    Napi::Env env = info.Env();
    std::string path = info[0].IsString() ? info[0].As<Napi::String>().Utf8Value() : std::string();
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return Fail(env, "canvasport is not loaded");
    }
    g_asyncTask = reinterpret_cast<decltype(g_asyncTask)>(
        dlsym(handle, "canvasport_compose_coroutines_dispatcher_async_task"));
    g_createTouchEvent = reinterpret_cast<decltype(g_createTouchEvent)>(
        dlsym(handle, "canvasport_create_native_touch_event_from_jsevent"));
    g_deleteTouchEvent =
        reinterpret_cast<decltype(g_deleteTouchEvent)>(dlsym(handle, "canvasport_delete_native_touch_event"));
    if (g_asyncTask == nullptr || g_createTouchEvent == nullptr || g_deleteTouchEvent == nullptr) {
        return Fail(env, "canvasport exports missing");
    }
    return env.Undefined();
}

// One round-trip run: a native thread posts, waits for the callback on the
// JS thread, and posts the next.
struct RoundTrip {
    explicit RoundTrip(Napi::Env env) : deferred(Napi::Promise::Deferred::New(env)) {}

    Napi::Promise::Deferred deferred;
    napi_threadsafe_function plain = nullptr;  // baseline; also keeps the loop alive
    bool viaCanvasport = false;
    size_t count = 0;
    std::vector<int64_t> latencies;
    int64_t postedAt = 0;
    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;
    std::thread poster;
};

// On the JS thread, after the last arrival; not timed.
void Resolve(RoundTrip* run)
{
    Napi::Env env = run->deferred.Env();
    Napi::HandleScope scope(env);
    run->poster.join();
    Napi::Array latencies = Napi::Array::New(env, run->latencies.size());
    for (size_t i = 0; i < run->latencies.size(); ++i) {
        latencies.Set(static_cast<uint32_t>(i), Napi::Number::New(env, static_cast<double>(run->latencies[i])));
    }
    run->deferred.Resolve(latencies);
    napi_release_threadsafe_function(run->plain, napi_tsfn_release);
    delete run;
}

// On the JS thread, for either path.
void Arrive(RoundTrip* run)
{
    int64_t now = NowNs();
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(run->mutex);
        run->latencies.push_back(now - run->postedAt);
        run->done = true;
        last = run->latencies.size() == run->count;
    }
    run->arrived.notify_one();
    if (last) {
        Resolve(run);
    }
}

void ArriveFromCanvasport(void* data)
{
    Arrive(static_cast<RoundTrip*>(data));
}

// Plain Node-API baseline: the thread-safe function's JS-thread callback.
void ArriveFromPlain(napi_env /*env*/, napi_value /*js*/, void* /*context*/, void* data)
{
    Arrive(static_cast<RoundTrip*>(data));
}

void Post(RoundTrip* run)
{
    for (size_t i = 0; i < run->count; ++i) {
        std::unique_lock<std::mutex> lock(run->mutex);
        run->done = false;
        run->postedAt = NowNs();
        lock.unlock();
        if (run->viaCanvasport) {
            g_asyncTask(0, run, ArriveFromCanvasport);
        } else {
            // Plain Node-API baseline.
            napi_call_threadsafe_function(run->plain, run, napi_tsfn_nonblocking);
        }
        lock.lock();
        if (i + 1 < run->count) {
            run->arrived.wait(lock, [run] { return run->done; });
        }
    }
}

// roundTrip(viaCanvasport, count): promise of the latencies in nanoseconds.
Napi::Value RoundTripRun(const Napi::CallbackInfo& info)
{
    Napi::Env env = info.Env();
    uint32_t count = info[1].IsNumber() ? info[1].As<Napi::Number>().Uint32Value() : 0;
    if (count == 0) {
        return Fail(env, "count must be positive");
    }
    auto* run = new RoundTrip(env);
    run->viaCanvasport = info[0].IsBoolean() && info[0].As<Napi::Boolean>().Value();
    run->count = count;
    run->latencies.reserve(count);
    // Plain Node-API baseline (not Napi::ThreadSafeFunction): see the top.
    napi_create_threadsafe_function(env, nullptr, nullptr, Napi::String::New(env, "bench_plain"), 0, 1, nullptr,
                                    nullptr, nullptr, ArriveFromPlain, &run->plain);
    Napi::Promise promise = run->deferred.Promise();
    run->poster = std::thread(Post, run);
    return promise;
}

// touchCreate(event, iterations): creation time of each record, in ns.
Napi::Value TouchCreate(const Napi::CallbackInfo& info)
{
    Napi::Env env = info.Env();
    napi_value event = info[0];
    uint32_t iterations = info[1].IsNumber() ? info[1].As<Napi::Number>().Uint32Value() : 0;
    Napi::Array times = Napi::Array::New(env, iterations);
    for (uint32_t i = 0; i < iterations; ++i) {
        int64_t start = NowNs();
        CanvasportNativeTouchEvent* record = g_createTouchEvent(event);
        int64_t elapsed = NowNs() - start;
        g_deleteTouchEvent(record);
        times.Set(i, Napi::Number::New(env, static_cast<double>(elapsed)));
    }
    return times;
}

Napi::Object Init(Napi::Env env, Napi::Object exports)
{
    exports.DefineProperties({
        Napi::PropertyDescriptor::Function(env, exports, "attach", Attach),
        Napi::PropertyDescriptor::Function(env, exports, "roundTrip", RoundTripRun),
        Napi::PropertyDescriptor::Function(env, exports, "touchCreate", TouchCreate),
    });
    return exports;
}

}  // namespace

NODE_API_MODULE(canvasport_bench, Init)
