// Frame variable pages (filtered once per frame, converted per page), variable
// children by id, ranges of children and lookup by dotted name path.
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "engine_impl.h"
#include "env_switches.h"
#include "kotlin_memory_objects.h"
#include "kotlin_object_decoding.h"
#include "sbvalue_to_variable.h"
#include "variable_ids.h"

namespace lldb_debug {
namespace {

using Clock = std::chrono::steady_clock;

const char* OrUnknown(const char* text) { return text != nullptr ? text : "?"; }
// A name is the same with or without the synthetic form; reading it without
// does not make a formatter script build its provider for the value.
std::string NameOf(lldb::SBValue& value) {
    NonSyntheticReads raw(value);
    const char* name = value.GetName();
    return name != nullptr ? name : "";
}

// Pages, child ids and name lookups all index into this one list, so every caller must use this
// exact call: arguments and locals, no statics, in-scope only. Otherwise a raw index stored in an
// id would name a different slot.
lldb::SBValueList FrameVariables(lldb::SBFrame& frame) { return frame.GetVariables(true, true, false, true); }

// The thread a page (or a child id made by a page) means: T0 is the selected
// thread, falling back to the thread at position 0.
lldb::SBThread PickThread(lldb::SBProcess& process, int32_t t, const char** label) {
    // Thread 0 tries the selected thread first. Any other index goes straight to that position.
    // The label records which step produced the thread, for the logs only, and must point to
    // writable storage.
    lldb::SBThread thread;
    if (t == 0) {
        thread = process.GetSelectedThread();
        *label = "GetSelectedThread(T0)";
    } else {
        thread = process.GetThreadAtIndex(static_cast<size_t>(t));
        *label = "GetThreadAtIndex";
    }
    // A missing selected thread retries position t, which for t = 0 means position 0. For t != 0
    // this repeats the lookup that just failed.
    if (!thread.IsValid()) {
        thread = process.GetThreadAtIndex(static_cast<size_t>(t));
        *label = "fallback_GetThreadAtIndex(same)";
    }
    // For t != 0, falls back to thread 0. Example: t = 3 in a process with two threads fails at
    // position 3 twice, then returns the thread at position 0.
    if (!thread.IsValid() && t != 0) {
        thread = process.GetThreadAtIndex(0);
        *label = "fallback_GetThreadAtIndex(0)";
    }
    return thread;
}

// Thread and frame are meaningful only when this returns true. Each failure is logged with the
// pick label, and the caller then returns an empty page.
bool PickVariablesPageThreadAndFrame(lldb::SBProcess& process, int32_t t, int32_t f, const char** label,
                                     lldb::SBThread* thread, lldb::SBFrame* frame) {
    *thread = PickThread(process, t, label);
    if (!thread->IsValid()) {
        std::fprintf(stderr, "[ENGINE_FLOW][getVariables] FAIL no thread T%d F%d (after %s)\n", t, f, *label);
        return false;
    }
    *frame = thread->GetFrameAtIndex(static_cast<uint32_t>(f));
    if (!frame->IsValid()) {
        std::fprintf(stderr, "[ENGINE_FLOW][getVariables] FAIL invalid frame T%d F%d lldb_tid=%llu pick=%s\n", t, f,
                     static_cast<unsigned long long>(thread->GetThreadID()), *label);
        return false;
    }
    std::fprintf(stderr, "[ENGINE_FLOW][getVariables] T%d F%d pick=%s lldb_tid=%llu pc=0x%llx fn=%s\n", t, f, *label,
                 static_cast<unsigned long long>(thread->GetThreadID()),
                 static_cast<unsigned long long>(frame->GetPC()), OrUnknown(frame->GetFunctionName()));
    return true;
}

// Bundles what the raw-locals diagnostic needs. The pointers are borrowed from the caller's stack
// for one call.
struct LogVariablesPageRawLocalsDiagParams {
    int32_t t;
    int32_t f;
    lldb::SBThread* thread;
    lldb::SBFrame* frame;
    lldb::SBValueList* list;
    uint32_t rawCount;
};

void LogVariablesPageRawLocalsDiag(const LogVariablesPageRawLocalsDiagParams& p) {
    // Prints nothing unless verbose variable diagnostics are on, so the name reads below cost
    // nothing in normal runs.
    if (p.thread == nullptr || p.frame == nullptr || p.list == nullptr || !VariableDiagVerbose()) return;
    std::fprintf(stderr, "[VAR_FLOW][getVariables] START lldb_tid=%llu T%d F%d fn=%s pc=0x%llx raw_count=%u\n",
                 static_cast<unsigned long long>(p.thread->GetThreadID()), p.t, p.f,
                 OrUnknown(p.frame->GetFunctionName()), static_cast<unsigned long long>(p.frame->GetPC()), p.rawCount);
    // At most 24 names are printed. Example: rawCount 30 prints raw[0] to raw[23], then the line
    // with the total of 30.
    const uint32_t shown = p.rawCount < 24 ? p.rawCount : 24;
    for (uint32_t i = 0; i < shown; ++i) {
        lldb::SBValue value = p.list->GetValueAtIndex(i);
        std::fprintf(stderr, "  raw[%u] -> %s\n", i, value.IsValid() ? OrUnknown(value.GetName()) : "?");
    }
    if (p.rawCount > 24) std::fprintf(stderr, "  ... %u total raw locals\n", p.rawCount);
}

// Every read of an SBValue that prefers dynamic types first asks the language
// runtimes whether the value could have one (several thousand instructions per
// call). Only pointers and references (C++ and Objective-C) can, so any other value
// reads exactly the same objects without that question: itself, its non-synthetic
// form and its type. The setting lives in the page's own list, which ends with the
// page.
class StaticFormReads {
public:
    // Call with the valid values of one list; they all share the list's setting.
    void Prepare(lldb::SBValue& value) {
        // The first valid value decides for the whole list. Values of one list share the list's
        // dynamic setting, so later values skip this read.
        if (!known_) {
            listDynamic_ = value.GetPreferDynamicValue();
            known_ = true;
        }
        // A list that already reads static values needs no change and no type query.
        if (listDynamic_ == lldb::eNoDynamicValues) return;
        // The value is switched to static before its type is read, so the type query itself avoids
        // the dynamic-type question.
        value.SetPreferDynamicValue(lldb::eNoDynamicValues);
        constexpr uint32_t kMayBeDynamic =
            lldb::eTypeIsPointer | lldb::eTypeIsReference | lldb::eTypeIsObjC | lldb::eTypeIsBlock;
        const uint32_t flags = value.GetType().GetTypeFlags();
        // Flags of 0 mean the type could not be classified, so the list's dynamic setting is
        // restored to be safe. Example: an int local stays static, while a pointer local gets the
        // list's setting back.
        if (flags == 0 || (flags & kMayBeDynamic) != 0) value.SetPreferDynamicValue(listDynamic_);
    }

private:
    // Whether listDynamic_ has been read yet from the first prepared value.
    bool known_ = false;
    // The list's own dynamic setting, as it was before any value was switched.
    lldb::DynamicValueType listDynamic_ = lldb::eNoDynamicValues;
};

// Inputs for one filtering pass. The out vector must be empty on entry, because emptiness is how
// the function tells a cache hit from a miss.
struct BuildVariablesPageFilteredIndicesParams {
    lldb::SBThread* thread;
    lldb::SBFrame* frame;
    lldb::SBValueList* list;
    uint32_t rawCount;
    int32_t frameIndex;
    std::vector<uint32_t>* out;
    // Set to true when filtering ran (and so prepared the list's values for reading).
    bool* filtered;
};

// The filtered result is cached in impl under the key thread id, pc, frame index and raw count. A
// repeat page request for the same stop reuses it. Otherwise every raw variable is checked and the
// surviving raw indices are stored.
void BuildVariablesPageFilteredIndices(DebugEngine::Impl& impl, const BuildVariablesPageFilteredIndicesParams& p) {
    if (p.thread == nullptr || p.frame == nullptr || p.list == nullptr || p.out == nullptr) return;
    const uint64_t threadId = p.thread->GetThreadID();
    const uint64_t pc = p.frame->GetPC();
    {
        std::lock_guard<std::mutex> lock(impl.mutex);
        // All four key parts must match, and the cached list must be non-empty. A frame whose
        // variables were all filtered out therefore re-runs the filter on every request.
        if (impl.pageCacheThreadId == threadId && impl.pageCachePc == pc && impl.pageCacheFrameIndex == p.frameIndex &&
            impl.pageCacheRawCount == p.rawCount && !impl.pageCacheIndices.empty()) {
            *p.out = impl.pageCacheIndices;
        }
    }
    // Non-empty output here means the copy came from the cache. The filter is skipped, and
    // filtered stays false.
    if (!p.out->empty()) return;
    // The stop position is read once for the whole frame; the checks run cheapest
    // first (the value text, which formats the value, only for rows still kept).
    const StopPosition stop = ReadStopPosition(*p.frame);
    // Set only on the filtering path. On a cache hit the slice pass must prepare its values
    // itself, because this fresh list was never touched.
    if (p.filtered != nullptr) *p.filtered = true;
    StaticFormReads staticForm;
    const bool kotlinMemory = KotlinMemoryDecodingEnabled();
    for (uint32_t i = 0; i < p.rawCount; ++i) {
        lldb::SBValue value = p.list->GetValueAtIndex(i);
        if (!value.IsValid()) continue;
        // A Kotlin object reference reads the same without its synthetic form, and
        // so the formatter script is not asked about rows decoded from memory.
        NonSyntheticReads raw(value);
        // With Kotlin memory decoding off, the synthetic form is put back at once, so every check
        // reads the value as the formatter presents it.
        if (!kotlinMemory) raw.Restore();
        staticForm.Prepare(value);
        if (kotlinMemory) {
            lldb::SBType type = value.GetType();
            // With decoding on, only Kotlin object references stay non-synthetic. All other rows
            // go back to their synthetic form before the name and value checks.
            if (!IsKotlinObjectReferenceType(type, SbValueTypeDisplayString(value, type))) raw.Restore();
        }
        const char* name = value.GetName();
        // The name is checked with no value text first, then scope, then source order. A row that
        // fails any of these is never formatted.
        if (ShouldSkipVariableForUI(name, nullptr) || !value.IsInScope() || !ReachedBySourceOrder(stop, value)) continue;
        // Only now is the value text read, and it formats the value. This runs only for rows that
        // passed the cheaper checks.
        if (ShouldSkipVariableForUI(name, value.GetValue())) continue;
        // The raw list index is stored, not the position among the kept rows. Ids and slices can
        // then go straight back to the slot in FrameVariables.
        p.out->push_back(i);
    }
    // The result is stored even when empty. Because of the non-empty rule above, that empty entry
    // never serves as a hit.
    std::lock_guard<std::mutex> lock(impl.mutex);
    impl.pageCacheThreadId = threadId;
    impl.pageCachePc = pc;
    impl.pageCacheFrameIndex = p.frameIndex;
    impl.pageCacheRawCount = p.rawCount;
    impl.pageCacheIndices = *p.out;
}

// Inputs for converting one page. first and end are positions in the filtered index list, not raw
// indices.
struct AppendVariablesPageResultSliceParams {
    int32_t t;
    int32_t f;
    lldb::SBFrame* frame;
    lldb::SBValueList* list;
    const std::vector<uint32_t>* indices;
    size_t first;
    size_t end;
    DebugEngine::FrameVariablesPageResult* result;
    // The filtering pass has already switched the list's values to their static form where that reads the same.
    bool valuesPrepared;
};

// Converts filtered positions [first, end) into Variable records. Each record gets an id built
// from its raw index and root name.
void AppendVariablesPageResultSlice(const AppendVariablesPageResultSliceParams& p) {
    if (p.frame == nullptr || p.list == nullptr || p.indices == nullptr || p.result == nullptr) return;
    StaticFormReads staticForm;
    // Also bounded by the size of the index list, so an end past the filtered count stops at the
    // last kept row.
    for (size_t position = p.first; position < p.end && position < p.indices->size(); ++position) {
        const uint32_t raw = (*p.indices)[position];
        lldb::SBValue value = p.list->GetValueAtIndex(raw);
        if (!value.IsValid()) continue;
        // When filtering ran on this same list its values are already prepared. After a cache hit
        // they are prepared here, but only for the rows of this page.
        if (!p.valuesPrepared) {
            NonSyntheticReads rawForm(value);
            staticForm.Prepare(value);
        }
        // The id carries both the raw index and the name. ResolveIdRoot can then rebind by name if
        // the raw order differs when the id is used. The child path starts empty.
        const std::string id = MakeVariableId(p.t, p.f, static_cast<int32_t>(raw), {}, NameOf(value));
        p.result->variables.push_back(SbValueToVariable(*p.frame, value, id, ""));
    }
}

// ---- children ----

// Which children of the resolved value are converted: [first, end) of the records
// the full listing would produce. The full listing is first = 0, end = SIZE_MAX.
struct ChildWindow {
    // First position in the window, counted over children LLDB could produce.
    size_t first = 0;
    // One past the last wanted position. SIZE_MAX means no upper limit.
    size_t end = SIZE_MAX;
    // Half-open test. Example: first 2, end 4 wants positions 2 and 3 only.
    bool Wants(size_t position) const { return position >= first && position < end; }
};

// Formats a child path for logs only. Example: {2, 0, 5} becomes "2,0,5" and an empty path gives
// "".
std::string JoinPath(const std::vector<int32_t>& path) {
    std::string text;
    for (size_t i = 0; i < path.size(); ++i) {
        char buffer[24];
        // Twenty-four bytes hold a comma, any int32 value and the terminator.
        std::snprintf(buffer, sizeof buffer, "%s%d", i == 0 ? "" : ",", path[i]);
        text += buffer;
    }
    return text;
}

// True only for a valid pointer type. An invalid type counts as not a pointer.
bool IsPointerValue(lldb::SBValue& value) {
    lldb::SBType type = value.GetType();
    return type.IsValid() && type.IsPointerType();
}

// The root variable an id names: by index, rebound by name when the raw order changed.
lldb::SBValue ResolveIdRoot(lldb::SBFrame& frame, uint32_t varIndex, const std::string& rootName,
                            const std::vector<int32_t>& path) {
    // The list is fetched again with the same call the page used. varIndex is therefore a position
    // in the same kind of list. The path is used only in the log line.
    lldb::SBValueList list = FrameVariables(frame);
    const uint32_t size = list.GetSize();
    LogVariableFlow(
        "[VAR_FLOW][resolveRoot] frame fn=%s pc=0x%llx vars.GetSize=%u varIndex=%d rootNameLock_len=%zu "
        "childPath_len=%zu\n",
        OrUnknown(frame.GetFunctionName()), static_cast<unsigned long long>(frame.GetPC()), size,
        static_cast<int>(varIndex), rootName.size(), path.size());
    // An index past the current list yields an invalid value, which callers treat as a failed
    // resolve.
    if (varIndex >= size) {
        LogVariableFlow("[VAR_FLOW][resolveRoot] FAIL varIndex out of range\n");
        return lldb::SBValue();
    }
    lldb::SBValue current = list.GetValueAtIndex(varIndex);
    if (!current.IsValid()) {
        LogVariableFlow("[VAR_FLOW][resolveRoot] FAIL GetValueAtIndex invalid\n");
        return lldb::SBValue();
    }
    // An empty root name skips the check and trusts the index alone.
    if (!rootName.empty()) {
        const std::string got = NameOf(current);
        if (got != rootName) {
            LogVariableFlow("[VAR_FLOW][resolveRoot] name mismatch at index: want '%s' got '%s' -> scan by name\n",
                            rootName.c_str(), got.c_str());
            bool rebound = false;
            // The scan takes the first variable with the wanted name. With duplicate names, as
            // with shadowed locals, the earliest one in the list wins.
            for (uint32_t k = 0; k < size; ++k) {
                lldb::SBValue candidate = list.GetValueAtIndex(k);
                if (candidate.IsValid() && NameOf(candidate) == rootName) {
                    current = candidate;
                    rebound = true;
                    LogVariableFlow("[VAR_FLOW][resolveRoot] re-bound root at k=%u\n", k);
                    break;
                }
            }
            // With no name match the value at the index is kept, even though its name differs from
            // the id's.
            if (!rebound) LogVariableFlow("[VAR_FLOW][resolveRoot] name re-scan FAILED (keep index root)\n");
        }
    }
    return current;
}

// The child path from step `from` on, starting at `current`.
lldb::SBValue WalkIdPath(lldb::SBFrame& frame, lldb::SBValue current, const std::vector<int32_t>& path,
                         size_t from) {
    // Walks path[from..]. The Kotlin memory step may already have consumed the earlier steps.
    if (LldbDebugVariableFlow()) {
        LogVariableFlow("[VAR_FLOW][resolveRoot] after root pick name='%s' type='%s' isPtr=%d numChildren=%u\n",
                        NameOf(current).c_str(), current.GetTypeName() != nullptr ? current.GetTypeName() : "",
                        IsPointerValue(current) ? 1 : 0, current.GetNumChildren());
    }
    for (size_t k = from; k < path.size(); ++k) {
        const int32_t idx = path[k];
        // Step 0 on a pointer means "the object it points to", not child 0. This matches the {0}
        // prefix listChildren adds when it lists a materialized object's children.
        if (IsPointerValue(current) && idx == 0) {
            lldb::SBValue object = KotlinMaterializeObjheaderObject(frame, current);
            if (!object.IsValid()) {
                LogVariableFlow("[VAR_FLOW][resolveRoot] path[%zu] idx=%d -> materialize FAILED\n", k, 0);
                return lldb::SBValue();
            }
            LogVariableFlow("[VAR_FLOW][resolveRoot] path[%zu] idx=%d -> KotlinMaterializeObjheaderObject\n", k, 0);
            current = object;
        } else {
            LogVariableFlow("[VAR_FLOW][resolveRoot] path[%zu] idx=%d -> GetChildAtIndex\n", k, idx);
            // A negative step cannot name a child and ends the walk as a failure. Example: path
            // {1, 0, 3} takes child 1, dereferences it if it is a pointer, then takes child 3.
            current = idx < 0 ? lldb::SBValue() : current.GetChildAtIndex(static_cast<uint32_t>(idx));
        }
        if (!current.IsValid()) {
            LogVariableFlow("[VAR_FLOW][resolveRoot] FAIL at path step %zu idx=%d\n", k, idx);
            return lldb::SBValue();
        }
        if (LldbDebugVariableFlow()) {
            LogVariableFlow("[VAR_FLOW][resolveRoot] after step name='%s' numChildren=%u\n", NameOf(current).c_str(),
                            current.GetNumChildren());
        }
    }
    LogVariableFlow("[VAR_FLOW][resolveRoot] OK\n");
    return current;
}

// Parent text passed to each child record. Example: name "node" and type "Node *" give "node Node
// *". If either is empty, the other is returned alone.
std::string ParentTypeText(lldb::SBValue& value) {
    const std::string name = NameOf(value);
    const std::string type = value.GetTypeName() != nullptr ? value.GetTypeName() : "";
    if (!name.empty() && !type.empty()) return name + " " + type;
    return name.empty() ? type : name;
}

// Copy of path with more appended. Example: {2} extended by {0} is {2, 0}.
std::vector<int32_t> Extend(const std::vector<int32_t>& path, std::initializer_list<int32_t> more) {
    std::vector<int32_t> out = path;
    out.insert(out.end(), more);
    return out;
}

// Resolves an id to a value, then lists that value's children inside the window. The Kotlin memory
// decoder is tried first, and may list the children itself or hand back a value partway down the
// path. Otherwise the rest of the path is walked. Pointers are then dereferenced to their object,
// and the children are converted with ids that extend the parent's path.
std::vector<Variable> CollectVariableChildrenBody(lldb::SBProcess process, const std::string& id,
                                                  const ChildWindow& window) {
    const bool timing = LldbDebugChildFetchTiming();
    const auto start = Clock::now();
    std::vector<Variable> out;
    LogVariableFlow("[VAR_FLOW][getVariableChildren] START id=%s\n", id.c_str());
    if (!process.IsValid()) return out;

    uint32_t tid = 0, fid = 0, varIndex = 0;
    std::vector<int32_t> path;
    std::string rootName;
    // Any malformed id yields an empty list, never a partial one.
    if (!ParseVariableId(id, {&tid, &fid, &varIndex, &path, &rootName})) {
        LogVariableFlow("[VAR_FLOW][getVariableChildren] ParseVariableId FAILED\n");
        return out;
    }
    if (LldbDebugVariableFlow()) {
        std::fprintf(stderr, "[VAR_FLOW][getVariableChildren] parsed tid=%d fid=%d varIndex=%d rootNameLock_len=%zu path=[%s]\n",
                     static_cast<int>(tid), static_cast<int>(fid), static_cast<int>(varIndex), rootName.size(),
                     JoinPath(path).c_str());
    }
    // T0 names the selected thread, as on the page that issued the id.
    const char* label = "";
    // Only T0 goes through PickThread and its fallbacks, matching the selected thread a page uses.
    // Any other tid is taken strictly by position.
    lldb::SBThread thread = tid == 0 ? PickThread(process, 0, &label) : process.GetThreadAtIndex(tid);
    if (!thread.IsValid()) {
        LogVariableFlow("[VAR_FLOW][getVariableChildren] GetThreadAtIndex(%d) invalid\n", static_cast<int>(tid));
        return out;
    }
    lldb::SBFrame frame = thread.GetFrameAtIndex(fid);
    if (!frame.IsValid()) {
        LogVariableFlow("[VAR_FLOW][getVariableChildren] GetFrameAtIndex(%d) invalid\n", static_cast<int>(fid));
        return out;
    }
    LogVariableFlow("[VAR_FLOW][getVariableChildren] thread lldb_tid=%llu frames=%u\n",
                    static_cast<unsigned long long>(thread.GetThreadID()), thread.GetNumFrames());

    lldb::SBValue resolved = ResolveIdRoot(frame, varIndex, rootName, path);
    size_t walkFrom = 0;
    if (resolved.IsValid()) {
        // Kotlin objects that decode from memory are listed from there, without
        // evaluating anything or waking the formatter script.
        NonSyntheticReads raw(resolved);
        KotlinMemoryChildRequest request;
        request.frame = &frame;
        request.root = resolved;
        request.path = &path;
        request.tid = static_cast<int32_t>(tid);
        request.fid = static_cast<int32_t>(fid);
        request.varIndex = static_cast<int32_t>(varIndex);
        request.rootName = &rootName;
        request.first = window.first;
        request.end = window.end;
        // The window is passed on, so decoded listings return only the wanted range themselves.
        KotlinMemoryChildResult memory = ListKotlinMemoryChildren(request);
        // The synthetic form is back before any walk or enumeration below reads the value.
        raw.Restore();
        switch (memory.outcome) {
            case KotlinMemoryOutcome::Listed:
                LogVariableFlow("[VAR_FLOW][getVariableChildren] KOTLIN_MEMORY branch id=%s out=%zu\n", id.c_str(),
                                memory.children.size());
                if (timing) {
                    std::fprintf(stderr, "[TIMING] getVariableChildren branch=KOTLIN_MEMORY id=%s total_ms=%.3f n=%zu\n",
                                 id.c_str(), KotlinTypeElapsedMs(start, Clock::now()), memory.children.size());
                    std::fflush(stderr);
                }
                return std::move(memory.children);
            case KotlinMemoryOutcome::Failed:
                LogVariableFlowDiag("[VAR_FLOW][getVariableChildren] resolveRoot failed id=%s\n", id.c_str());
                return out;
            // The decoder consumed the first `consumed` path steps and returns the value reached.
            // The generic walk continues from there.
            case KotlinMemoryOutcome::Handoff:
                resolved = memory.handoff;
                walkFrom = memory.consumed;
                break;
            // Not a Kotlin memory object, so the whole path is walked from the root.
            case KotlinMemoryOutcome::NotApplicable:
                break;
        }
        if (resolved.IsValid()) resolved = WalkIdPath(frame, resolved, path, walkFrom);
    }
    if (!resolved.IsValid()) {
        LogVariableFlowDiag("[VAR_FLOW][getVariableChildren] resolveRoot failed id=%s\n", id.c_str());
        return out;
    }
    const auto resolvedAt = Clock::now();

    lldb::SBValue enumValue = resolved;
    const uint32_t resolvedCount = resolved.GetNumChildren();
    lldb::SBValue ns = resolved.GetNonSyntheticValue();
    uint32_t usedCount = resolvedCount;
    if (ns.IsValid()) {
        const uint32_t nsCount = ns.GetNumChildren();
        // The non-synthetic form is used when it has children and either has more of them or the
        // synthetic form has none. Example: synthetic 0 and raw 3 uses raw. Synthetic 5 and raw 3
        // keeps synthetic.
        if (nsCount != 0 && (nsCount > resolvedCount || resolvedCount == 0)) {
            enumValue = ns;
            usedCount = nsCount;
        }
    }
    const auto pickedAt = Clock::now();
    if (VariableDiagVerbose()) {
        const bool switched = ns.IsValid() && ns.GetNumChildren() != resolvedCount;
        LogVariableFlowDiag(
            "[VAR_FLOW][getVariableChildren] enum id=%s fn=%s rootLock_len=%zu root=%s type=%s numChild(syn)=%u "
            "numChild(used)=%u nonSynSwitch=%d\n",
            id.c_str(), OrUnknown(frame.GetFunctionName()), rootName.size(), OrUnknown(enumValue.GetName()),
            OrUnknown(enumValue.GetTypeName()), resolvedCount, usedCount, switched ? 1 : 0);
    }
    const std::string parentType = ParentTypeText(enumValue);
    const double resolveMs = KotlinTypeElapsedMs(start, resolvedAt);
    const double pickMs = KotlinTypeElapsedMs(resolvedAt, pickedAt);

    lldb::SBValue object;
    const bool pointer = IsPointerValue(enumValue);
    // Only a pointer is dereferenced through the object-header path.
    if (pointer) object = KotlinMaterializeObjheaderObject(frame, enumValue);
    // Any value, pointer or not, may still yield an object through the heap-address fallback when
    // the first step produced nothing.
    if (!object.IsValid()) object = KotlinMaterializeObjheaderFromHeapAddressValue(frame, enumValue);

    double sumChildMs = 0;
    double sumConvertMs = 0;
    // Lists children [0, n) of `list` under `prefix`, converting only the window.
    // A child that LLDB cannot produce is left out, so positions count valid
    // children only and a window selects exactly what slicing the full list would.
    auto listChildren = [&](lldb::SBValue& list, uint32_t n, std::initializer_list<int32_t> prefix, bool logEach) {
        // position counts valid children seen so far. i is LLDB's child index. They differ once a
        // child is missing.
        size_t position = 0;
        uint32_t i = 0;
        // LLDB makes every child of a plain (non-synthetic) value below its count, so
        // a window can start at its own index; a formatter's children may be missing
        // and are counted one by one.
        if (window.first > 0 && !list.IsSynthetic() && window.first < n) {
            i = static_cast<uint32_t>(window.first);
            position = window.first;
        }
        // Stops as soon as the window is full, so later children are never fetched.
        for (; i < n && position < window.end; ++i) {
            const auto c0 = Clock::now();
            lldb::SBValue child = list.GetChildAtIndex(i);
            const auto c1 = Clock::now();
            sumChildMs += KotlinTypeElapsedMs(c0, c1);
            if (!child.IsValid()) continue;
            // Invalid children consume no position. Example: window [2, 4) over children 0 to 5,
            // with child 1 missing, gives positions 0, 1, 2, 3 to indices 0, 2, 3, 4, and returns
            // indices 3 and 4.
            if (!window.Wants(position++)) continue;
            // The child id's path is the parent's path, then the prefix ({0} for a dereference
            // step), then LLDB's index i. The position is not used, so WalkIdPath can resolve the
            // path with GetChildAtIndex.
            std::vector<int32_t> childPath = Extend(path, prefix);
            childPath.push_back(static_cast<int32_t>(i));
            const std::string childId = MakeVariableId(static_cast<int32_t>(tid), static_cast<int32_t>(fid),
                                                       static_cast<int32_t>(varIndex), childPath, rootName);
            Variable record = SbValueToVariable(frame, child, childId, parentType);
            sumConvertMs += KotlinTypeElapsedMs(c1, Clock::now());
            if (logEach) {
                LogVariableFlow("[VAR_FLOW][getVariableChildren]   [%u] child id=%s name=%s hasChildren=%d numChildren=%d\n",
                                i, childId.c_str(), record.name.empty() ? "?" : record.name.c_str(),
                                record.hasChildren ? 1 : 0, static_cast<int>(record.numChildren));
            }
            out.push_back(std::move(record));
        }
    };

    // A materialized object replaces the value's own children with the object's children.
    if (object.IsValid()) {
        lldb::SBValue list = PickValueForChildEnumeration(object);
        const uint32_t nd = list.GetNumChildren();
        // An object with no children is shown as one child, the object itself. Its name is
        // prefixed with "*" and its id is path + {0}.
        if (nd == 0) {
            const std::string childId = MakeVariableId(static_cast<int32_t>(tid), static_cast<int32_t>(fid),
                                                       static_cast<int32_t>(varIndex), Extend(path, {0}), rootName);
            const auto c0 = Clock::now();
            // That single record sits at position 0, so a window starting later returns nothing.
            if (window.Wants(0)) {
                Variable record = SbValueToVariable(frame, object, childId, parentType);
                record.name = "*" + record.name;
                out.push_back(std::move(record));
            }
            // When the window excludes position 0 this measures only the skipped branch.
            const double convertMs = KotlinTypeElapsedMs(c0, Clock::now());
            LogVariableFlow("[VAR_FLOW][getVariableChildren] POINTER branch -> 1 synthetic child *deref child_variableId=%s\n",
                            childId.c_str());
            if (timing) {
                std::fprintf(stderr,
                             "[TIMING] getVariableChildren branch=POINTER_DEREF_SINGLE id=%s resolve_ms=%.3f "
                             "enum_pick_ms=%.3f sbValueToVariable_ms=%.3f total_ms=%.3f\n",
                             id.c_str(), resolveMs, pickMs, convertMs, KotlinTypeElapsedMs(start, Clock::now()));
                std::fflush(stderr);
            }
            return out;
        }
        // The object's children are listed under the {0} dereference step, so their ids resolve
        // through materialization.
        listChildren(list, nd, {0}, false);
        if (timing) {
            std::fprintf(stderr,
                         "[TIMING] getVariableChildren branch=POINTER_DEREF_MULTI id=%s resolve_ms=%.3f enum_pick_ms=%.3f "
                         "sum_GetChildAtIndex_ms=%.3f sum_sbValueToVariable_ms=%.3f total_ms=%.3f nd=%u\n",
                         id.c_str(), resolveMs, pickMs, sumChildMs, sumConvertMs,
                         KotlinTypeElapsedMs(start, Clock::now()), nd);
            std::fflush(stderr);
        }
        return out;
    }

    if (pointer) {
        LogVariableFlow(
            "[VAR_FLOW][getVariableChildren] POINTER materialize invalid (ObjHeader* expr fallback also failed)\n");
    }
    const auto n0 = Clock::now();
    // The count is taken again from the chosen form so it can be timed separately.
    const uint32_t n = enumValue.GetNumChildren();
    const double countMs = KotlinTypeElapsedMs(n0, Clock::now());
    LogVariableFlow("[VAR_FLOW][getVariableChildren] iterating GetChildAtIndex n=%u\n", n);
    listChildren(enumValue, n, {}, true);
    LogVariableFlow("[VAR_FLOW][getVariableChildren] END count=%zu id=%s\n", out.size(), id.c_str());
    if (timing) {
        std::fprintf(stderr,
                     "[TIMING] getVariableChildren branch=DEFAULT_ENUM id=%s resolve_ms=%.3f enum_pick_ms=%.3f "
                     "GetNumChildren_ms=%.3f sum_GetChildAtIndex_ms=%.3f sum_sbValueToVariable_ms=%.3f total_ms=%.3f "
                     "n=%u out=%zu\n",
                     id.c_str(), resolveMs, pickMs, countMs, sumChildMs, sumConvertMs,
                     KotlinTypeElapsedMs(start, Clock::now()), n, out.size());
        std::fflush(stderr);
    }
    return out;
}

// names[0] is the root and is already matched by the caller. Each later name picks the first child
// with that name, and its index is appended. Example: "a.b.c" with b at index 2 of a and c at
// index 0 of b gives {2, 0}. On failure indices may hold a partial path, and the caller then
// discards it.
bool WalkVariablePathAfterRoot(lldb::SBValue value, const std::vector<std::string>& names,
                               std::vector<int32_t>* indices) {
    lldb::SBValue current = value;
    for (size_t k = 1; k < names.size(); ++k) {
        const uint32_t count = current.GetNumChildren();
        // A leaf with names still left cannot match, so the lookup fails.
        if (count == 0) return false;
        bool found = false;
        for (uint32_t i = 0; i < count; ++i) {
            lldb::SBValue child = current.GetChildAtIndex(i);
            if (child.IsValid() && NameOf(child) == names[k]) {
                indices->push_back(static_cast<int32_t>(i));
                current = child;
                found = true;
                break;
            }
        }
        if (!found || !current.IsValid()) return false;
    }
    return true;
}

// Dots and spaces at the start of a segment are skipped. Spaces inside or at the end of a segment
// are kept. Example: " a..b" gives {"a", "b"}, and "a .b" gives {"a ", "b"}.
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

// Builds one page of a frame's visible variables. The thread and frame are picked, the visible
// rows are filtered or taken from the cache, and only the requested slice is converted.
DebugEngine::FrameVariablesPageResult DebugEngine::GetVariablesPage(int32_t threadIndex, int32_t frameIndex,
                                                                    int32_t offset, int32_t count) const {
    FrameVariablesPageResult result;
    // A negative offset is treated as the start of the list.
    if (offset < 0) offset = 0;
    lldb::SBProcess process = impl->process;
    if (!process.IsValid()) return result;
    const char* label = "";
    lldb::SBThread thread;
    lldb::SBFrame frame;
    if (!PickVariablesPageThreadAndFrame(process, threadIndex, frameIndex, &label, &thread, &frame)) return result;
    lldb::SBValueList list = FrameVariables(frame);
    const uint32_t rawCount = list.GetSize();
    LogVariablesPageRawLocalsDiag({threadIndex, frameIndex, &thread, &frame, &list, rawCount});
    std::vector<uint32_t> indices;
    bool filtered = false;
    BuildVariablesPageFilteredIndices(*impl, {&thread, &frame, &list, rawCount, frameIndex, &indices, &filtered});
    // The total counts all kept rows before slicing, so a caller can page through them.
    result.totalFiltered = static_cast<int32_t>(indices.size());
    const SliceBounds slice = ClampSlice(indices.size(), offset, count);
    if (slice.end > slice.first) {
        result.variables.reserve(slice.end - slice.first);
        AppendVariablesPageResultSlice(
            {threadIndex, frameIndex, &frame, &list, &indices, slice.first, slice.end, &result, filtered});
        if (LldbDebugVariableFlow()) {
            std::fprintf(stderr, "[VAR_FLOW][getVariables] END page=%zu total_filtered=%d\n", result.variables.size(),
                         result.totalFiltered);
        }
    }
    return result;
}

std::vector<Variable> DebugEngine::GetVariables(int32_t threadIndex, int32_t frameIndex) const {
    // A count of INT32_MAX requests every filtered variable as a single page.
    return GetVariablesPage(threadIndex, frameIndex, 0, 2147483647).variables;
}

// Resets the key and empties the cached indices. With an empty list the next lookup always misses,
// whatever key it has.
void DebugEngine::ClearFrameVariablesPageCache() {
    if (!impl) return;
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->pageCacheRawCount = 0;
    impl->pageCacheIndices.clear();
    impl->pageCacheFrameIndex = -1;
    impl->pageCacheThreadId = 0;
    impl->pageCachePc = 0;
}

std::vector<Variable> DebugEngine::GetVariableChildren(const std::string& variableId) const {
    // The default window asks for every child.
    return CollectVariableChildrenBody(impl->process, variableId, ChildWindow{});
}

std::vector<Variable> DebugEngine::GetVariableChildrenRange(const std::string& variableId, int32_t start,
                                                            int32_t count) const {
    // An empty or negative range returns no children without resolving the id.
    if (count <= 0 || start < 0) return {};
    ChildWindow window;
    window.first = static_cast<size_t>(start);
    // Example: start 100 and count 50 give the window [100, 150) over valid children.
    window.end = window.first + static_cast<size_t>(count);
    return CollectVariableChildrenBody(impl->process, variableId, window);
}

std::vector<Variable> DebugEngine::GetChildVariablesByPath(int32_t threadIndex, int32_t frameIndex,
                                                           const std::string& path) const {
    lldb::SBProcess process = impl->process;
    if (!process.IsValid() || path.empty()) return {};
    const std::vector<std::string> names = SplitDottedPath(path);
    if (names.empty()) return {};
    // The id built below is resolved with the page's thread pick, so the root is looked up there too.
    lldb::SBThread thread;
    // Unlike PickThread, a non-zero index falls back to the selected thread before thread 0.
    if (threadIndex != 0) thread = process.GetThreadAtIndex(static_cast<size_t>(threadIndex));
    if (!thread.IsValid()) thread = process.GetSelectedThread();
    if (!thread.IsValid()) thread = process.GetThreadAtIndex(0);
    if (!thread.IsValid()) return {};
    lldb::SBFrame frame = thread.GetFrameAtIndex(static_cast<uint32_t>(frameIndex));
    if (!frame.IsValid()) return {};
    lldb::SBValueList list = FrameVariables(frame);
    const uint32_t size = list.GetSize();
    const StopPosition stop = ReadStopPosition(frame);
    for (uint32_t k = 0; k < size; ++k) {
        lldb::SBValue value = list.GetValueAtIndex(k);
        // The first variable with the root name is taken. It is then checked with the same scope
        // and source-order tests the page filter uses.
        if (!value.IsValid() || NameOf(value) != names[0]) continue;
        NonSyntheticReads rawForm(value);
        const bool reached = value.IsInScope() && ReachedBySourceOrder(stop, value);
        rawForm.Restore();
        if (!reached) continue;
        std::vector<int32_t> indices;
        if (names.size() > 1) {
            NonSyntheticReads raw(value);
            // Kotlin object roots are resolved from memory by name. For those, the decoder fills
            // indices instead of the generic child walk.
            const KotlinMemoryOutcome memory = KotlinMemoryNamePath(frame, value, names, &indices);
            raw.Restore();
            if (memory == KotlinMemoryOutcome::Failed) return {};
            // Only a root that is not a Kotlin memory object falls through to the plain name walk.
            if (memory == KotlinMemoryOutcome::NotApplicable && !WalkVariablePathAfterRoot(value, names, &indices)) {
                return {};
            }
        }
        // The id carries the root's raw index and name, so children are resolved exactly as for an
        // id from a page. A single name lists the root's own children.
        return GetVariableChildren(MakeVariableId(threadIndex, frameIndex, static_cast<int32_t>(k), indices, names[0]));
    }
    return {};
}

}  // namespace lldb_debug
