// Kotlin object references shown straight from debuggee memory, at the LLDB
// edge: the row of a reference, the children of an id whose path runs through
// decoded objects, and dotted name paths through them. No expression is
// evaluated and the formatter script's providers are never asked, so a page of
// such objects costs memory reads only. Everything that does not decode is left
// to the general LLDB path (the functions say so by their result).
#pragma once

#include <lldb/API/LLDB.h>

#include <memory>
#include <string>
#include <vector>

#include "kotlin/kotlin_object_layout.h"
#include "debug_records.h"

namespace lldb_debug {

// The process's memory and the class layouts of its current stop (dropped as
// soon as the stop id changes, so layouts are read once per type per stop).
struct KotlinMemoryView {
    TargetMemory memory;
    std::shared_ptr<KotlinLayoutCache> layouts;
    bool valid() const { return memory.read != nullptr && layouts != nullptr; }
};
KotlinMemoryView KotlinMemoryViewForStop(lldb::SBProcess& process);

// Reads a value without its synthetic form (which would wake the formatter
// script) for the guard's lifetime; SBValue copies share the setting, so it is
// put back on destruction or by Restore().
class NonSyntheticReads {
public:
    explicit NonSyntheticReads(lldb::SBValue& value);
    ~NonSyntheticReads();
    void Restore();
    NonSyntheticReads(const NonSyntheticReads&) = delete;
    NonSyntheticReads& operator=(const NonSyntheticReads&) = delete;

private:
    lldb::SBValue value_;
    bool previous_;
    bool restored_ = false;
};

// Whether a value's static type is a pointer to the runtime's object header.
bool IsKotlinObjectReferenceType(lldb::SBType& type, const std::string& displayName);
// The decoder is on (LLDB_KOTLIN_MEMORY_FIELDS) and runtime types are wanted at all.
bool KotlinMemoryDecodingEnabled();

// Whether `value` is a non-null Kotlin object reference whose memory fails
// validation: LLDB's own path must neither list its children nor run code for it.
bool UntrustedKotlinReference(lldb::SBFrame& frame, lldb::SBValue& value);

// The row of a Kotlin object reference (null included) decoded from memory;
// `value` is read in its non-synthetic form (NonSyntheticReads), `type` and
// `staticType` are its static type. False when the value is no object reference
// or the object does not decode; with the decoder off, false for all but the
// references that fail validation (shown as what they are). `path` tells whether the
// header led to the class directly or through a meta block (for the timing line).
bool KotlinMemoryVariable(lldb::SBFrame& frame, lldb::SBValue& value, lldb::SBType& type,
                          const std::string& staticType, const std::string& variableId, Variable* out,
                          KotlinRuntimePath* path = nullptr);

enum class KotlinMemoryOutcome {
    NotApplicable,  // the root is not a decodable object reference: take the LLDB path
    Failed,         // the path leads nowhere
    Listed,         // children are in `children`
    Handoff,        // the path reached an object that does not decode: continue in LLDB
};

struct KotlinMemoryChildRequest {
    lldb::SBFrame* frame = nullptr;
    lldb::SBValue root;                 // the id's root variable
    const std::vector<int32_t>* path = nullptr;
    int32_t tid = 0, fid = 0, varIndex = 0;
    const std::string* rootName = nullptr;
    size_t first = 0;                   // window of the listing, [first, end)
    size_t end = SIZE_MAX;
};

struct KotlinMemoryChildResult {
    KotlinMemoryOutcome outcome = KotlinMemoryOutcome::NotApplicable;
    std::vector<Variable> children;
    lldb::SBValue handoff;   // Handoff: the reference to continue from
    size_t consumed = 0;     // Handoff: path steps already taken
};

// Children of the value an id names, when its path runs through decoded objects.
// Child ids extend the path as the LLDB path does: [0, i] below a reference,
// [i] below an object.
KotlinMemoryChildResult ListKotlinMemoryChildren(const KotlinMemoryChildRequest& request);

// The id path of a dotted name path (names after the root) through decoded
// objects: a field name or [n] for an array element.
KotlinMemoryOutcome KotlinMemoryNamePath(lldb::SBFrame& frame, lldb::SBValue root,
                                         const std::vector<std::string>& names, std::vector<int32_t>* indices);

}  // namespace lldb_debug
