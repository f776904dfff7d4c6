// Rows and children of Kotlin object references decoded from debuggee memory.
#include "variables/kotlin_memory_objects.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "variables/display_formatting.h"
#include "support/env_switches.h"
#include "support/hex_text.h"
#include "support/process_slots.h"
#include "kotlin/konan_debug_functions.h"
#include "kotlin/kotlin_char_fields.h"
#include "kotlin/kotlin_collections.h"
#include "kotlin/kotlin_object_decoding.h"
#include "variables/sbvalue_to_variable.h"
#include "variables/variable_ids.h"

namespace lldb_debug {
namespace {

// Layout caches of the last few processes, each valid for one stop, and the
// Char fields of their classes (symbols do not change while a process runs).
struct StopLayouts {
    uint32_t stopId = 0;
    std::shared_ptr<KotlinLayoutCache> layouts;
    std::shared_ptr<KotlinCharFields> charFields;
};
constexpr size_t kMaxProcesses = 8;

ProcessSlots<StopLayouts>& AllStopLayouts() {
    static auto* all = new ProcessSlots<StopLayouts>(kMaxProcesses);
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

// Where a walk through decoded memory stands. An object lists its collection
// view when it has one, else its fields or elements; Raw lists a collection's
// fields, Entry a map entry's key and value.
struct WalkState {
    enum Kind { Reference, Object, Raw, Entry, Leaf } kind = Leaf;
    uint64_t reference = 0;          // Reference: the object address
    KotlinObjectSnapshot object;     // Object, Raw
    KotlinCollectionView collection; // Object (when valid), Entry
    uint32_t slot = 0;               // Entry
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

// The object state of a decoded object, with its collection view.
WalkState ObjectState(const KotlinMemoryView& view, KotlinObjectSnapshot object) {
    WalkState state;
    state.kind = WalkState::Object;
    state.collection = KotlinCollectionOf(view.memory, *view.layouts, object);
    state.object = std::move(object);
    return state;
}

// A listed child: its value, its id index and where expanding it leads.
struct NodeChild {
    KotlinDecodedValue value;
    int32_t index = 0;
    WalkState next;
};

NodeChild FromCollectionChild(const WalkState& parent, KotlinCollectionChild child) {
    NodeChild out;
    out.index = child.index;
    switch (child.kind) {
        case KotlinCollectionChild::Element: out.next = StateOf(child.value); break;
        case KotlinCollectionChild::Raw:
            out.next.kind = WalkState::Raw;
            out.next.object = parent.object;
            break;
        case KotlinCollectionChild::Entry:
            out.next.kind = WalkState::Entry;
            out.next.collection = parent.collection;
            out.next.slot = child.slot;
            break;
    }
    out.value = std::move(child.value);
    return out;
}

// Children [first, end) of what the state lists.
std::vector<NodeChild> NodeChildren(const KotlinMemoryView& view, const WalkState& state, size_t first, size_t end) {
    std::vector<NodeChild> out;
    if (state.kind == WalkState::Object && state.collection.valid()) {
        for (KotlinCollectionChild& child :
             KotlinCollectionChildren(view.memory, *view.layouts, state.object, state.collection, first, end)) {
            out.push_back(FromCollectionChild(state, std::move(child)));
        }
        return out;
    }
    std::vector<KotlinDecodedValue> values;
    if (state.kind == WalkState::Entry) {
        values = KotlinMapEntryParts(view.memory, *view.layouts, state.collection, state.slot);
        values.erase(values.begin(), values.begin() + static_cast<ptrdiff_t>(std::min(first, values.size())));
        if (end - first < values.size()) values.resize(end - first);
    } else if (state.kind == WalkState::Object || state.kind == WalkState::Raw) {
        values = DecodeKotlinChildren(view.memory, *view.layouts, state.object, first, end);
    }
    for (size_t i = 0; i < values.size(); ++i) {
        NodeChild child;
        child.index = static_cast<int32_t>(first + i);
        child.next = StateOf(values[i]);
        child.value = std::move(values[i]);
        out.push_back(std::move(child));
    }
    return out;
}

// The child an id index names.
bool DecodeChild(const KotlinMemoryView& view, const WalkState& state, int32_t index, NodeChild* out) {
    if (index < 0) return false;
    if (state.kind == WalkState::Object && state.collection.valid()) {
        KotlinCollectionChild child;
        if (!KotlinCollectionChildAt(view.memory, *view.layouts, state.object, state.collection, index, &child)) {
            return false;
        }
        *out = FromCollectionChild(state, std::move(child));
        return true;
    }
    const size_t at = static_cast<size_t>(index);
    std::vector<NodeChild> one = NodeChildren(view, state, at, at + 1);
    if (one.size() != 1 || one[0].value.name.empty()) return false;
    *out = std::move(one[0]);
    return true;
}

// The index of the child listed under `name`: a field, key or value by name, [n]
// for an element or entry, [raw] for a collection's fields.
int32_t ChildIndexNamed(const WalkState& state, const std::string& name) {
    const bool listsContents =
        state.kind == WalkState::Object && (state.object.layout->isArray || state.collection.valid());
    if (listsContents) {
        if (state.collection.valid() && name == kKotlinRawChildName) return kKotlinRawChildIndex;
        // [n] for an element or entry; [first..last] for a slice of a string, found by its first character.
        const bool slices = state.object.layout->IsString();
        char* end = nullptr;
        if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
            const long parsed = std::strtol(name.c_str() + 1, &end, 10);
            const long at = slices ? parsed / static_cast<long>(kKotlinStringSliceUnits) : parsed;
            const bool whole = slices ? *end == '.' : end == name.c_str() + name.size() - 1;
            const uint32_t count = state.collection.valid() ? state.collection.size : KotlinChildCount(state.object);
            if (whole && parsed >= 0 && static_cast<unsigned long>(at) < count) return static_cast<int32_t>(at);
        }
        return -1;
    }
    if (state.kind == WalkState::Entry) return name == "key" ? 0 : name == "value" ? 1 : -1;
    if (state.kind != WalkState::Object && state.kind != WalkState::Raw) return -1;
    const std::vector<KotlinField>& fields = state.object.layout->fields;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == name) return static_cast<int32_t>(i);
    }
    return -1;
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

// Whether the object's memory says it is no object at all (unreadable, no type
// info, or a count no real string or array has). Such a reference is shown as
// what it is and nothing runs for it, with the decoder on or off.
bool FailsValidation(const KotlinObjectSnapshot& object) {
    return object.state == KotlinObjectState::Invalid || object.state == KotlinObjectState::Corrupt;
}

// The root as a decoded object reference, or why not. With the decoder off, a
// reference that fails validation still has nothing behind it.
KotlinMemoryOutcome EnterRoot(lldb::SBFrame& frame, lldb::SBValue& root, const KotlinMemoryView& view,
                              uint64_t* address, lldb::SBType* pointerType) {
    if (!view.valid()) return KotlinMemoryOutcome::NotApplicable;
    lldb::SBValue raw = root.GetNonSyntheticValue();
    if (!raw.IsValid()) return KotlinMemoryOutcome::NotApplicable;
    lldb::SBType type = raw.GetType();
    if (!IsKotlinObjectReferenceType(type, SbValueTypeDisplayString(raw, type))) {
        return KotlinMemoryOutcome::NotApplicable;
    }
    uint64_t value = 0;
    if (!SbValueUintptr(raw, &value)) return KotlinMemoryOutcome::NotApplicable;
    if (!KotlinMemoryDecodingEnabled()) {
        if (value == 0) return KotlinMemoryOutcome::NotApplicable;
        return FailsValidation(ReadKotlinObject(view.memory, *view.layouts, value, true))
                   ? KotlinMemoryOutcome::Failed
                   : KotlinMemoryOutcome::NotApplicable;
    }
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
    view.layouts = AllStopLayouts().With(processId, [&](StopLayouts& entry, bool made) {
        if (made) {
            // The process handle holds its process weakly, so the lookup keeps no target alive.
            entry.charFields = std::make_shared<KotlinCharFields>([process](const std::string& symbol) {
                lldb::SBTarget target = process.GetTarget();
                return target.IsValid() && target.FindSymbols(symbol.c_str()).GetSize() > 0;
            });
        }
        if (made || entry.stopId != stopId || !entry.layouts) {
            entry.stopId = stopId;
            entry.layouts = std::make_shared<KotlinLayoutCache>();
            entry.layouts->SetCharFields(entry.charFields);
        }
        return entry.layouts;
    });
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

bool UntrustedKotlinReference(lldb::SBFrame& frame, lldb::SBValue& value) {
    lldb::SBValue raw = value.GetNonSyntheticValue();
    if (!raw.IsValid()) return false;
    lldb::SBType type = raw.GetType();
    if (!IsKotlinObjectReferenceType(type, SbValueTypeDisplayString(raw, type))) return false;
    uint64_t address = 0;
    if (!SbValueUintptr(raw, &address) || address == 0) return false;
    lldb::SBProcess process = frame.GetThread().GetProcess();
    const KotlinMemoryView view = KotlinMemoryViewForStop(process);
    return view.valid() && FailsValidation(ReadKotlinObject(view.memory, *view.layouts, address, true));
}

bool KotlinMemoryVariable(lldb::SBFrame& frame, lldb::SBValue& value, lldb::SBType& type,
                          const std::string& staticType, const std::string& variableId, Variable* out,
                          KotlinRuntimePath* path) {
    if (!value.IsValid() || !IsKotlinObjectReferenceType(type, staticType)) return false;
    uint64_t address = 0;
    if (!SbValueUintptr(value, &address)) return false;
    const bool decoding = KotlinMemoryDecodingEnabled();
    if (!decoding && address == 0) return false;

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
        if (!decoding && !FailsValidation(object)) return false;
        if (LeftToLldb(frame, object.state)) return false;
        record.type = object.layout != nullptr ? object.layout->className : staticType;
        if (path != nullptr && object.layout != nullptr) {
            *path = object.throughMeta ? KotlinRuntimePath::MemoryFqcnExtraObjectMeta
                                       : KotlinRuntimePath::MemoryFqcnDirectTypeinfo;
        }
        record.category = VariableCategoryFromTypeName(record.type.c_str(), PaddedPointerText(address).c_str());
        KotlinDecodedValue collection;
        if (DecodeKotlinCollection(view.memory, *view.layouts, object, &collection)) {
            record.type = collection.typeName;
            record.value = collection.valueText;
        } else {
            record.value = KotlinReferenceDisplay(view.memory, *view.layouts, object);
            collection.childCount = KotlinChildCount(object);
        }
        record.summary = record.value;
        SetExpansion(record, collection.childCount);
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
            KotlinObjectSnapshot object = ReadKotlinObject(view.memory, *view.layouts, state.reference, true);
            if (!object.valid()) {
                result.outcome = KotlinMemoryOutcome::Failed;
                return result;
            }
            state = ObjectState(view, std::move(object));
            if (derefStep) continue;
        }
        NodeChild child;
        if (state.kind == WalkState::Leaf || !DecodeChild(view, state, idx, &child)) {
            result.outcome = KotlinMemoryOutcome::Failed;
            return result;
        }
        const bool reference = child.value.runtimeType == static_cast<uint8_t>(KotlinRuntimeType::ObjectRef);
        if (reference && child.value.reference != 0 && LeftToLldb(frame, child.value.state)) {
            // An object this decoder cannot name: LLDB goes on from the reference itself.
            result.outcome = KotlinMemoryOutcome::Handoff;
            result.handoff = ReferenceValue(frame, child.value.name, child.value.address, pointerType);
            result.consumed = k + 1;
            return result;
        }
        state = std::move(child.next);
    }

    // Below a reference the children are its object's ([0, i], or [i] where the
    // header type is only declared); below an object, its own ([i]).
    std::vector<int32_t> prefix = path;
    if (state.kind == WalkState::Reference) {
        KotlinObjectSnapshot object = ReadKotlinObject(view.memory, *view.layouts, state.reference, true);
        if (!object.valid()) {
            result.outcome = KotlinMemoryOutcome::Failed;
            return result;
        }
        state = ObjectState(view, std::move(object));
        if (derefStep) prefix.push_back(0);
    } else if (state.kind == WalkState::Leaf) {
        return result;  // Listed, no children
    }
    const ValueType valueType = ValueTypeFromLldb(static_cast<int>(root.GetNonSyntheticValue().GetValueType()));
    std::vector<NodeChild> children = NodeChildren(view, state, request.first, request.end);
    for (NodeChild& node : children) {
        KotlinDecodedValue& child = node.value;
        std::vector<int32_t> childPath = prefix;
        childPath.push_back(node.index);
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
        // References, map entries and raw fields expand; scalars list nothing.
        if (reference || child.childCount > 0) SetExpansion(record, child.childCount);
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
    const bool derefStep = DereferenceIsAStep(pointerType);
    WalkState state;
    state.kind = WalkState::Reference;
    state.reference = address;
    for (size_t k = 1; k < names.size(); ++k) {
        if (state.kind == WalkState::Reference) {
            KotlinObjectSnapshot object = ReadKotlinObject(view.memory, *view.layouts, state.reference, true);
            if (!object.valid()) return KotlinMemoryOutcome::Failed;
            state = ObjectState(view, std::move(object));
            if (derefStep) indices->push_back(0);
        }
        if (state.kind == WalkState::Leaf) return KotlinMemoryOutcome::Failed;
        const int32_t index = ChildIndexNamed(state, names[k]);
        NodeChild child;
        if (index < 0 || !DecodeChild(view, state, index, &child) || child.value.name != names[k]) {
            return KotlinMemoryOutcome::Failed;
        }
        indices->push_back(index);
        state = std::move(child.next);
    }
    return KotlinMemoryOutcome::Listed;
}

}  // namespace lldb_debug
