// Engine handles as Java holds them, the set of live engines behind them, and the
// current engine of the newer interface.
#pragma once

#include <jni.h>

#include <memory>

#include "debug_engine.h"

namespace nativescope {

// The engine that the natives without an engine argument work on (0: none).
extern jlong g_specEngineHandle;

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

// The current engine when it is still alive, else null.
EngineRef CurrentEngine();

}  // namespace nativescope
