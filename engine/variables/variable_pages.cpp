// Frame variable pages: which raw variables a frame shows (filtered once per list
// layout, reused at later stops) and the rows of one page of them.
#include "variables/variable_pages.h"

#include "support/env_switches.h"
#include "support/log.h"
#include "variables/frame_variable_roots.h"
#include "variables/sbvalue_to_variable.h"
#include "variables/variable_ids.h"

namespace lldb_debug {
namespace {

// Every read of an SBValue that prefers dynamic types first asks the language
// runtimes whether the value could have one (several thousand instructions per
// call). Only pointers and references (C++ and Objective-C) can, so any other value
// reads exactly the same objects without that question: itself, its non-synthetic
// form and its type. The setting lives in the page's own list, which ends with the
// page.
class StaticFormReads {
    static constexpr uint32_t kMayBeDynamic =
        lldb::eTypeIsPointer | lldb::eTypeIsReference | lldb::eTypeIsObjC | lldb::eTypeIsBlock;

public:
    // Call with the valid values of one list; they all share the list's setting.
    // Returns the type flags of the value's static type (0 when unknown).
    uint32_t Prepare(lldb::SBValue& value) {
        if (!known_) {
            listDynamic_ = value.GetPreferDynamicValue();
            known_ = true;
        }
        if (listDynamic_ == lldb::eNoDynamicValues) return value.GetType().GetTypeFlags();
        value.SetPreferDynamicValue(lldb::eNoDynamicValues);
        const uint32_t flags = value.GetType().GetTypeFlags();
        if (flags == 0 || (flags & kMayBeDynamic) != 0) value.SetPreferDynamicValue(listDynamic_);
        return flags;
    }
    // The same with the flags known from an earlier stop at the same pc.
    void PrepareKnown(lldb::SBValue& value, uint32_t flags) {
        if (!known_) {
            listDynamic_ = value.GetPreferDynamicValue();
            known_ = true;
        }
        if (listDynamic_ == lldb::eNoDynamicValues) return;
        value.SetPreferDynamicValue(flags == 0 || (flags & kMayBeDynamic) != 0 ? listDynamic_ : lldb::eNoDynamicValues);
    }

private:
    bool known_ = false;
    lldb::DynamicValueType listDynamic_ = lldb::eNoDynamicValues;
};

// A root row: converted from the fresh value, with the storage kind of the frame's
// own variable. The page lists in-scope variables only (LLDB applies IsInScope's
// own test to the same frame when it builds the list), so the row is in scope
// without asking again.
Variable RootToVariable(lldb::SBFrame& frame, lldb::SBValue& frameValue, lldb::SBValue& root, const std::string& id) {
    Variable record = InScopeSbValueToVariable(frame, root, id, "");
    record.valueType = ValueTypeFromLldb(static_cast<int>(frameValue.GetValueType()));
    record.isInScope = true;
    return record;
}

// Whether LLDB shows the value as a plain number, character or bool in its default
// format: an enumeration shows enumerator names, a pointer may show a symbol.
bool ValueTextIsPlainScalar(uint32_t typeFlags) {
    constexpr uint32_t kPlain = lldb::eTypeIsBuiltIn | lldb::eTypeIsScalar;
    constexpr uint32_t kNamed = lldb::eTypeIsEnumeration | lldb::eTypeIsPointer | lldb::eTypeIsReference;
    return (typeFlags & kPlain) == kPlain && (typeFlags & kNamed) == 0;
}

// The stop a list is read at. The process's unique id keeps a later process's equal
// stop ids apart.
uint64_t NaturalStopOf(lldb::SBProcess process) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(process.GetUniqueID())) << 32) | process.GetStopID();
}

// False when nothing identifies the module's contents (no UUID): its lists are
// filtered in full at every stop.
bool ReadFrameLayoutKey(lldb::SBTarget& target, lldb::SBFrame& frame, uint64_t pc, const StopPosition& stop,
                        uint32_t rawCount, FrameLayoutKey* key) {
    lldb::SBModule module = frame.GetModule();
    const char* uuid = module.IsValid() ? module.GetUUIDString() : nullptr;
    if (uuid == nullptr || uuid[0] == '\0') return false;
    key->module = uuid;
    lldb::SBFileSpec symbols = module.GetSymbolFileSpec();
    char path[4096];
    if (symbols.IsValid() && symbols.GetPath(path, sizeof path) > 0) {
        key->module += '\n';
        key->module += path;
    }
    lldb::SBBlock block = frame.GetBlock();
    if (block.IsValid() && block.GetNumRanges() > 0) {
        key->blockStart = block.GetRangeStartAddress(0).GetLoadAddress(target);
        key->blockEnd = block.GetRangeEndAddress(0).GetLoadAddress(target);
    }
    key->pc = pc;
    key->line = stop.valid ? stop.line : 0;
    key->column = stop.valid ? stop.column : 0;
    key->rawCount = rawCount;
    return true;
}

std::string NameAt(lldb::SBValueList& list, uint32_t index) {
    lldb::SBValue value = FrameVariableAt(list, index);
    return value.IsValid() ? NameOf(value) : std::string();
}

// Whether the list read now starts and ends with the variables the layout was made from.
bool LayoutFitsList(const FrameLayout& layout, lldb::SBValueList& list, uint32_t rawCount) {
    if (layout.rules.size() != rawCount) return false;
    if (rawCount == 0) return true;
    return NameAt(list, 0) == layout.firstName && NameAt(list, rawCount - 1) == layout.lastName;
}

// What the list's variables are: per variable its static type (with the value
// switched to its static form where that reads the same), its name and, unless the
// name hides it anyway, its declaration.
std::shared_ptr<BlockFacts> ReadBlockFacts(lldb::SBValueList& list, uint32_t rawCount, StaticFormReads& staticForm) {
    auto facts = std::make_shared<BlockFacts>();
    facts->names.resize(rawCount);
    facts->typeFlags.assign(rawCount, 0);
    facts->declarations.resize(rawCount);
    for (uint32_t i = 0; i < rawCount; ++i) {
        lldb::SBValue value = FrameVariableAt(list, i);
        if (!value.IsValid()) continue;  // no name: hidden
        facts->typeFlags[i] = staticForm.Prepare(value);
        const char* name = value.GetName();
        if (name == nullptr) continue;
        facts->names[i] = name;
        if (!ShouldSkipVariableForUI(name, nullptr)) facts->declarations[i] = value.GetDeclaration();
    }
    return facts;
}

// Whether the list read now holds, in order, the variables the facts describe. The
// values are switched to their static form first (from the facts' type flags): asked
// in a dynamic form, even the name would first ask the language runtimes.
bool BlockFactsFitList(const BlockFacts& facts, lldb::SBValueList& list, uint32_t rawCount,
                       StaticFormReads& staticForm) {
    if (facts.names.size() != rawCount) return false;
    for (uint32_t i = 0; i < rawCount; ++i) {
        lldb::SBValue value = FrameVariableAt(list, i);
        if (!value.IsValid()) {
            if (!facts.names[i].empty()) return false;
            continue;
        }
        staticForm.PrepareKnown(value, facts.typeFlags[i]);
        if (NameOf(value) != facts.names[i]) return false;
    }
    return true;
}

// Filters every raw variable from the facts at this stop position, noting per
// variable what decided it; only the value texts of the variables they can hide are
// read. The values have been switched to their static form while the facts were
// read or checked.
std::shared_ptr<FrameLayout> DecideLayout(const BuildVariablesPageFilteredIndicesParams& p, const StopPosition& stop,
                                          const BlockFacts& facts) {
    auto layout = std::make_shared<FrameLayout>();
    layout->rules.assign(p.rawCount, LocalRule::Hidden);
    layout->typeFlags = facts.typeFlags;
    layout->names.resize(p.rawCount);
    if (p.rawCount > 0) {
        layout->firstName = facts.names.front();
        layout->lastName = facts.names.back();
    }
    for (uint32_t i = 0; i < p.rawCount; ++i) {
        const std::string& name = facts.names[i];
        // The list holds in-scope variables only (LLDB applies IsInScope's own test
        // when it builds it), so asking each value again cannot drop one.
        if (ShouldSkipVariableForUI(name.c_str(), nullptr)) continue;
        lldb::SBDeclaration declaration = facts.declarations[i];
        if (!ReachedBySourceOrder(stop, declaration)) continue;
        // The value text (which reads the value from the debuggee) matters only when
        // it could hold one of the hiding words: a builtin number, character or bool
        // never does, and an unreadable one gives no text at all.
        if (ValueTextIsPlainScalar(facts.typeFlags[i])) {
            layout->rules[i] = LocalRule::Shown;
            ++layout->shownCount;
            p.out->push_back(i);
            continue;
        }
        layout->rules[i] = LocalRule::ByValueText;
        layout->names[i] = name;
        ++layout->byValueCount;
        lldb::SBValue value = FrameVariableAt(*p.list, i);
        if (!value.IsValid()) continue;
        if (!ShouldSkipVariableForUI(name.c_str(), value.GetValue())) p.out->push_back(i);
    }
    return layout;
}

}  // namespace

void LogVariablesPageRawLocalsDiag(const LogVariablesPageRawLocalsDiagParams& p) {
    if (p.thread == nullptr || p.frame == nullptr || p.list == nullptr) return;
    if (!LogChannelOn(LogChannel::VariableChildrenDiag)) return;
    LogWrite("[VAR_FLOW][getVariables] START lldb_tid=%llu T%d F%d fn=%s pc=0x%llx raw_count=%u\n",
             static_cast<unsigned long long>(p.thread->GetThreadID()), p.t, p.f, OrUnknown(p.frame->GetFunctionName()),
             static_cast<unsigned long long>(p.frame->GetPC()), p.rawCount);
    const uint32_t shown = p.rawCount < 24 ? p.rawCount : 24;
    for (uint32_t i = 0; i < shown; ++i) {
        lldb::SBValue value = FrameVariableAt(*p.list, i);
        LogWrite("  raw[%u] -> %s\n", i, value.IsValid() ? OrUnknown(value.GetName()) : "?");
    }
    if (p.rawCount > 24) LogWrite("  ... %u total raw locals\n", p.rawCount);
}

void BuildVariablesPageFilteredIndices(DebugEngine::Impl& impl, const BuildVariablesPageFilteredIndicesParams& p) {
    if (p.thread == nullptr || p.frame == nullptr || p.list == nullptr || p.out == nullptr) return;
    const uint64_t threadId = p.thread->GetThreadID();
    const uint64_t pc = p.frame->GetPC();
    const uint64_t stopStamp = NaturalStopOf(p.thread->GetProcess());
    {
        std::lock_guard<std::mutex> lock(impl.mutex);
        if (impl.pageCacheStop == stopStamp && impl.pageCacheThreadId == threadId && impl.pageCachePc == pc &&
            impl.pageCacheFrameIndex == p.frameIndex && impl.pageCacheRawCount == p.rawCount &&
            !impl.pageCacheIndices.empty()) {
            *p.out = impl.pageCacheIndices;
            if (p.layout != nullptr) *p.layout = impl.pageCacheLayout;
        }
    }
    if (!p.out->empty()) return;
    // A later stop at this pc lists the same variables in the same order: what does
    // not depend on a value is taken from the layout made at the first, and only the
    // value texts are judged again.
    // The stop position is read once for the whole frame.
    const StopPosition stop = ReadStopPosition(*p.frame);
    FrameLayoutKey key;
    lldb::SBTarget target = p.thread->GetProcess().GetTarget();
    const bool keyed = !LldbDebugNoFrameLayouts() && ReadFrameLayoutKey(target, *p.frame, pc, stop, p.rawCount, &key);
    std::shared_ptr<const FrameLayout> layout;
    std::shared_ptr<const FrameLayout> used;
    if (keyed) {
        const uint64_t moduleStamp = target.GetNumModules();
        std::lock_guard<std::mutex> lock(impl.mutex);
        impl.frameLayouts.NoteModules(moduleStamp);
        impl.blockFacts.NoteModules(moduleStamp);
        layout = impl.frameLayouts.Find(key);
    }
    if (layout && LayoutFitsList(*layout, *p.list, p.rawCount)) {
        StaticFormReads staticForm;
        *p.out = VisibleIndices(*layout, [&](uint32_t i, const std::string& name) {
            lldb::SBValue value = FrameVariableAt(*p.list, i);
            if (!value.IsValid()) return true;
            staticForm.PrepareKnown(value, layout->typeFlags[i]);
            return ShouldSkipVariableForUI(name.c_str(), value.GetValue());
        });
        used = layout;
        LogIf(LogChannel::VariableFlow,
              "[VAR_FLOW][getVariables] layout reused pc=0x%llx raw_count=%u shown=%zu by_value=%zu\n",
              static_cast<unsigned long long>(pc), p.rawCount, layout->shownCount, layout->byValueCount);
    } else {
        // A first stop at this pc: at another pc of the same block (a step) the
        // variables are known, and only their names are read to confirm it.
        BlockFactsKey blockKey{key.module, key.blockStart, key.blockEnd, p.rawCount};
        const bool blockKeyed =
            keyed && key.blockEnd > key.blockStart && !p.frame->GetFunction().GetIsOptimized();
        std::shared_ptr<const BlockFacts> facts;
        if (blockKeyed) {
            std::lock_guard<std::mutex> lock(impl.mutex);
            facts = impl.blockFacts.Find(blockKey);
        }
        StaticFormReads staticForm;
        if (facts && BlockFactsFitList(*facts, *p.list, p.rawCount, staticForm)) {
            LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariables] block facts reused pc=0x%llx raw_count=%u\n",
                  static_cast<unsigned long long>(pc), p.rawCount);
        } else {
            std::shared_ptr<BlockFacts> read = ReadBlockFacts(*p.list, p.rawCount, staticForm);
            facts = read;
            if (blockKeyed) {
                std::lock_guard<std::mutex> lock(impl.mutex);
                impl.blockFacts.Store(blockKey, std::move(read));
            }
        }
        std::shared_ptr<FrameLayout> made = DecideLayout(p, stop, *facts);
        // Either way every value has been switched to its static form where that reads the same.
        if (p.filtered != nullptr) *p.filtered = true;
        used = made;
        if (keyed) {
            std::lock_guard<std::mutex> lock(impl.mutex);
            impl.frameLayouts.Store(key, std::move(made));
        }
    }
    if (p.layout != nullptr) *p.layout = used;
    std::lock_guard<std::mutex> lock(impl.mutex);
    impl.pageCacheStop = stopStamp;
    impl.pageCacheThreadId = threadId;
    impl.pageCachePc = pc;
    impl.pageCacheFrameIndex = p.frameIndex;
    impl.pageCacheRawCount = p.rawCount;
    impl.pageCacheIndices = *p.out;
    impl.pageCacheLayout = used;
}

namespace {

// A plain scalar's row is read from its value, its type and the formatters alone
// (no Kotlin decoding, no switch), so at one stop, with nothing run in between that
// could change the process or the formatters, it is the same row every time. Rows
// whose conversion writes per-row diagnostic lines are always converted.
bool ScalarRowsKept(const FrameLayout* layout) {
    return layout != nullptr && !LogChannelOn(LogChannel::SbvalueToVarTiming) &&
           !LogChannelOn(LogChannel::KotlinTypeResolve);
}

}  // namespace

void AppendVariablesPageResultSlice(DebugEngine::Impl& impl, const AppendVariablesPageResultSliceParams& p) {
    if (p.thread == nullptr || p.frame == nullptr || p.list == nullptr || p.indices == nullptr || p.result == nullptr) {
        return;
    }
    StaticFormReads staticForm;
    const bool keepRows = ScalarRowsKept(p.layout);
    lldb::SBProcess process = keepRows ? p.thread->GetProcess() : lldb::SBProcess();
    const StopStamp stamp = keepRows ? ReadStopStamp(process, impl.stateGeneration.load()) : StopStamp();
    const uint64_t threadId = keepRows ? p.thread->GetThreadID() : 0;
    for (size_t position = p.first; position < p.end && position < p.indices->size(); ++position) {
        const uint32_t raw = (*p.indices)[position];
        const bool scalar = keepRows && raw < p.layout->rules.size() && p.layout->rules[raw] == LocalRule::Shown;
        const FrameVariableKey key{threadId, static_cast<uint32_t>(p.f), raw};
        if (scalar) {
            Variable row;
            bool found = false;
            {
                std::lock_guard<std::mutex> lock(impl.mutex);
                if (const Variable* kept = impl.scalarRows.Find(stamp, key)) {
                    row = *kept;
                    found = true;
                }
            }
            if (found) {
                row.variableId = MakeVariableId(p.t, p.f, static_cast<int32_t>(raw), {}, row.name);
                p.result->variables.push_back(std::move(row));
                continue;
            }
        }
        lldb::SBValue value = FrameVariableAt(*p.list, raw);
        if (!value.IsValid()) continue;
        if (!p.valuesPrepared) {
            if (p.layout != nullptr && raw < p.layout->typeFlags.size()) {
                staticForm.PrepareKnown(value, p.layout->typeFlags[raw]);
            } else {
                staticForm.Prepare(value);
            }
        }
        lldb::SBValue root = RootForStop(impl, *p.thread, static_cast<uint32_t>(p.f), raw, value);
        const std::string id = MakeVariableId(p.t, p.f, static_cast<int32_t>(raw), {}, NameOf(value));
        p.result->variables.push_back(RootToVariable(*p.frame, value, root, id));
        if (scalar) {
            std::lock_guard<std::mutex> lock(impl.mutex);
            impl.scalarRows.Store(stamp, key, p.result->variables.back());
        }
    }
}

}  // namespace lldb_debug
