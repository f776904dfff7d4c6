#include "compose_dispatcher.h"

#include <algorithm>
#include <deque>
#include <new>

#include "canvasport/canvasport.h"
#include "log.h"
#include "napi_util.h"

namespace canvasport {

namespace {

// Frees an item that will not run for a reason of its own environment.
void DiscardItem(DispatchItem* item)
{
    if (item->discard != nullptr) {
        item->discard(item->data);
    }
    delete item;
}

// Frees an item that cannot be delivered: counted for the drop report.
void DropItem(DispatchItem* item)
{
    ReportDropped(item->dropKind);
    DiscardItem(item);
}

// Runs when the JS function of a timer is collected. An item still in its
// slot never ran: its timer was never called (it is dropped); a timer
// pending at the teardown has already left its slot for another
// environment.
void FinalizeTimerSlot(napi_env env, void* data, void* /*hint*/)
{
    auto* slot = static_cast<TimerSlot*>(data);
    if (slot->item != nullptr) {
        ComposeDispatcher::sharedInstance()->untrackTimer(env, slot);
        DropItem(slot->item);
    }
    delete slot;
}

napi_value TimerCallback(napi_env env, napi_callback_info info)
{
    void* data = nullptr;
    if (napi_get_cb_info(env, info, nullptr, nullptr, nullptr, &data) != napi_ok || data == nullptr) {
        return nullptr;
    }
    auto* slot = static_cast<TimerSlot*>(data);
    // A timer function may be called again by a replaced setTimeout; the
    // callback runs once.
    DispatchItem* item = slot->item;
    if (item == nullptr) {
        return nullptr;
    }
    slot->item = nullptr;
    ComposeDispatcher::sharedInstance()->untrackTimer(env, slot);
    item->callback(item->data);
    delete item;
    return nullptr;
}

void RunThroughTimer(napi_env env, DispatchItem* item)
{
    napi_value global = nullptr;
    napi_value setTimeout = nullptr;
    if (napi_get_global(env, &global) != napi_ok || !GetNamedProperty(env, global, "setTimeout", &setTimeout)) {
        // The environment runs no JS any more (a worker being stopped): the
        // item waits for the teardown, which hands it on.
        ComposeDispatcher::sharedInstance()->holdUntilTeardown(env, item);
        return;
    }
    if (!IsFunction(env, setTimeout)) {
        CANVASPORT_LOGE("canvasport::ComposeDispatcher setTimeout is not a function");
        DiscardItem(item);
        return;
    }
    auto* slot = new (std::nothrow) TimerSlot{item, {}};
    napi_value function = nullptr;
    if (slot == nullptr || napi_create_function(env, "canvas_port_timerout_callback", NAPI_AUTO_LENGTH,
                                                TimerCallback, slot, &function) != napi_ok) {
        ClearPendingException(env);
        delete slot;
        DiscardItem(item);
        return;
    }
    // The slot is freed with the function, whether or not the timer fires.
    if (napi_add_finalizer(env, function, slot, FinalizeTimerSlot, nullptr, nullptr) != napi_ok) {
        ClearPendingException(env);
        slot->item = nullptr;  // the function may still be called
        DiscardItem(item);
        return;
    }
    ComposeDispatcher::sharedInstance()->trackTimer(env, slot);
    napi_value args[2] = {function, nullptr};
    if (napi_create_double(env, static_cast<double>(item->delay), &args[1]) != napi_ok ||
        !CallFunction(env, global, setTimeout, 2, args, nullptr)) {
        CANVASPORT_LOGE("canvasport::ComposeDispatcher setTimeout failed");
    }
}

// Runs an item on the JS thread of env.
void RunItem(napi_env env, DispatchItem* item)
{
    if (item->callback == nullptr) {
        delete item;
        return;
    }
    if (!(item->delay > 0)) {
        item->callback(item->data);
        delete item;
        return;
    }
    RunThroughTimer(env, item);
}

// The thread-safe function's callback: one wake-up runs the next item
// queued for env. A null env: the function is being torn down, and the
// teardown hook has already moved its items.
void HandleDispatchItem(napi_env env, napi_value /*jsCallback*/, void* /*context*/, void* /*data*/)
{
    if (env == nullptr) {
        return;
    }
    DispatchItem* item = ComposeDispatcher::sharedInstance()->takeQueuedItem(env);
    if (item != nullptr) {
        RunItem(env, item);
    }
}

// Dispatches an item from a libuv completion, which is outside any JS
// callback: it needs a handle scope and a callback scope (for microtasks)
// of its own.
void HandleItemOutsideJS(napi_env env, DispatchItem* item)
{
    HandleScope handleScope(env);
    napi_value resource = nullptr;
    napi_value name = nullptr;
    napi_async_context context = nullptr;
    napi_callback_scope scope = nullptr;
    if (napi_create_object(env, &resource) == napi_ok &&
        napi_create_string_utf8(env, "canvasport_workItem", NAPI_AUTO_LENGTH, &name) == napi_ok &&
        napi_async_init(env, resource, name, &context) == napi_ok) {
        if (napi_open_callback_scope(env, resource, context, &scope) != napi_ok) {
            scope = nullptr;
        }
    }
    RunItem(env, item);
    bool pending = false;
    if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
        CANVASPORT_LOGE("canvasport::ComposeDispatcher task left a JS exception behind");
        ClearPendingException(env);
    }
    if (scope != nullptr) {
        napi_close_callback_scope(env, scope);
    }
    if (context != nullptr) {
        napi_async_destroy(env, context);
    }
}

void ExecuteNothing(napi_env /*env*/, void* /*data*/) {}

void CompleteAsyncWork(napi_env /*env*/, napi_status /*status*/, void* data)
{
    auto* item = static_cast<DispatchItem*>(data);
    if (item == nullptr) {
        return;
    }
    napi_delete_async_work(item->env, item->work);
    item->work = nullptr;
    ComposeDispatcher* dispatcher = ComposeDispatcher::sharedInstance();
    // A work completed while its environment is torn down runs elsewhere.
    if (!dispatcher->isLiveEnv(item->env)) {
        dispatcher->rehome(item);
        return;
    }
    item->callback(item->data);
    delete item;
}

// Carries an async-work request from another thread to the JS thread.
struct ForwardedWork {
    void* data;
    void (*callback)(void*);
};

void QueueForwardedWork(void* data)
{
    auto* forwarded = static_cast<ForwardedWork*>(data);
    ComposeDispatcher::sharedInstance()->dispatchAsyncWork(forwarded->data, forwarded->callback);
    delete forwarded;
}

void DiscardForwardedWork(void* data)
{
    delete static_cast<ForwardedWork*>(data);
}

DispatchItem* NewItem(napi_env env, float delay, void* data, void (*callback)(void*), DroppedWork kind,
                      void (*discard)(void*))
{
    auto* item = new (std::nothrow) DispatchItem{};
    if (item != nullptr) {
        item->delay = delay;
        item->data = data;
        item->env = env;
        item->callback = callback;
        item->dropKind = kind;
        item->discard = discard;
    }
    return item;
}

DroppedWork TaskKind(float delay)
{
    return delay > 0 ? DroppedWork::DelayedTask : DroppedWork::Task;
}

// The thread-safe function of a newly bound environment; null (logged) when
// it cannot be made.
napi_threadsafe_function CreateWorkItemFunction(napi_env env)
{
    napi_value name = nullptr;
    napi_threadsafe_function function = nullptr;
    if (napi_create_string_utf8(env, "canvasport_workItem", NAPI_AUTO_LENGTH, &name) != napi_ok ||
        napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, nullptr, nullptr, nullptr,
                                        HandleDispatchItem, &function) != napi_ok) {
        ClearPendingException(env);
        CANVASPORT_LOGE("canvasport::ComposeDispatcher napi_create_threadsafe_function fail");
        return nullptr;
    }
    // The function must not keep the event loop alive on its own.
    napi_unref_threadsafe_function(env, function);
    return function;
}

}  // namespace

bool ComposeDispatcher::Binding::Enqueue(DispatchItem* item)
{
    item->env = env;
    queue.push_back(item);
    if (napi_call_threadsafe_function(function, nullptr, napi_tsfn_nonblocking) != napi_ok) {
        queue.pop_back();
        return false;
    }
    return true;
}

ComposeDispatcher::ComposeDispatcher() = default;
ComposeDispatcher::~ComposeDispatcher() = default;

ComposeDispatcher* ComposeDispatcher::sharedInstance()
{
    static std::once_flag once;
    static ComposeDispatcher* instance = nullptr;
    std::call_once(once, [] { instance = new ComposeDispatcher(); });
    return instance;
}

std::vector<std::unique_ptr<ComposeDispatcher::Binding>>::iterator ComposeDispatcher::bindingPosition(napi_env env)
{
    return std::find_if(bindings_.begin(), bindings_.end(),
                        [env](const std::unique_ptr<Binding>& binding) { return binding->env == env; });
}

ComposeDispatcher::Binding* ComposeDispatcher::findBinding(napi_env env) const
{
    for (const std::unique_ptr<Binding>& binding : bindings_) {
        if (binding->env == env) {
            return binding.get();
        }
    }
    return nullptr;
}

ComposeDispatcher::Binding* ComposeDispatcher::serving() const
{
    return bindings_.empty() ? nullptr : bindings_.back().get();
}

void ComposeDispatcher::serveLast()
{
    Binding* binding = serving();
    currentEnv = binding != nullptr ? binding->env : nullptr;
    workItemFunction = binding != nullptr ? binding->function : nullptr;
    platformProviderRef = binding != nullptr ? binding->providerRef : nullptr;
}

void ComposeDispatcher::bindJSEnv(napi_env env)
{
    processJSEnv(env);
}

void ComposeDispatcher::processJSEnv(napi_env env)
{
    if (env == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = bindingPosition(env);
    std::unique_ptr<Binding> binding;
    if (found != bindings_.end()) {
        // Binding an environment again makes it the serving one; a provider
        // never survives a re-binding. Its items and function stay.
        binding = std::move(*found);
        bindings_.erase(found);
        if (binding->providerRef != nullptr && binding->jsThread == std::this_thread::get_id()) {
            napi_delete_reference(env, binding->providerRef);
        }
        binding->providerRef = nullptr;
    } else {
        binding.reset(new (std::nothrow) Binding());
        if (binding == nullptr) {
            CANVASPORT_LOGE("canvasport::ComposeDispatcher out of memory binding the environment");
            return;
        }
        binding->env = env;
        binding->function = CreateWorkItemFunction(env);
        // Hooks run last-in first-out: registered after the function was
        // made, ours moves the queued items on before the runtime frees
        // the function.
        if (napi_add_env_cleanup_hook(env, OnEnvTeardown, env) != napi_ok) {
            CANVASPORT_LOGE("canvasport::ComposeDispatcher cannot watch the environment's teardown");
        }
    }
    binding->jsThread = std::this_thread::get_id();
    bindings_.push_back(std::move(binding));
    serveLast();
}

void ComposeDispatcher::OnEnvTeardown(void* arg)
{
    auto env = static_cast<napi_env>(arg);
    ComposeDispatcher* self = sharedInstance();
    std::vector<DispatchItem*> dropped;
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        auto found = self->bindingPosition(env);
        if (found == self->bindings_.end()) {
            return;
        }
        // The runtime frees the function and the provider reference with
        // the environment.
        std::unique_ptr<Binding> gone = std::move(*found);
        self->bindings_.erase(found);
        self->serveLast();
        // Items that never ran go behind those already waiting in the
        // environment that serves now, in the order they left the queue:
        // pending timers, items held back, then those still queued. (A
        // timer's slot stays with its JS function.)
        Binding* next = self->serving();
        std::vector<DispatchItem*> waiting;
        for (TimerSlot* slot : gone->timers) {
            waiting.push_back(slot->item);
            slot->item = nullptr;
            slot->tracked = false;
        }
        waiting.insert(waiting.end(), gone->held.begin(), gone->held.end());
        waiting.insert(waiting.end(), gone->queue.begin(), gone->queue.end());
        for (DispatchItem* item : waiting) {
            if (next == nullptr || next->function == nullptr || !next->Enqueue(item)) {
                dropped.push_back(item);
            }
        }
    }
    for (DispatchItem* item : dropped) {
        DropItem(item);
    }
}

DispatchItem* ComposeDispatcher::takeQueuedItem(napi_env env)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Binding* binding = findBinding(env);
    if (binding == nullptr || binding->queue.empty()) {
        return nullptr;
    }
    DispatchItem* item = binding->queue.front();
    binding->queue.pop_front();
    if (binding->queue.empty() && binding->holdsLoop) {
        binding->holdsLoop = false;
        napi_unref_threadsafe_function(env, binding->function);
    }
    return item;
}

void ComposeDispatcher::holdUntilTeardown(napi_env env, DispatchItem* item)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Binding* binding = findBinding(env);
        if (binding != nullptr) {
            binding->held.push_back(item);
            return;
        }
    }
    rehome(item);
}

void ComposeDispatcher::trackTimer(napi_env env, TimerSlot* slot)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Binding* binding = findBinding(env);
    if (binding != nullptr) {
        slot->position = binding->timers.insert(binding->timers.end(), slot);
        slot->tracked = true;
    }
}

void ComposeDispatcher::untrackTimer(napi_env env, TimerSlot* slot)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Binding* binding = findBinding(env);
    if (binding != nullptr && slot->tracked) {
        binding->timers.erase(slot->position);
        slot->tracked = false;
    }
}

void ComposeDispatcher::rehome(DispatchItem* item) const
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Binding* next = serving();
        if (next != nullptr && next->function != nullptr && next->Enqueue(item)) {
            return;
        }
    }
    DropItem(item);
}

bool ComposeDispatcher::isLiveEnv(napi_env env) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return env != nullptr && findBinding(env) != nullptr;
}

bool ComposeDispatcher::dispatchAsyncTask(float delay, void* data, void (*callback)(void*)) const
{
    return post(delay, data, callback, TaskKind(delay), nullptr);
}

bool ComposeDispatcher::post(float delay, void* data, void (*callback)(void*), DroppedWork kind,
                             void (*discard)(void*)) const
{
    if (callback == nullptr) {
        return false;
    }
    DispatchItem* item = NewItem(nullptr, delay, data, callback, kind, discard);
    if (item == nullptr) {
        ReportDropped(kind);
        if (discard != nullptr) {
            discard(data);
        }
        return false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    Binding* binding = serving();
    if (binding == nullptr) {
        lock.unlock();
        DropItem(item);
        return false;
    }
    bool onJSThread = binding->jsThread == std::this_thread::get_id();

    // Posts go through the thread-safe function: it may be called from any
    // thread (libuv itself only from the loop's thread) and, with the
    // binding's queue, keeps posts in order, which the thread pool behind
    // uv_queue_work does not. The lock keeps the function from being torn
    // down during the call.
    if (binding->function != nullptr) {
        if (!binding->Enqueue(item)) {
            lock.unlock();
            DropItem(item);
            return false;
        }
        if (onJSThread && !binding->holdsLoop) {
            binding->holdsLoop = true;
            napi_ref_threadsafe_function(binding->env, binding->function);
        }
        lock.unlock();
        FlushDroppedIfDue();
        return true;
    }
    // Without the function only the loop's own thread can post, through a
    // loop request.
    napi_env env = binding->env;
    item->env = env;
    lock.unlock();
    uv_loop_s* loop = nullptr;
    auto* req = onJSThread ? new (std::nothrow) uv_work_t{} : nullptr;
    if (req == nullptr || napi_get_uv_event_loop(env, &loop) != napi_ok || loop == nullptr) {
        delete req;
        DropItem(item);
        return false;
    }
    req->data = item;
    if (uv_queue_work(loop, req, WorkCallback, AfterWorkCallback) != 0) {
        delete req;
        DropItem(item);
        return false;
    }
    return true;
}

void ComposeDispatcher::WorkCallback(uv_work_t* /*req*/) {}

void ComposeDispatcher::AfterWorkCallback(uv_work_t* req, int /*status*/)
{
    if (req == nullptr) {
        return;
    }
    auto* item = static_cast<DispatchItem*>(req->data);
    delete req;
    if (item == nullptr) {
        return;
    }
    // The environment may have been torn down while the request was queued.
    ComposeDispatcher* dispatcher = sharedInstance();
    if (!dispatcher->isLiveEnv(item->env)) {
        dispatcher->rehome(item);
        return;
    }
    HandleItemOutsideJS(item->env, item);
}

bool ComposeDispatcher::dispatchAsyncWork(void* data, void (*callback)(void*)) const
{
    if (callback == nullptr) {
        return false;
    }
    napi_env env = getEnvOnJSThread();
    if (env == nullptr) {
        // N-API may be called only on the JS thread: hop there first.
        auto* forwarded = new (std::nothrow) ForwardedWork{data, callback};
        if (forwarded == nullptr) {
            ReportDropped(DroppedWork::AsyncWork);
            return false;
        }
        return post(0, forwarded, QueueForwardedWork, DroppedWork::AsyncWork, DiscardForwardedWork);
    }
    DispatchItem* item = NewItem(env, 0, data, callback, DroppedWork::AsyncWork, nullptr);
    if (item == nullptr) {
        ReportDropped(DroppedWork::AsyncWork);
        return false;
    }

    HandleScope scope(env);
    napi_value name = nullptr;
    if (napi_create_string_utf8(env, "Work", NAPI_AUTO_LENGTH, &name) != napi_ok ||
        napi_create_async_work(env, nullptr, name, ExecuteNothing, CompleteAsyncWork, item, &item->work) !=
            napi_ok) {
        ClearPendingException(env);
        DropItem(item);
        return false;
    }
    if (napi_queue_async_work(env, item->work) != napi_ok) {
        napi_delete_async_work(env, item->work);
        DropItem(item);
        return false;
    }
    return true;
}

napi_env ComposeDispatcher::getCurrentEnv() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return currentEnv;
}

napi_env ComposeDispatcher::getEnvOnJSThread() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Binding* binding = serving();
    return binding != nullptr && binding->jsThread == std::this_thread::get_id() ? binding->env : nullptr;
}

}  // namespace canvasport

extern "C" {

void canvasport_compose_coroutines_dispatcher_bind_jsenv(napi_env env)
{
    canvasport::ComposeDispatcher::sharedInstance()->bindJSEnv(env);
}

void canvasport_compose_coroutines_dispatcher_async_task(float delay, void* data, void (*callback)(void*))
{
    if (callback == nullptr) {
        return;
    }
    canvasport::ComposeDispatcher::sharedInstance()->dispatchAsyncTask(delay, data, callback);
}

void canvasport_compose_coroutines_dispatcher_async_work(void* data, void (*callback)(void*))
{
    if (callback == nullptr) {
        return;
    }
    canvasport::ComposeDispatcher::sharedInstance()->dispatchAsyncWork(data, callback);
}

napi_env canvasport_get_current_napi_env(void)
{
    return canvasport::ComposeDispatcher::sharedInstance()->getCurrentEnv();
}

}  // extern "C"
