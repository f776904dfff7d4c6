// Register sets of one frame.
#include "state/engine_impl.h"
#include "stack/thread_lookup.h"

namespace lldb_debug {

// An exact position: unlike variables and evaluation, 0 is the first thread.
std::vector<RegisterSet> DebugEngine::GetRegisterSets(ThreadPosition position, int32_t frameIndex) {
    // Returns each register set of the frame, with every register's name, textual value and byte
    // size.
    std::vector<RegisterSet> sets;
    lldb::SBProcess process = impl->process;
    // A negative frame index returns nothing here, whereas the disassembly views treat it as frame
    // 0.
    if (!process.IsValid() || frameIndex < 0) return sets;
    lldb::SBThread thread = ThreadAtPosition(process, position);
    if (!thread.IsValid()) return sets;
    // Unlike disassembly, there is no fallback to the selected frame: a missing frame gives no
    // sets.
    lldb::SBFrame frame = thread.GetFrameAtIndex(static_cast<uint32_t>(frameIndex));
    if (!frame.IsValid()) return sets;
    lldb::SBValueList list = frame.GetRegisters();
    const uint32_t count = list.GetSize();
    for (uint32_t i = 0; i < count; ++i) {
        lldb::SBValue entry = list.GetValueAtIndex(i);
        // Invalid sets and registers are skipped, so positions in the result need not match LLDB's
        // list.
        if (!entry.IsValid()) continue;
        RegisterSet set;
        if (const char* name = entry.GetName()) set.name = name;
        const uint32_t n = entry.GetNumChildren();
        set.registers.reserve(n);
        for (uint32_t r = 0; r < n; ++r) {
            lldb::SBValue child = entry.GetChildAtIndex(r);
            if (!child.IsValid()) continue;
            Register reg;
            if (const char* name = child.GetName()) reg.name = name;
            // A register whose value LLDB cannot render keeps an empty value.
            if (const char* value = child.GetValue()) reg.value = value;
            reg.byteSize = static_cast<uint32_t>(child.GetByteSize());
            // Each register also carries its set's name, so it still identifies its set on its
            // own.
            reg.setName = set.name;
            set.registers.push_back(std::move(reg));
        }
        sets.push_back(std::move(set));
    }
    return sets;
}

}  // namespace lldb_debug
