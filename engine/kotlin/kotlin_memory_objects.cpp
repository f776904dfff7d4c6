#include "kotlin/kotlin_memory_objects.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "variables/display_formatting.h"
#include "support/env_switches.h"
#include "support/hex_text.h"
#include "kotlin/konan_debug_functions.h"
#include "kotlin/kotlin_object_decoding.h"
#include "variables/sbvalue_to_variable.h"
#include "variables/variable_ids.h"

namespace lldb_debug {
namespace {

// Layout caches of the last few processes, each valid for one stop.
struct StopLayouts {
    uint32_t processId = 0;
    uint32_t stopId = 0;
    std::shared_ptr<KotlinLayoutCache> layouts;
};
constexpr size_t kMaxProcesses = 8;

std::mutex& StopLayoutsMutex() {
    static auto* mutex = new std::mutex;  // never destroyed: engines may outlive static teardown
    return *mutex;
}
std::vector<StopLayouts>& AllStopLayouts() {
    static auto* all = new std::vector<StopLayouts>;
    return *all;
}

// A reference row or child shows the children it has (a boxed scalar its value
// field, a string cut on its row its slices) unless it is the empty-list
// singleton; a reference that is not trusted has none.
void SetExpansion(Variable& record, uint32_t childCount) {
    const bool expands = childCount > 0 && !IsKotlinEmptySingletonCollectionType(record.type.c_str());
    record.hasChildren = expands;
    record.numChildren = expands ? childCount : 0;
}

// Where a walk through decoded memory stands.
struct WalkState {
    enum Kind { Reference, Object, Leaf } kind = Leaf;
    uint64_t reference = 0;          // Reference: the object address
    KotlinObjectSnapshot object;     // Object
};

// The state a field or element leads to: a reference to a decoded object, or a leaf.
WalkState StateOf(const KotlinDecodedValue& value) {
    WalkState state;
    if (value.runtimeType == static_cast<uint8_t>(KotlinRuntimeType::ObjectRef) && value.reference != 0 &&
        value.decodedReference) {
        state.kind = WalkState::Reference;
        state.reference = value.reference;
    }
    return state;
}

// One child at `index`: a field, or an element read alone.
bool DecodeChild(const KotlinMemoryView& view, const KotlinObjectSnapshot& object, int32_t index,
                 KotlinDecodedValue* out) {
    if (index < 0) return false;
    const size_t at = static_cast<size_t>(index);
    std::vector<KotlinDecodedValue> one = DecodeKotlinChildren(view.memory, *view.layouts, object, at, at + 1);
    if (one.size() != 1 || one[0].name.empty()) return false;
    *out = std::move(one[0]);
    return true;
}

lldb::SBValue ReferenceValue(lldb::SBFrame& frame, const std::string& name, uint64_t address,
                             lldb::SBType& pointerType) {
    lldb::SBTarget target = frame.GetThread().GetProcess().GetTarget();
    return target.CreateValueFromAddress(name.c_str(), lldb::SBAddress(address, target), pointerType);
}

// Whether an id spends a path step on the object behind a reference, as the LLDB
// path does for a header type it can dereference; where the debug information
// only declares the header, a reference's children follow it directly.
bool DereferenceIsAStep(lldb::SBType& pointerType) {
    lldb::SBType pointee = pointerType.GetPointeeType();
    return pointee.IsValid() && pointee.IsTypeComplete();
}

// A reference that validates but that memory cannot name, or whose class has no
// field table, is left to LLDB's own path (formatter summaries, the runtime's
// type name, the object itself as its one child), which may run code in the app:
// only where the runtime's debug functions are there to answer. Anything that
// fails validation never goes there.
bool LeftToLldb(lldb::SBFrame& frame, KotlinObjectState state) {
    return (state == KotlinObjectState::Unnamed || state == KotlinObjectState::Opaque) &&
           KonanDebugFunctionsPresent(frame);
}

// The root as a decoded object reference, or why not.
KotlinMemoryOutcome EnterRoot(lldb::SBFrame& frame, lldb::SBValue& root, const KotlinMemoryView& view,
                              uint64_t* address, lldb::SBType* pointerType) {
    if (!KotlinMemoryDecodingEnabled() || !view.valid()) return KotlinMemoryOutcome::NotApplicable;
    lldb::SBValue raw = root.GetNonSyntheticValue();
    if (!raw.IsValid()) return KotlinMemoryOutcome::NotApplicable;
    lldb::SBType type = raw.GetType();
    if (!IsKotlinObjectReferenceType(type, SbValueTypeDisplayString(raw, type))) {
        return KotlinMemoryOutcome::NotApplicable;
    }
    uint64_t value = 0;
    if (!SbValueUintptr(raw, &value)) return KotlinMemoryOutcome::NotApplicable;
    if (value == 0) return KotlinMemoryOutcome::Failed;  // null: nothing behind it
    const KotlinObjectSnapshot object = ReadKotlinObject(view.memory, *view.layouts, value, true);
    if (!object.valid()) {
        // Only a reference that validates may go where code could run for it.
        return LeftToLldb(frame, object.state) ? KotlinMemoryOutcome::NotApplicable : KotlinMemoryOutcome::Failed;
    }
    *address = value;
    *pointerType = type;
    return KotlinMemoryOutcome::Listed;
}

}  // namespace

KotlinMemoryView KotlinMemoryViewForStop(lldb::SBProcess& process) {
    KotlinMemoryView view;
    if (!process.IsValid()) return view;
    view.memory = ProcessMemory(process);
    const uint32_t processId = process.GetUniqueID();
    const uint32_t stopId = process.GetStopID(false);
    std::lock_guard<std::mutex> lock(StopLayoutsMutex());
    std::vector<StopLayouts>& all = AllStopLayouts();
    for (StopLayouts& entry : all) {
        if (entry.processId != processId) continue;
        if (entry.stopId != stopId || !entry.layouts) {
            entry.stopId = stopId;
            entry.layouts = std::make_shared<KotlinLayoutCache>();
        }
        view.layouts = entry.layouts;
        return view;
    }
    if (all.size() >= kMaxProcesses) all.erase(all.begin());
    all.push_back({processId, stopId, std::make_shared<KotlinLayoutCache>()});
    view.layouts = all.back().layouts;
    return view;
}

NonSyntheticReads::NonSyntheticReads(lldb::SBValue& value) : value_(value), previous_(value.GetPreferSyntheticValue()) {
    value_.SetPreferSyntheticValue(false);
}

NonSyntheticReads::~NonSyntheticReads() { Restore(); }

void NonSyntheticReads::Restore() {
    if (restored_) return;
    restored_ = true;
    value_.SetPreferSyntheticValue(previous_);
}

bool IsKotlinObjectReferenceType(lldb::SBType& type, const std::string& displayName) {
    if (TypeLooksObjheaderPtr(displayName.c_str())) return true;
    if (!type.IsValid() || !type.IsPointerType()) return false;
    lldb::SBType pointee = type.GetPointeeType();
    return pointee.IsValid() && TypeLooksObjheaderPtr(pointee.GetName());
}

bool KotlinMemoryDecodingEnabled() { return LldbKotlinMemoryFieldsEnabled() && LldbKotlinRuntimeTypeEnabled(); }

bool KotlinMemoryVariable(lldb::SBFrame& frame, lldb::SBValue& value, lldb::SBType& type,
                          const std::string& staticType, const std::string& variableId, Variable* out,
                          KotlinRuntimePath* path) {
    if (!KotlinMemoryDecodingEnabled() || !value.IsValid() || !IsKotlinObjectReferenceType(type, staticType)) {
        return false;
    }
    uint64_t address = 0;
    if (!SbValueUintptr(value, &address)) return false;

    Variable record;
    const char* name = value.GetName();
    if (name != nullptr) record.name = name;
    record.address = value.GetLoadAddress();
    record.valueType = ValueTypeFromLldb(static_cast<int>(value.GetValueType()));
    record.variableId = variableId;
    if (address == 0) {
        record.type = staticType;
        record.value = "null";
        record.category = VariableCategory::NullPointer;
    } else {
        lldb::SBProcess process = frame.GetThread().GetProcess();
        const KotlinMemoryView view = KotlinMemoryViewForStop(process);
        if (!view.valid()) return false;
        const KotlinObjectSnapshot object = ReadKotlinObject(view.memory, *view.layouts, address, true);
        if (LeftToLldb(frame, object.state)) return false;
        record.type = object.layout != nullptr ? object.layout->className : staticType;
        if (path != nullptr && object.layout != nullptr) {
            *path = object.throughMeta ? KotlinRuntimePath::MemoryFqcnExtraObjectMeta
                                       : KotlinRuntimePath::MemoryFqcnDirectTypeinfo;
        }
        record.value = KotlinReferenceDisplay(view.memory, *view.layouts, object);
        record.summary = record.value;
        record.category = VariableCategoryFromTypeName(record.type.c_str(), PaddedPointerText(address).c_str());
        SetExpansion(record, KotlinChildCount(object));
    }
    record.isInScope = value.IsInScope();
    *out = std::move(record);
    return true;
}

KotlinMemoryChildResult ListKotlinMemoryChildren(const KotlinMemoryChildRequest& request) {
    KotlinMemoryChildResult result;
    if (request.frame == nullptr || request.path == nullptr || request.rootName == nullptr) return result;
    lldb::SBFrame& frame = *request.frame;
    lldb::SBValue root = request.root;
    lldb::SBProcess process = frame.GetThread().GetProcess();
    const KotlinMemoryView view = KotlinMemoryViewForStop(process);
    uint64_t rootAddress = 0;
    lldb::SBType pointerType;
    result.outcome = EnterRoot(frame, root, view, &rootAddress, &pointerType);
    if (result.outcome != KotlinMemoryOutcome::Listed) return result;

    const bool derefStep = DereferenceIsAStep(pointerType);
    WalkState state;
    state.kind = WalkState::Reference;
    state.reference = rootAddress;
    const std::vector<int32_t>& path = *request.path;
    for (size_t k = 0; k < path.size(); ++k) {
        const int32_t idx = path[k];
        if (state.kind == WalkState::Reference) {
            // The object behind a reference: a step of its own (index 0) where the
            // header type is complete, else the same step also picks the child.
            if (derefStep && idx != 0) {
                result.outcome = KotlinMemoryOutcome::Failed;
                return result;
            }
            state.object = ReadKotlinObject(view.memory, *view.layouts, state.reference, true);
            if (!state.object.valid()) {
                result.outcome = KotlinMemoryOutcome::Failed;
                return result;
            }
            state.kind = WalkState::Object;
            if (derefStep) continue;
        }
        KotlinDecodedValue child;
        if (state.kind != WalkState::Object || !DecodeChild(view, state.object, idx, &child)) {
            result.outcome = KotlinMemoryOutcome::Failed;
            return result;
        }
        const bool reference = child.runtimeType == static_cast<uint8_t>(KotlinRuntimeType::ObjectRef);
        if (reference && child.reference != 0 && LeftToLldb(frame, child.state)) {
            // An object this decoder cannot name: LLDB goes on from the reference itself.
            result.outcome = KotlinMemoryOutcome::Handoff;
            result.handoff = ReferenceValue(frame, child.name, child.address, pointerType);
            result.consumed = k + 1;
            return result;
        }
        state = StateOf(child);
    }

    // Below a reference the children are its object's ([0, i], or [i] where the
    // header type is only declared); below an object, its own ([i]).
    std::vector<int32_t> prefix = path;
    if (state.kind == WalkState::Reference) {
        state.object = ReadKotlinObject(view.memory, *view.layouts, state.reference, true);
        if (!state.object.valid()) {
            result.outcome = KotlinMemoryOutcome::Failed;
            return result;
        }
        if (derefStep) prefix.push_back(0);
    } else if (state.kind == WalkState::Leaf) {
        return result;  // Listed, no children
    }
    const ValueType valueType = ValueTypeFromLldb(static_cast<int>(root.GetNonSyntheticValue().GetValueType()));
    std::vector<KotlinDecodedValue> children =
        DecodeKotlinChildren(view.memory, *view.layouts, state.object, request.first, request.end);
    for (size_t i = 0; i < children.size(); ++i) {
        KotlinDecodedValue& child = children[i];
        std::vector<int32_t> childPath = prefix;
        childPath.push_back(static_cast<int32_t>(request.first + i));
        const std::string id = MakeVariableId(request.tid, request.fid, request.varIndex, childPath, *request.rootName);
        const bool reference = child.runtimeType == static_cast<uint8_t>(KotlinRuntimeType::ObjectRef);
        if (reference && child.reference != 0 && LeftToLldb(frame, child.state)) {
            // Not nameable here: the general conversion shows it (and may evaluate for it).
            lldb::SBValue value = ReferenceValue(frame, child.name, child.address, pointerType);
            if (value.IsValid()) result.children.push_back(SbValueToVariable(frame, value, id, ""));
            continue;
        }
        Variable record;
        record.name = child.name;
        record.type = child.typeName;
        record.value = child.valueText;
        if (reference) record.summary = child.valueText;
        record.address = child.address;
        record.valueType = valueType;
        record.category = VariableCategoryFromTypeName(record.type.c_str(), child.rawText.c_str());
        if (reference) SetExpansion(record, child.childCount);
        record.variableId = id;
        result.children.push_back(std::move(record));
    }
    return result;
}

KotlinMemoryOutcome KotlinMemoryNamePath(lldb::SBFrame& frame, lldb::SBValue root,
                                         const std::vector<std::string>& names, std::vector<int32_t>* indices) {
    lldb::SBProcess process = frame.GetThread().GetProcess();
    const KotlinMemoryView view = KotlinMemoryViewForStop(process);
    uint64_t address = 0;
    lldb::SBType pointerType;
    const KotlinMemoryOutcome entered = EnterRoot(frame, root, view, &address, &pointerType);
    if (entered != KotlinMemoryOutcome::Listed) return entered;
    for (size_t k = 1; k < names.size(); ++k) {
        if (address == 0) return KotlinMemoryOutcome::Failed;
        const KotlinObjectSnapshot object = ReadKotlinObject(view.memory, *view.layouts, address, true);
        if (!object.valid()) return KotlinMemoryOutcome::Failed;
        int32_t index = -1;
        const std::string& name = names[k];
        if (object.layout->isArray) {
            // [n] for an element; [first..last] for a slice of a string, found by its first character.
            const bool slices = object.layout->IsString();
            char* end = nullptr;
            if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
                const long parsed = std::strtol(name.c_str() + 1, &end, 10);
                const long at = slices ? parsed / static_cast<long>(kKotlinStringSliceUnits) : parsed;
                const bool whole = slices ? *end == '.' : end == name.c_str() + name.size() - 1;
                if (whole && parsed >= 0 && static_cast<unsigned long>(at) < KotlinChildCount(object)) {
                    index = static_cast<int32_t>(at);
                }
            }
        } else {
            for (size_t i = 0; i < object.layout->fields.size(); ++i) {
                if (object.layout->fields[i].name == name) {
                    index = static_cast<int32_t>(i);
                    break;
                }
            }
        }
        KotlinDecodedValue child;
        if (index < 0 || !DecodeChild(view, object, index, &child) || child.name != name) {
            return KotlinMemoryOutcome::Failed;
        }
        if (DereferenceIsAStep(pointerType)) indices->push_back(0);
        indices->push_back(index);
        const WalkState next = StateOf(child);
        address = next.kind == WalkState::Reference ? next.reference : 0;
        if (next.kind != WalkState::Reference && k + 1 < names.size()) return KotlinMemoryOutcome::Failed;
    }
    return KotlinMemoryOutcome::Listed;
}

}  // namespace lldb_debug
