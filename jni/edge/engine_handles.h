// Engine handles as Java holds them, the set of live engines behind them, and the
// current engine of the newer interface.
#pragma once

#include <jni.h>

#include <atomic>
#include <memory>

#include "debug_engine.h"

namespace nativescope {

// The engine that the natives without an engine argument work on (0: none).
// Atomic: one thread may record it while another waits for events or reads
// a frame through it; each reader loads it once and works with that value.
extern std::atomic<jlong> g_specEngineHandle;

// Engines are only reached through handles that initDebugger/nCreate handed out
// and that were not destroyed since: anything else (0, stale, garbage) is refused
// instead of being dereferenced. A native holds its EngineRef for the whole call,
// so an engine destroyed meanwhile from another thread lives until that call ends.
using EngineRef = std::shared_ptr<lldb_debug::DebugEngine>;

// Creates an engine (keeping `pairs` on it when there are any) and returns its handle.
jlong CreateEngine(const lldb_debug::EnvPairs* pairs);
EngineRef LiveEngine(jlong handle);
// Removes the handle from the live set, which frees the engine once no native
// holds it any more; false when the handle is unknown.
bool DestroyEngine(jlong handle);

// Detaches every live engine from its process (breakpoints out, the process
// left running), all at once and within a bounded time, for the host process
// ending or the library going away. The engines stay alive. Returns how many.
size_t DetachAllEngines();

// The current engine when it is still alive, else null; `handle` receives the
// handle it was found under.
EngineRef CurrentEngine(jlong& handle);

// Clears the current engine if it is `handle`, leaving any other engine that
// another thread recorded meanwhile in place.
void ForgetCurrentEngine(jlong handle);

}  // namespace nativescope
