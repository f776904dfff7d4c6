// Raw memory of the stopped process.
#include "state/engine_impl.h"

namespace lldb_debug {

// A request is a Java long: reading more than this in one go is refused rather
// than letting one call allocate arbitrary amounts of memory.
constexpr uint64_t kMaxMemoryReadBytes = 16ull * 1024 * 1024;

Outcome<MemoryBlock> DebugEngine::ReadMemory(uint64_t address, uint64_t size) {
    lldb::SBProcess process = impl->process;
    if (!process.IsValid()) return Fail("no process");
    if (size > kMaxMemoryReadBytes) {
        return Fail("read size " + std::to_string(size) + " exceeds the limit of " +
                    std::to_string(kMaxMemoryReadBytes) + " bytes");
    }
    MemoryBlock block;
    block.address = address;
    if (size == 0) return block;
    block.data.resize(static_cast<size_t>(size), 0);
    lldb::SBError error;
    const size_t got = process.ReadMemory(address, block.data.data(), static_cast<size_t>(size), error);
    // LLDB's text as it is, even an empty one: nothing read is a failure.
    const char* text = error.Fail() ? error.GetCString() : nullptr;
    if (got == 0 && error.Fail()) return Fail(text != nullptr ? text : "");
    block.bytesRead = static_cast<uint32_t>(got);
    if (text != nullptr) block.shortfall = text;
    if (got < size) block.data.resize(got);
    return block;
}

}  // namespace lldb_debug
