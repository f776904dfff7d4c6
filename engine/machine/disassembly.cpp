// Instruction windows around a frame's program counter and runs of instructions
// from a load address, each row with its bytes read from the process.
#include "machine/disassembly_window.h"
#include "state/engine_impl.h"
#include "stack/thread_lookup.h"
#include "support/log.h"

namespace lldb_debug {

namespace {

using Rows = std::vector<DebugEngine::DisassemblyInstruction>;

// The frame both views work on; a non-zero thread id also becomes LLDB's selected
// thread. False when there is no process, thread or frame.
bool SelectThreadAndFrameForDisassembly(lldb::SBProcess& process, ThreadId threadId, int32_t frameIndex,
                                        lldb::SBFrame& frame) {
    // The two views share this lookup, so they agree on which thread and frame a frame index
    // refers to.
    if (!process.IsValid()) return false;
    lldb::SBThread thread = ThreadWithIdElseSelected(process, threadId);
    if (!thread.IsValid()) return false;
    // A negative frame index counts as the innermost frame, so -1 reads frame 0.
    const uint32_t index = frameIndex < 0 ? 0u : static_cast<uint32_t>(frameIndex);
    // LLDB's thread selection changes only when the caller names a thread; with no id, the
    // selection stays as it was.
    if (!threadId.IsNone()) process.SetSelectedThread(thread);
    frame = thread.GetFrameAtIndex(index);
    // An index past the end of the stack falls back to the thread's selected frame, so a stale
    // frame index still yields a window.
    if (!frame.IsValid()) frame = thread.GetSelectedFrame();
    return frame.IsValid();
}

// Resolves each row to a load address through the target, so the search compares in the same
// address space as frame.GetPC().
PcPosition FindPcIndexInInstructions(lldb::SBTarget& target, lldb::SBInstructionList& list, uint64_t pc) {
    return FindPcPosition(
        static_cast<uint32_t>(list.GetSize()),
        [&](uint32_t i) { return list.GetInstructionAtIndex(i).GetAddress().GetLoadAddress(target); }, pc);
}

// The caller keeps index below list.GetSize(), so size - 1 is passed only after the list is known
// to be non-empty.
uint64_t LoadAddressAt(lldb::SBTarget& target, lldb::SBInstructionList& list, size_t index) {
    return list.GetInstructionAtIndex(static_cast<uint32_t>(index)).GetAddress().GetLoadAddress(target);
}

// LLDB can hand back null for mnemonic, operands or comment, and building a std::string from null
// is undefined, so null becomes "".
std::string TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Fills one row from a decoded instruction. machineCode stays empty when the byte size is outside
// 1..kMachineCodeMaxBytes or the memory read returns nothing or fails.
void AppendDisassemblyRowForInstruction(lldb::SBTarget& target, lldb::SBProcess& process,
                                        lldb::SBInstruction instruction, uint64_t pc, Rows& rows) {
    DebugEngine::DisassemblyInstruction row;
    row.address = instruction.GetAddress().GetLoadAddress(target);
    row.mnemonic = TextOrEmpty(instruction.GetMnemonic(target));
    row.operands = TextOrEmpty(instruction.GetOperands(target));
    row.comment = TextOrEmpty(instruction.GetComment(target));
    // Only an instruction starting exactly at the pc is marked, so a pc inside an instruction
    // marks no row.
    row.currentInstruction = row.address == pc;
    const size_t size = instruction.GetByteSize();
    if (MachineCodeSizeShown(size)) {
        // The buffer is sized to the largest shown size, and MachineCodeSizeShown has already
        // bounded size, so ReadMemory of size bytes stays inside it.
        uint8_t bytes[kMachineCodeMaxBytes] = {};
        lldb::SBError error;
        const size_t read = process.ReadMemory(row.address, bytes, size, error);
        // A short read formats only the bytes that arrived. For example, a 4-byte instruction with
        // 2 bytes read shows two hex pairs.
        if (read != 0 && error.Success()) row.machineCode = FormatMachineCode(bytes, read < size ? read : size);
    }
    rows.push_back(std::move(row));
}

}  // namespace

// Decodes a first run, then up to three corrective reads: from the pc when the pc was missed, from
// a back-off address when too few rows precede it, and again from the window's first row when too
// few follow it. Every replacement needs a non-empty list, so the final list is never empty.
std::vector<DebugEngine::DisassemblyInstruction> DebugEngine::DisassembleAroundFrame(ThreadId threadId,
                                                                                     int32_t frameIndex,
                                                                                     int32_t before,
                                                                                     int32_t after) {
    Rows rows;
    lldb::SBTarget& target = impl->target;
    if (!target.IsValid()) return rows;
    SyncProcessFromTarget();
    lldb::SBProcess& process = impl->process;
    lldb::SBFrame frame;
    if (!SelectThreadAndFrameForDisassembly(process, threadId, frameIndex, frame)) return rows;
    // The pc as a number is used for matching rows; pcAddress as an SBAddress is used to start
    // reads.
    const uint64_t pc = frame.GetPC();
    lldb::SBAddress pcAddress = frame.GetPCAddress();
    if (!pcAddress.IsValid()) return rows;

    // Decoding from the function start keeps instruction boundaries right on
    // variable-length instruction sets; code without a function starts at the pc.
    lldb::SBAddress startAddress = pcAddress;
    lldb::SBFunction function = frame.GetFunction();
    if (function.IsValid()) {
        lldb::SBAddress functionStart = function.GetStartAddress();
        if (functionStart.IsValid()) startAddress = functionStart;
    }

    // For before=10 and after=20: count=31, firstRead=min(10+31+64,4096)=105,
    // rereadCount=max(31,94)=94, backoffCount=max(31,286)=286.
    const DisasmWindowPlan plan = PlanDisasmWindow(before, after);
    lldb::SBInstructionList list = target.ReadInstructions(startAddress, plan.firstRead);
    // If nothing decodes from the function start, it falls back to just the window's count from
    // the pc.
    if (list.GetSize() == 0) list = target.ReadInstructions(pcAddress, plan.count);
    if (list.GetSize() == 0) return rows;

    PcPosition position = FindPcIndexInInstructions(target, list, pc);
    const bool beyond = LoadAddressAt(target, list, list.GetSize() - 1) < pc;
    // The pc is not on a decoded boundary, or the run ended below it, as in a function longer than
    // firstRead.
    if (!position.found || beyond) {
        // A run started at the pc puts it at index 0, which usually leaves nothing before it and
        // sends control into the back-off step below.
        lldb::SBInstructionList fromPc = target.ReadInstructions(pcAddress, plan.rereadCount);
        if (fromPc.GetSize() != 0) {
            list = fromPc;
            position = FindPcIndexInInstructions(target, list, pc);
        }
    }

    // Too few instructions before the pc: decode from further back and keep the
    // result only when it meets the pc on an instruction boundary.
    if (position.found && position.index < plan.before) {
        lldb::SBAddress backStart;
        // For pc=0x1000 and before=10: the distance is (10+128)*4=552=0x228, so the start is 0xdd8
        // (already 4-aligned).
        backStart.SetLoadAddress(DisasmBackoffStart(pc, plan.before), target);
        lldb::SBInstructionList backList = target.ReadInstructions(backStart, plan.backoffCount);
        if (backList.GetSize() != 0) {
            const PcPosition backPosition = FindPcIndexInInstructions(target, backList, pc);
            // A back-off run that decodes out of step lands beside the pc rather than on it, so it
            // is dropped and the current list is kept.
            if (backPosition.found && backPosition.index >= plan.before) {
                list = backList;
                position = backPosition;
            }
        }
    }

    // A pc near the end of the first read would leave the window short after it
    // although the code goes on: decode the window again from its first row, a
    // known instruction boundary, and keep that when it reaches further.
    if (position.found && static_cast<uint64_t>(position.index) + plan.after >= list.GetSize()) {
        // This is the window's first row index. For pc index 50 and before 10 it is 40; for index
        // 5 it is 0.
        const uint32_t from = position.index > plan.before ? position.index - plan.before : 0;
        lldb::SBInstructionList again =
            target.ReadInstructions(list.GetInstructionAtIndex(from).GetAddress(), plan.count);
        const PcPosition againPosition = FindPcIndexInInstructions(target, again, pc);
        // The new run must be longer than the old list's tail from `from`, so it reaches past the
        // old end.
        if (againPosition.found && again.GetSize() > list.GetSize() - from) {
            list = again;
            position = againPosition;
        }
    }

    // The list is non-empty here, so size - 1 in the log and in DisasmWindowRows cannot wrap.
    const uint32_t size = static_cast<uint32_t>(list.GetSize());
    if (LogChannelOn(LogChannel::EngineFlow)) {
        LogWrite(
            "[ENGINE_FLOW][disassembleAroundFrame] pc=0x%llx rows=%u pc_found=%d pc_index=%u "
            "window=[0x%llx,0x%llx] requested(before=%d,after=%d)\n",
            static_cast<unsigned long long>(pc), size, position.found ? 1 : 0, position.index,
            static_cast<unsigned long long>(LoadAddressAt(target, list, 0)),
            static_cast<unsigned long long>(LoadAddressAt(target, list, size - 1)), static_cast<int>(plan.before),
            static_cast<int>(plan.after));
    }

    // When the pc was never matched, position.index is the last row at or below the pc, and the
    // window centres there. For index 50, before 10, after 20 and size 60, the rows are 40..59.
    const DisasmRowRange range = DisasmWindowRows(position.index, plan.before, plan.after, size);
    // from <= pc index <= to always holds, so this count is at least 1.
    rows.reserve(range.to - range.from + 1);
    for (uint32_t i = range.from; i <= range.to; ++i) {
        AppendDisassemblyRowForInstruction(target, process, list.GetInstructionAtIndex(i), pc, rows);
    }
    return rows;
}

// Decodes a run of instructions starting at any load address. The frame is used only to learn the
// pc that marks the current row, although a non-zero thread id still selects that thread.
std::vector<DebugEngine::DisassemblyInstruction> DebugEngine::DisassembleFromLoadAddress(uint64_t loadAddress,
                                                                                         uint32_t count,
                                                                                         ThreadId threadId,
                                                                                         int32_t frameIndex) {
    Rows rows;
    lldb::SBTarget& target = impl->target;
    // A zero address or zero count returns no rows before the process is touched.
    if (loadAddress == 0 || count == 0 || !target.IsValid()) return rows;
    SyncProcessFromTarget();
    lldb::SBProcess& process = impl->process;
    lldb::SBFrame frame;
    // The read does not start at the frame, but without a valid frame the call still returns no
    // rows.
    if (!SelectThreadAndFrameForDisassembly(process, threadId, frameIndex, frame)) return rows;
    const uint64_t pc = frame.GetPC();
    lldb::SBAddress address;
    address.SetLoadAddress(loadAddress, target);
    if (!address.IsValid()) return rows;

    // The count is capped at the read cap, so a request for 10000 decodes at most 4096.
    const uint32_t requested = DisasmRunCount(count);
    lldb::SBInstructionList list = target.ReadInstructions(address, requested);
    const size_t size = list.GetSize();
    if (size == 0) return rows;
    rows.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        AppendDisassemblyRowForInstruction(target, process, list.GetInstructionAtIndex(static_cast<uint32_t>(i)), pc,
                                           rows);
    }

    if (LogChannelOn(LogChannel::EngineFlow)) {
        LogWrite(
            "[ENGINE_FLOW][disassembleFromLoadAddress] start=0x%llx pc=0x%llx rows=%zu range=[0x%llx,0x%llx] "
            "requested=%u\n",
            static_cast<unsigned long long>(loadAddress), static_cast<unsigned long long>(pc), rows.size(),
            static_cast<unsigned long long>(rows.empty() ? 0 : rows.front().address),
            static_cast<unsigned long long>(rows.empty() ? 0 : rows.back().address), requested);
    }
    return rows;
}

}  // namespace lldb_debug
