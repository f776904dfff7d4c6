// The dispatcher singleton: binds the JS environment and posts callbacks of
// the rendering layer onto the JS thread.
#ifndef CANVASPORT_COMPOSE_DISPATCHER_H
#define CANVASPORT_COMPOSE_DISPATCHER_H

#include <napi/native_api.h>
#include <uv.h>

#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "drop_report.h"

namespace canvasport {

// One posted callback; owned by the machinery until its callback has run.
struct DispatchItem {
    float delay;
    void* data;
    napi_env env;
    void (*callback)(void*);
    napi_async_work work;
    // Module-internal: how an item that never runs is counted, and what
    // frees its data then (null when the data is the caller's).
    DroppedWork dropKind;
    void (*discard)(void*);
};

// The link between a JS timer function and the item it runs. The item
// leaves the slot when the timer fires, or for another environment when its
// own is torn down first; the slot goes with the function.
struct TimerSlot {
    DispatchItem* item;
    std::list<TimerSlot*>::iterator position;  // in its environment's timers
    bool tracked = false;
};

class ComposeDispatcher {
public:
    static ComposeDispatcher* sharedInstance();

    void bindJSEnv(napi_env env);
    void processJSEnv(napi_env env);

    // Both report whether the callback was accepted (a null one is
    // ignored). One refused for want of a live environment never runs,
    // nothing of it is kept, and it is counted for the drop report.
    bool dispatchAsyncTask(float delay, void* data, void (*callback)(void*)) const;
    bool dispatchAsyncWork(void* data, void (*callback)(void*)) const;
    // As dispatchAsyncTask for the module's own posts: a refused one is
    // counted as kind and its data freed with discard (when set).
    bool post(float delay, void* data, void (*callback)(void*), DroppedWork kind, void (*discard)(void*)) const;

    static void WorkCallback(uv_work_t* req);
    static void AfterWorkCallback(uv_work_t* req, int status);

    napi_env getCurrentEnv() const;
    // The bound environment when called on its JS thread, null otherwise:
    // N-API calls are allowed only there.
    napi_env getEnvOnJSThread() const;
    bool isLiveEnv(napi_env env) const;

    // On env's JS thread: the next item queued for env, or null.
    DispatchItem* takeQueuedItem(napi_env env);
    // On env's JS thread: an item that env can no longer run waits for its
    // teardown, which hands it on with the queued ones.
    void holdUntilTeardown(napi_env env, DispatchItem* item);
    // On env's JS thread: a timer set for an item, and one that fired or
    // was collected.
    void trackTimer(napi_env env, TimerSlot* slot);
    void untrackTimer(napi_env env, TimerSlot* slot);
    // An item whose environment went away before it ran moves to the one
    // that serves now; without one it is dropped.
    void rehome(DispatchItem* item) const;

    napi_value getPlatformProvider() const;
    void setPlatformProvider(napi_env env, napi_value provider);

private:
    // One environment bound at some time and not yet torn down.
    struct Binding;

    ComposeDispatcher();
    ~ComposeDispatcher();

    static void OnEnvTeardown(void* env);
    std::vector<std::unique_ptr<Binding>>::iterator bindingPosition(napi_env env);
    Binding* findBinding(napi_env env) const;
    Binding* serving() const;
    void serveLast();

    // The serving environment's: the one bound last among those alive.
    napi_ref platformProviderRef = nullptr;
    napi_threadsafe_function workItemFunction = nullptr;
    napi_env currentEnv = nullptr;

    // Guards everything below and the fields above, which posting threads
    // read.
    mutable std::mutex mutex_;
    // In binding order; the last one serves.
    std::vector<std::unique_ptr<Binding>> bindings_;
};

struct ComposeDispatcher::Binding {
    napi_env env = nullptr;
    std::thread::id jsThread;
    napi_threadsafe_function function = nullptr;
    // The provider set while this environment served; it is this
    // environment's and serves again when a later one is torn down.
    napi_ref providerRef = nullptr;
    // Items posted to this environment and not yet run. The thread-safe
    // function carries only wake-ups, so that items still waiting when the
    // environment is torn down can move on.
    std::deque<DispatchItem*> queue;
    // Items taken from the queue that the environment could not run; they
    // move on with the queue at the teardown.
    std::vector<DispatchItem*> held;
    // Timers set and not yet fired, in the order they were set.
    std::list<TimerSlot*> timers;
    // The function is ref'ed while items posted on this environment's own
    // thread wait, so that they run before its loop ends (as a queued loop
    // request would).
    bool holdsLoop = false;

    // Queues the item and wakes the JS thread; false when the function is
    // closing (the item is not kept).
    bool Enqueue(DispatchItem* item);
};

}  // namespace canvasport

#endif
