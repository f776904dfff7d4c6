// Frame variables as pages, children and name paths read them: the frame's list, one
// variable in its plain form, and each root read afresh once per stop.
#include "variables/frame_variable_roots.h"

#include "kotlin/kotlin_object_decoding.h"

namespace lldb_debug {
namespace {

// A formatter's synthetic provider lives as long as LLDB's value object, and LLDB
// hands back the previous stop's value objects when it reuses a frame, so a frame
// variable may still list the children of what it held before. Root values are
// therefore read afresh from their own address and type, once per stop. Only the
// Kotlin object references the formatter serves need it: for any other value LLDB
// updates its own value object at each stop, and a second value from the same
// address would read the same bytes twice.
lldb::SBValue ReadRootAfresh(lldb::SBValue& frameValue) {
    lldb::SBType type = frameValue.GetType();
    // The name (another locking query) only for the values that are read afresh.
    const char* name = type.IsValid() && TypeLooksObjheaderPtr(type.GetName()) ? frameValue.GetName() : nullptr;
    if (name == nullptr) {
        frameValue.SetPreferSyntheticValue(true);
        return frameValue;
    }
    const lldb::addr_t address = frameValue.GetLoadAddress();
    if (address == LLDB_INVALID_ADDRESS || address == 0) {
        frameValue.SetPreferSyntheticValue(true);
        return frameValue;
    }
    lldb::SBValue fresh = frameValue.CreateValueFromAddress(name, address, type);
    // Asked in the plain form: through the synthetic one, the error would already
    // run the formatter's provider for a value that may be decoded from memory.
    if (fresh.IsValid()) fresh.SetPreferSyntheticValue(false);
    if (!fresh.IsValid() || fresh.GetError().Fail()) fresh = frameValue;  // e.g. held in a register
    fresh.SetPreferSyntheticValue(true);
    return fresh;
}

}  // namespace

const char* OrUnknown(const char* text) { return text != nullptr ? text : "?"; }
std::string NameOf(lldb::SBValue& value) {
    const char* name = value.GetName();
    return name != nullptr ? name : "";
}

lldb::SBValueList FrameVariables(lldb::SBFrame& frame) { return frame.GetVariables(true, true, false, true); }

// A frame variable without its formatter (synthetic) form. The frame's value
// object may be a previous stop's (see ReadRootAfresh), and any question through
// the synthetic form would build a provider there only to be thrown away: names,
// scope, declarations and raw values read the same without it, and rows and
// children come from RootForStop.
lldb::SBValue FrameVariableAt(lldb::SBValueList& list, uint32_t index) {
    lldb::SBValue value = list.GetValueAtIndex(index);
    if (value.IsValid()) value.SetPreferSyntheticValue(false);
    return value;
}

lldb::SBValue RootForStop(DebugEngine::Impl& impl, lldb::SBThread& thread, uint32_t frameIndex, uint32_t rawIndex,
                          lldb::SBValue& frameValue) {
    // The process's unique id keeps a later process's equal stop ids apart.
    lldb::SBProcess process = thread.GetProcess();
    const uint64_t stopId = (static_cast<uint64_t>(static_cast<uint32_t>(process.GetUniqueID())) << 32) |
                            process.GetStopID();
    const FrameVariableKey key{thread.GetThreadID(), frameIndex, rawIndex};
    {
        std::lock_guard<std::mutex> lock(impl.mutex);
        if (const lldb::SBValue* cached = impl.rootValues.Find(stopId, key)) return *cached;
    }
    lldb::SBValue fresh = ReadRootAfresh(frameValue);
    std::lock_guard<std::mutex> lock(impl.mutex);
    impl.rootValues.Store(stopId, key, fresh);
    return fresh;
}

}  // namespace lldb_debug
