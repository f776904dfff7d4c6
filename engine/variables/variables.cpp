// Frame variable pages (filtered once per frame, converted per page), variable
// children by id, ranges of children and lookup by dotted name path.
#include <cstdio>

#include "variables/child_path.h"
#include "session/engine_impl.h"
#include "support/env_switches.h"
#include "stack/thread_lookup.h"
#include "support/log.h"
#include "variables/kotlin_field_storage.h"
#include "variables/kotlin_memory_objects.h"
#include "kotlin/kotlin_object_decoding.h"
#include "variables/scalar_array_children.h"
#include "variables/sbvalue_to_variable.h"
#include "variables/variable_ids.h"

namespace lldb_debug {
namespace {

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

// The thread a page reads, as the request picked it.
struct PageThread {
    int32_t asked;     // the request's thread number, for the diagnostic lines
    int32_t idThread;  // the thread number its variable ids carry
    const char* label;
    lldb::SBThread thread;
};

// Validates the picked thread and its frame and writes the engine-flow line.
bool PickVariablesPageThreadAndFrame(const PageThread& pick, int32_t f, lldb::SBFrame* frame) {
    const int32_t t = pick.asked;
    lldb::SBThread thread = pick.thread;
    if (!thread.IsValid()) {
        LogFlow("[ENGINE_FLOW][getVariables] FAIL no thread T%d F%d (after %s)\n", t, f, pick.label);
        return false;
    }
    *frame = thread.GetFrameAtIndex(static_cast<uint32_t>(f));
    if (!frame->IsValid()) {
        LogFlow("[ENGINE_FLOW][getVariables] FAIL invalid frame T%d F%d lldb_tid=%llu pick=%s\n", t, f,
                static_cast<unsigned long long>(thread.GetThreadID()), pick.label);
        return false;
    }
    LogFlow("[ENGINE_FLOW][getVariables] T%d F%d pick=%s lldb_tid=%llu pc=0x%llx fn=%s\n", t, f, pick.label,
            static_cast<unsigned long long>(thread.GetThreadID()), static_cast<unsigned long long>(frame->GetPC()),
            OrUnknown(frame->GetFunctionName()));
    return true;
}

struct LogVariablesPageRawLocalsDiagParams {
    int32_t t;
    int32_t f;
    lldb::SBThread* thread;
    lldb::SBFrame* frame;
    lldb::SBValueList* list;
    uint32_t rawCount;
};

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

struct BuildVariablesPageFilteredIndicesParams {
    lldb::SBThread* thread;
    lldb::SBFrame* frame;
    lldb::SBValueList* list;
    uint32_t rawCount;
    int32_t frameIndex;
    std::vector<uint32_t>* out;
    // Set to true when filtering ran in full (and so prepared the list's values for reading).
    bool* filtered;
    // Set to the layout the indices came from: made now, or by an earlier stop at this pc.
    std::shared_ptr<const FrameLayout>* layout;
};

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

struct AppendVariablesPageResultSliceParams {
    int32_t t;
    int32_t f;
    lldb::SBThread* thread;
    lldb::SBFrame* frame;
    lldb::SBValueList* list;
    const std::vector<uint32_t>* indices;
    size_t first;
    size_t end;
    DebugEngine::FrameVariablesPageResult* result;
    // The filtering pass has already switched the list's values to their static form where that reads the same.
    bool valuesPrepared;
    // The list's layout (may be null): its type flags tell which values to switch
    // when they are not prepared, and its rules which rows are plain scalars.
    const FrameLayout* layout;
};

// A plain scalar's row is read from its value, its type and the formatters alone
// (no Kotlin decoding, no switch), so at one stop, with nothing run in between that
// could change the process or the formatters, it is the same row every time. Rows
// whose conversion writes per-row diagnostic lines are always converted.
bool ScalarRowsKept(const FrameLayout* layout) {
    return layout != nullptr && !LogChannelOn(LogChannel::SbvalueToVarTiming) &&
           !LogChannelOn(LogChannel::KotlinTypeResolve);
}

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

// ---- children ----

// Which children of the resolved value are converted: [first, end) of the records
// the full listing would produce. The full listing is first = 0, end = SIZE_MAX.
struct ChildWindow {
    size_t first = 0;
    size_t end = SIZE_MAX;
    bool Wants(size_t position) const { return position >= first && position < end; }
};

std::string JoinPath(const std::vector<int32_t>& path) {
    std::string text;
    for (size_t i = 0; i < path.size(); ++i) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%s%d", i == 0 ? "" : ",", path[i]);
        text += buffer;
    }
    return text;
}

bool IsPointerValue(lldb::SBValue& value) {
    lldb::SBType type = value.GetType();
    return type.IsValid() && type.IsPointerType();
}

std::string ParentTypeText(lldb::SBValue& value) {
    const std::string name = NameOf(value);
    const std::string type = value.GetTypeName() != nullptr ? value.GetTypeName() : "";
    if (!name.empty() && !type.empty()) return name + " " + type;
    return name.empty() ? type : name;
}

// A Kotlin object reference whose fields the formatter already lists while the
// debug information only declares the header type: an "(ObjHeader*)" cast cannot
// parse there, so materialising would only spend two failing evaluations.
bool FormatterListsDeclaredOnlyObject(lldb::SBValue& value, uint32_t count) {
    if (count == 0 || !IsKotlinObjectReference(value)) return false;
    lldb::SBType pointee = value.GetType().GetPointeeType();
    return !pointee.IsValid() || !pointee.IsTypeComplete();
}

// How a resolved value's children are listed. Listing and id lookup both decide
// through this, so an id leads back to the value that was listed under it.
struct ChildEnumeration {
    ChildBranch branch = ChildBranch::DefaultEnum;
    lldb::SBValue enumValue;  // the resolved value, or its non-synthetic form when that lists more
    lldb::SBValue object;     // the materialised object (pointer branches)
    lldb::SBValue list;       // whose children are listed
    uint32_t count = 0;       // children of `list`
    uint32_t resolvedCount = 0;
    bool pointer = false;
    bool kotlinFields = false;  // children are a Kotlin object's fields
};

ChildEnumeration DecideChildEnumeration(lldb::SBFrame& frame, lldb::SBValue resolved) {
    ChildEnumeration e;
    e.enumValue = resolved;
    e.resolvedCount = resolved.GetNumChildren();
    uint32_t used = e.resolvedCount;
    lldb::SBValue ns = resolved.GetNonSyntheticValue();
    if (ns.IsValid()) {
        const uint32_t nsCount = ns.GetNumChildren();
        if (nsCount != 0 && (nsCount > e.resolvedCount || e.resolvedCount == 0)) {
            e.enumValue = ns;
            used = nsCount;
        }
    }
    e.pointer = IsPointerValue(e.enumValue);
    e.kotlinFields = TypeLooksObjheaderPtr(e.enumValue.GetTypeName());
    if (!FormatterListsDeclaredOnlyObject(e.enumValue, used)) {
        if (e.pointer) e.object = KotlinMaterializeObjheaderObject(frame, e.enumValue);
        if (!e.object.IsValid()) e.object = KotlinMaterializeObjheaderFromHeapAddressValue(frame, e.enumValue);
    }
    if (e.object.IsValid()) {
        e.list = PickValueForChildEnumeration(e.object);
        e.count = e.list.GetNumChildren();
        e.branch = DecideChildBranch(true, e.count);
    } else {
        e.list = e.enumValue;
        e.count = used;
        e.branch = ChildBranch::DefaultEnum;
    }
    // Fields of a Kotlin object have no C++ dynamic type; asking the language
    // runtimes for one costs more than making the child itself.
    if (e.kotlinFields) e.list.SetPreferDynamicValue(lldb::eNoDynamicValues);
    return e;
}

// One listed child: the value, or for a Kotlin scalar field the scalar read from
// the storage the formatter's typed pointer points to.
struct ListedChild {
    lldb::SBValue value;
    bool scalarStorage = false;
};

// index -1: the object itself (PointerDerefSingle).
ListedChild ChildOf(ChildEnumeration& e, int32_t index) {
    ListedChild c;
    if (index < 0) {
        if (e.branch == ChildBranch::PointerDerefSingle) c.value = e.object;
        return c;
    }
    c.value = e.list.GetChildAtIndex(static_cast<uint32_t>(index));
    if (e.kotlinFields) {
        lldb::SBValue storage = KotlinScalarStorage(c.value);
        if (storage.IsValid()) {
            c.value = storage;
            c.scalarStorage = true;
        }
    }
    return c;
}

// The root an id names: by index (rebound by name when the raw order changed),
// read afresh for this stop.
lldb::SBValue ResolveIdRoot(DebugEngine::Impl& impl, lldb::SBThread& thread, lldb::SBFrame& frame, uint32_t fid,
                            uint32_t varIndex, const std::string& rootName, const std::vector<int32_t>& path) {
    const bool flow = LogChannelOn(LogChannel::VariableFlow);
    lldb::SBValueList list = FrameVariables(frame);
    const uint32_t size = list.GetSize();
    if (flow) {
        LogWrite(
            "[VAR_FLOW][resolveRoot] frame fn=%s pc=0x%llx vars.GetSize=%u varIndex=%d rootNameLock_len=%zu "
            "childPath_len=%zu\n",
            OrUnknown(frame.GetFunctionName()), static_cast<unsigned long long>(frame.GetPC()), size,
            static_cast<int>(varIndex), rootName.size(), path.size());
    }
    if (varIndex >= size) {
        LogIf(LogChannel::VariableFlow, "[VAR_FLOW][resolveRoot] FAIL varIndex out of range\n");
        return {};
    }
    uint32_t rootIndex = varIndex;
    lldb::SBValue frameValue = FrameVariableAt(list, varIndex);
    if (!frameValue.IsValid()) {
        LogIf(LogChannel::VariableFlow, "[VAR_FLOW][resolveRoot] FAIL GetValueAtIndex invalid\n");
        return {};
    }
    if (!rootName.empty()) {
        const std::string got = NameOf(frameValue);
        if (got != rootName) {
            LogIf(LogChannel::VariableFlow,
                  "[VAR_FLOW][resolveRoot] name mismatch at index: want '%s' got '%s' -> scan by name\n",
                  rootName.c_str(), got.c_str());
            bool rebound = false;
            for (uint32_t k = 0; k < size; ++k) {
                lldb::SBValue candidate = FrameVariableAt(list, k);
                if (candidate.IsValid() && NameOf(candidate) == rootName) {
                    frameValue = candidate;
                    rootIndex = k;
                    rebound = true;
                    LogIf(LogChannel::VariableFlow, "[VAR_FLOW][resolveRoot] re-bound root at k=%u\n", k);
                    break;
                }
            }
            if (!rebound) {
                LogIf(LogChannel::VariableFlow, "[VAR_FLOW][resolveRoot] name re-scan FAILED (keep index root)\n");
            }
        }
    }
    return RootForStop(impl, thread, fid, rootIndex, frameValue);
}

// The child path from step `from` on, starting at `start`, each step decided as
// the listing of that parent decides.
ListedChild WalkIdPath(lldb::SBFrame& frame, lldb::SBValue start, const std::vector<int32_t>& path, size_t from) {
    const bool flow = LogChannelOn(LogChannel::VariableFlow);
    ListedChild current;
    current.value = start;
    if (flow) {
        LogWrite("[VAR_FLOW][resolveRoot] after root pick name='%s' type='%s' isPtr=%d numChildren=%u\n",
                 NameOf(current.value).c_str(), OrUnknown(current.value.GetTypeName()),
                 IsPointerValue(current.value) ? 1 : 0, current.value.GetNumChildren());
    }
    size_t k = from;
    while (k < path.size()) {
        // A scalar read from its storage lists nothing, so no listed id goes below it.
        ChildEnumeration parent;
        size_t consumed = 0;
        int32_t childIndex = 0;
        if (!current.scalarStorage) parent = DecideChildEnumeration(frame, current.value);
        if (current.scalarStorage || !ConsumeChildPath(parent.branch, path, k, &consumed, &childIndex)) {
            LogIf(LogChannel::VariableFlow, "[VAR_FLOW][resolveRoot] FAIL at path step %zu idx=%d\n", k, path[k]);
            return {};
        }
        LogIf(LogChannel::VariableFlow, "[VAR_FLOW][resolveRoot] path[%zu] idx=%d -> %s child %d\n", k, path[k],
              ChildBranchLabel(parent.branch), childIndex);
        current = ChildOf(parent, childIndex);
        if (!current.value.IsValid()) {
            LogIf(LogChannel::VariableFlow, "[VAR_FLOW][resolveRoot] FAIL at path step %zu idx=%d\n", k, path[k]);
            return {};
        }
        k += consumed;
        if (flow) {
            LogWrite("[VAR_FLOW][resolveRoot] after step name='%s' numChildren=%u\n", NameOf(current.value).c_str(),
                     current.value.GetNumChildren());
        }
    }
    LogIf(LogChannel::VariableFlow, "[VAR_FLOW][resolveRoot] OK\n");
    return current;
}

std::vector<Variable> CollectVariableChildrenBody(DebugEngine::Impl& impl, const std::string& id,
                                                  const ChildWindow& window) {
    // Phase times for the optional timing lines; no clock is read while they are off.
    Stopwatch watch(LogChannelOn(LogChannel::ChildFetchTiming));
    std::vector<Variable> out;
    LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] START id=%s\n", id.c_str());
    lldb::SBProcess process = impl.process;
    if (!process.IsValid()) return out;

    uint32_t tid = 0, fid = 0, varIndex = 0;
    std::vector<int32_t> path;
    std::string rootName;
    if (!ParseVariableId(id, {&tid, &fid, &varIndex, &path, &rootName})) {
        LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] ParseVariableId FAILED\n");
        return out;
    }
    if (LogChannelOn(LogChannel::VariableFlow)) {
        LogWrite("[VAR_FLOW][getVariableChildren] parsed tid=%d fid=%d varIndex=%d rootNameLock_len=%zu path=[%s]\n",
                 static_cast<int>(tid), static_cast<int>(fid), static_cast<int>(varIndex), rootName.size(),
                 JoinPath(path).c_str());
    }
    uint32_t pinnedIndexId = 0;
    lldb::SBThread thread = IndexIdOfThreadNumber(tid, &pinnedIndexId)
                                ? ThreadByIndexId(process, IndexId(pinnedIndexId))
                                : ThreadOfVariableId(process, PositionOrSelected(static_cast<int32_t>(tid)));
    if (!thread.IsValid()) {
        LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] GetThreadAtIndex(%d) invalid\n",
              static_cast<int>(tid));
        return out;
    }
    lldb::SBFrame frame = thread.GetFrameAtIndex(fid);
    if (!frame.IsValid()) {
        LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] GetFrameAtIndex(%d) invalid\n",
              static_cast<int>(fid));
        return out;
    }
    // Counting the frames unwinds the whole stack: only for the log line.
    if (LogChannelOn(LogChannel::VariableFlow)) {
        LogWrite("[VAR_FLOW][getVariableChildren] thread lldb_tid=%llu frames=%u\n",
                 static_cast<unsigned long long>(thread.GetThreadID()), thread.GetNumFrames());
    }

    lldb::SBValue root = ResolveIdRoot(impl, thread, frame, fid, varIndex, rootName, path);
    ListedChild resolved;
    if (root.IsValid()) {
        // Kotlin objects that decode from memory are listed from there, without
        // evaluating anything or waking the formatter script.
        NonSyntheticReads raw(root);
        KotlinMemoryChildRequest request;
        request.frame = &frame;
        request.root = root;
        request.path = &path;
        request.tid = static_cast<int32_t>(tid);
        request.fid = static_cast<int32_t>(fid);
        request.varIndex = static_cast<int32_t>(varIndex);
        request.rootName = &rootName;
        request.first = window.first;
        request.end = window.end;
        KotlinMemoryChildResult memory = ListKotlinMemoryChildren(request);
        raw.Restore();
        size_t walkFrom = 0;
        switch (memory.outcome) {
            case KotlinMemoryOutcome::Listed:
                LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] KOTLIN_MEMORY branch id=%s out=%zu\n",
                      id.c_str(), memory.children.size());
                if (watch.on()) {
                    LogWrite("[TIMING] getVariableChildren branch=KOTLIN_MEMORY id=%s total_ms=%.3f n=%zu\n",
                             id.c_str(), watch.ElapsedMs(), memory.children.size());
                    LogFlush();
                }
                return std::move(memory.children);
            case KotlinMemoryOutcome::Failed:
                LogIf(LogChannel::VariableChildrenDiag, "[VAR_FLOW][getVariableChildren] resolveRoot failed id=%s\n",
                      id.c_str());
                return out;
            case KotlinMemoryOutcome::Handoff:
                root = memory.handoff;
                walkFrom = memory.consumed;
                break;
            case KotlinMemoryOutcome::NotApplicable:
                break;
        }
        if (root.IsValid()) resolved = WalkIdPath(frame, root, path, walkFrom);
    }
    if (!resolved.value.IsValid()) {
        LogIf(LogChannel::VariableChildrenDiag, "[VAR_FLOW][getVariableChildren] resolveRoot failed id=%s\n",
              id.c_str());
        return out;
    }
    // A Kotlin scalar shown from its storage has nothing below it.
    if (resolved.scalarStorage) return out;
    const double resolveMs = watch.LapMs();

    ChildEnumeration e = DecideChildEnumeration(frame, resolved.value);
    const double pickMs = watch.LapMs();
    if (LogChannelOn(LogChannel::VariableChildrenDiag)) {
        lldb::SBValue ns = resolved.value.GetNonSyntheticValue();
        const bool switched = ns.IsValid() && ns.GetNumChildren() != e.resolvedCount;
        LogWrite(
            "[VAR_FLOW][getVariableChildren] enum id=%s fn=%s rootLock_len=%zu root=%s type=%s numChild(syn)=%u "
            "numChild(used)=%u nonSynSwitch=%d\n",
            id.c_str(), OrUnknown(frame.GetFunctionName()), rootName.size(), OrUnknown(e.enumValue.GetName()),
            OrUnknown(e.enumValue.GetTypeName()), e.resolvedCount, e.enumValue.GetNumChildren(), switched ? 1 : 0);
    }
    const std::string parentType = ParentTypeText(e.enumValue);

    double sumChildMs = 0;
    double sumConvertMs = 0;
    auto makeId = [&](ChildBranch branch, uint32_t i) {
        std::vector<int32_t> childPath = path;
        const std::vector<int32_t> suffix = ChildPathSuffix(branch, i);
        childPath.insert(childPath.end(), suffix.begin(), suffix.end());
        return MakeVariableId(static_cast<int32_t>(tid), static_cast<int32_t>(fid), static_cast<int32_t>(varIndex),
                              childPath, rootName);
    };
    // Lists children [0, n) of the enumeration, converting only the window. A child
    // that LLDB cannot produce is left out, so positions count valid children only
    // and a window selects exactly what slicing the full list would.
    auto listChildren = [&](uint32_t n, bool logEach) {
        size_t position = 0;
        uint32_t i = 0;
        // LLDB makes every child of a plain (non-synthetic) value below its count, so
        // a window can start at its own index; a formatter's children may be missing
        // and are counted one by one.
        if (window.first > 0 && !e.list.IsSynthetic() && window.first < n) {
            i = static_cast<uint32_t>(window.first);
            position = window.first;
        }
        for (; i < n && position < window.end; ++i) {
            watch.LapMs();
            ListedChild child = ChildOf(e, static_cast<int32_t>(i));
            sumChildMs += watch.LapMs();
            if (!child.value.IsValid()) continue;
            if (!window.Wants(position++)) continue;
            const std::string childId = makeId(e.branch, i);
            Variable record = child.scalarStorage
                                  ? KotlinScalarStorageToVariable(frame, child.value, childId, parentType)
                                  : SbValueToVariable(frame, child.value, childId, parentType);
            sumConvertMs += watch.LapMs();
            if (logEach) {
                LogIf(LogChannel::VariableFlow,
                      "[VAR_FLOW][getVariableChildren]   [%u] child id=%s name=%s hasChildren=%d numChildren=%d\n", i,
                      childId.c_str(), record.name.empty() ? "?" : record.name.c_str(), record.hasChildren ? 1 : 0,
                      static_cast<int>(record.numChildren));
            }
            out.push_back(std::move(record));
        }
    };

    // An array of scalars is read with one memory read and formatted from the bytes.
    auto listScalarArray = [&](lldb::SBValue& array, uint32_t n) {
        watch.LapMs();
        const size_t before = out.size();
        ScalarArrayChildrenRequest request;
        request.frame = &frame;
        request.array = &array;
        request.childCount = n;
        request.first = window.first;
        request.end = window.end;
        request.parentTypeName = &parentType;
        request.idOf = [&](uint32_t index) { return makeId(e.branch, index); };
        if (!AppendScalarArrayChildren(request, &out)) return false;
        sumConvertMs += watch.LapMs();
        if (LogChannelOn(LogChannel::VariableFlow)) {
            for (size_t k = before; k < out.size(); ++k) {
                const Variable& record = out[k];
                LogWrite("[VAR_FLOW][getVariableChildren]   [%zu] child id=%s name=%s hasChildren=%d numChildren=%d\n",
                         window.first + (k - before), record.variableId.c_str(),
                         record.name.empty() ? "?" : record.name.c_str(), record.hasChildren ? 1 : 0,
                         static_cast<int>(record.numChildren));
            }
        }
        return true;
    };

    if (e.branch == ChildBranch::PointerDerefSingle) {
        const std::string childId = makeId(e.branch, 0);
        watch.LapMs();
        if (window.Wants(0)) {
            Variable record = SbValueToVariable(frame, e.object, childId, parentType);
            record.name = "*" + record.name;
            out.push_back(std::move(record));
        }
        const double convertMs = watch.LapMs();
        LogIf(LogChannel::VariableFlow,
              "[VAR_FLOW][getVariableChildren] POINTER branch -> 1 synthetic child *deref child_variableId=%s\n",
              childId.c_str());
        if (watch.on()) {
            LogWrite(
                "[TIMING] getVariableChildren branch=POINTER_DEREF_SINGLE id=%s resolve_ms=%.3f "
                "enum_pick_ms=%.3f sbValueToVariable_ms=%.3f total_ms=%.3f\n",
                id.c_str(), resolveMs, pickMs, convertMs, watch.ElapsedMs());
            LogFlush();
        }
        return out;
    }
    if (e.branch == ChildBranch::PointerDerefMulti) {
        listChildren(e.count, false);
        if (watch.on()) {
            LogWrite(
                "[TIMING] getVariableChildren branch=POINTER_DEREF_MULTI id=%s resolve_ms=%.3f enum_pick_ms=%.3f "
                "sum_GetChildAtIndex_ms=%.3f sum_sbValueToVariable_ms=%.3f total_ms=%.3f nd=%u\n",
                id.c_str(), resolveMs, pickMs, sumChildMs, sumConvertMs, watch.ElapsedMs(), e.count);
            LogFlush();
        }
        return out;
    }

    if (e.pointer) {
        LogIf(LogChannel::VariableFlow,
              "[VAR_FLOW][getVariableChildren] POINTER materialize invalid (ObjHeader* expr fallback also failed)\n");
    }
    watch.LapMs();
    const uint32_t n = e.count;
    const double countMs = watch.LapMs();
    LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] iterating GetChildAtIndex n=%u\n", n);
    if (!listScalarArray(e.list, n)) listChildren(n, true);
    LogIf(LogChannel::VariableFlow, "[VAR_FLOW][getVariableChildren] END count=%zu id=%s\n", out.size(), id.c_str());
    if (watch.on()) {
        LogWrite(
            "[TIMING] getVariableChildren branch=DEFAULT_ENUM id=%s resolve_ms=%.3f enum_pick_ms=%.3f "
            "GetNumChildren_ms=%.3f sum_GetChildAtIndex_ms=%.3f sum_sbValueToVariable_ms=%.3f total_ms=%.3f "
            "n=%u out=%zu\n",
            id.c_str(), resolveMs, pickMs, countMs, sumChildMs, sumConvertMs, watch.ElapsedMs(), n, out.size());
        LogFlush();
    }
    return out;
}

// Finds each further name among the children a listing of the current value would
// show, and appends the path indices that listing gives them.
bool WalkVariablePathAfterRoot(lldb::SBFrame& frame, lldb::SBValue value, const std::vector<std::string>& names,
                               std::vector<int32_t>* indices) {
    ListedChild current;
    current.value = value;
    for (size_t k = 1; k < names.size(); ++k) {
        if (current.scalarStorage) return false;
        ChildEnumeration e = DecideChildEnumeration(frame, current.value);
        if (e.branch == ChildBranch::PointerDerefSingle || e.count == 0) return false;
        bool found = false;
        for (uint32_t i = 0; i < e.count; ++i) {
            ListedChild child = ChildOf(e, static_cast<int32_t>(i));
            if (child.value.IsValid() && NameOf(child.value) == names[k]) {
                const std::vector<int32_t> suffix = ChildPathSuffix(e.branch, i);
                indices->insert(indices->end(), suffix.begin(), suffix.end());
                current = child;
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

std::vector<std::string> SplitDottedPath(const std::string& path) {
    std::vector<std::string> names;
    size_t i = 0;
    while (i < path.size()) {
        if (path[i] == ' ' || path[i] == '.') {
            ++i;
            continue;
        }
        size_t dot = path.find('.', i);
        if (dot == std::string::npos) dot = path.size();
        names.push_back(path.substr(i, dot - i));
        i = dot;
    }
    return names;
}

}  // namespace

namespace {

DebugEngine::FrameVariablesPageResult CollectVariablesPage(DebugEngine::Impl& impl, PageThread& pick,
                                                           int32_t frameIndex, int32_t offset, int32_t count) {
    const int32_t threadIndex = pick.asked;
    DebugEngine::FrameVariablesPageResult result;
    if (offset < 0) offset = 0;
    lldb::SBFrame frame;
    if (!PickVariablesPageThreadAndFrame(pick, frameIndex, &frame)) return result;
    lldb::SBThread& sbThread = pick.thread;
    lldb::SBValueList list = FrameVariables(frame);
    const uint32_t rawCount = list.GetSize();
    LogVariablesPageRawLocalsDiag({threadIndex, frameIndex, &sbThread, &frame, &list, rawCount});
    std::vector<uint32_t> indices;
    bool filtered = false;
    std::shared_ptr<const FrameLayout> layout;
    BuildVariablesPageFilteredIndices(impl,
                                      {&sbThread, &frame, &list, rawCount, frameIndex, &indices, &filtered, &layout});
    result.totalFiltered = static_cast<int32_t>(indices.size());
    const SliceBounds slice = ClampSlice(indices.size(), offset, count);
    if (slice.end > slice.first) {
        result.variables.reserve(slice.end - slice.first);
        AppendVariablesPageResultSlice(impl, {pick.idThread, frameIndex, &sbThread, &frame, &list, &indices,
                                              slice.first, slice.end, &result, filtered, layout.get()});
        if (LogChannelOn(LogChannel::VariableFlow)) {
            LogWrite("[VAR_FLOW][getVariables] END page=%zu total_filtered=%d\n", result.variables.size(),
                     result.totalFiltered);
        }
    }
    return result;
}

}  // namespace

DebugEngine::FrameVariablesPageResult DebugEngine::GetVariablesPage(PositionOrSelected thread, int32_t frameIndex,
                                                                    int32_t offset, int32_t count) const {
    lldb::SBProcess process = impl->process;
    if (!process.IsValid()) return {};
    PageThread pick{thread.value, thread.value, "", {}};
    pick.thread = PickThreadZeroMeansSelected(process, thread, &pick.label);
    return CollectVariablesPage(*impl, pick, frameIndex, offset, count);
}

DebugEngine::FrameVariablesPageResult DebugEngine::GetVariablesPage(ThreadPosition position, int32_t frameIndex,
                                                                    int32_t offset, int32_t count) const {
    lldb::SBProcess process = impl->process;
    if (!process.IsValid()) return {};
    // Its ids name the thread by index id, so they keep reading it when the
    // selection or the thread's place in the list changes.
    lldb::SBThread thread = ThreadAtPosition(process, position);
    const int32_t pinned = thread.IsValid() ? ThreadNumberOfIndexId(thread.GetIndexID()) : -1;
    PageThread pick{position.value, pinned >= 0 ? pinned : position.value, "GetThreadAtIndex", thread};
    return CollectVariablesPage(*impl, pick, frameIndex, offset, count);
}

std::vector<Variable> DebugEngine::GetVariables(PositionOrSelected thread, int32_t frameIndex) const {
    return GetVariablesPage(thread, frameIndex, 0, 2147483647).variables;
}

std::vector<Variable> DebugEngine::GetVariables(ThreadPosition position, int32_t frameIndex) const {
    return GetVariablesPage(position, frameIndex, 0, 2147483647).variables;
}

void DebugEngine::ClearFrameVariablesPageCache() {
    if (!impl) return;
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->pageCacheStop = 0;
    impl->pageCacheRawCount = 0;
    impl->pageCacheIndices.clear();
    impl->pageCacheLayout.reset();
    impl->pageCacheFrameIndex = -1;
    impl->pageCacheThreadId = 0;
    impl->pageCachePc = 0;
    impl->rootValues.Clear();
    impl->scalarRows.Clear();
}

std::vector<Variable> DebugEngine::GetVariableChildren(const std::string& variableId) const {
    return CollectVariableChildrenBody(*impl, variableId, ChildWindow{});
}

std::vector<Variable> DebugEngine::GetVariableChildrenRange(const std::string& variableId, int32_t start,
                                                            int32_t count) const {
    if (count <= 0 || start < 0) return {};
    ChildWindow window;
    window.first = static_cast<size_t>(start);
    window.end = window.first + static_cast<size_t>(count);
    return CollectVariableChildrenBody(*impl, variableId, window);
}

std::vector<Variable> DebugEngine::GetChildVariablesByPath(PositionOrSelected pick, int32_t frameIndex,
                                                           const std::string& path) const {
    lldb::SBProcess process = impl->process;
    if (!process.IsValid() || path.empty()) return {};
    const std::vector<std::string> names = SplitDottedPath(path);
    if (names.empty()) return {};
    // The id built below is resolved with the page's thread pick, so the root is looked up there too.
    lldb::SBThread thread = PickThreadZeroMeansSelected(process, pick);
    if (!thread.IsValid()) return {};
    const int32_t threadIndex = pick.value;
    lldb::SBFrame frame = thread.GetFrameAtIndex(static_cast<uint32_t>(frameIndex));
    if (!frame.IsValid()) return {};
    lldb::SBValueList list = FrameVariables(frame);
    const uint32_t size = list.GetSize();
    const StopPosition stop = ReadStopPosition(frame);
    for (uint32_t k = 0; k < size; ++k) {
        lldb::SBValue value = FrameVariableAt(list, k);
        if (!value.IsValid() || NameOf(value) != names[0] || !value.IsInScope() || !ReachedBySourceOrder(stop, value)) {
            continue;
        }
        std::vector<int32_t> indices;
        if (names.size() > 1) {
            lldb::SBValue root = RootForStop(*impl, thread, static_cast<uint32_t>(frameIndex), k, value);
            NonSyntheticReads raw(root);
            const KotlinMemoryOutcome memory = KotlinMemoryNamePath(frame, root, names, &indices);
            raw.Restore();
            if (memory == KotlinMemoryOutcome::Failed) return {};
            if (memory == KotlinMemoryOutcome::NotApplicable &&
                !WalkVariablePathAfterRoot(frame, root, names, &indices)) {
                return {};
            }
        }
        return GetVariableChildren(MakeVariableId(threadIndex, frameIndex, static_cast<int32_t>(k), indices, names[0]));
    }
    return {};
}

}  // namespace lldb_debug
