// Variable ids and dotted name paths resolved to the values they name, each step
// decided as the listing of its parent decides.
#include "variables/variable_id_resolution.h"

#include "support/log.h"
#include "variables/frame_variable_roots.h"

namespace lldb_debug {

// The root an id names: by index (rebound by name when the raw order changed),
// read afresh for this stop.
lldb::SBValue ResolveIdRoot(DebugEngine::Impl& impl, lldb::SBThread& thread, lldb::SBFrame& frame, uint32_t fid,
                            uint32_t varIndex, const std::string& rootName, const std::vector<int32_t>& path) {
    // The flag is read once so the three detailed log lines below are built only when the
    // variable-flow channel is on.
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
    // An index past the list's end fails at once, before any name scan, so a locked name is never
    // looked up when the index itself is out of range.
    if (varIndex >= size) {
        LogIf(LogChannel::VariableFlow, "[VAR_FLOW][resolveRoot] FAIL varIndex out of range\n");
        return {};
    }
    uint32_t rootIndex = varIndex;
    lldb::SBValue frameValue = FrameVariableAt(list, varIndex);
    // An invalid value at the index also fails here without trying the name.
    if (!frameValue.IsValid()) {
        LogIf(LogChannel::VariableFlow, "[VAR_FLOW][resolveRoot] FAIL GetValueAtIndex invalid\n");
        return {};
    }
    // An empty rootName means the id carries no name lock, so the index alone decides the root.
    if (!rootName.empty()) {
        const std::string got = NameOf(frameValue);
        if (got != rootName) {
            LogIf(LogChannel::VariableFlow,
                  "[VAR_FLOW][resolveRoot] name mismatch at index: want '%s' got '%s' -> scan by name\n",
                  rootName.c_str(), got.c_str());
            bool rebound = false;
            // The scan runs from index 0 and stops at the first match, so when two variables share
            // the name the earlier one is taken.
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
            // When no variable has the name, the value at the original index is kept rather than
            // failing, so the root may then have a different name than the id recorded.
            if (!rebound) {
                LogIf(LogChannel::VariableFlow, "[VAR_FLOW][resolveRoot] name re-scan FAILED (keep index root)\n");
            }
        }
    }
    // rootIndex, not varIndex, is passed on, so after a rebind the root is read for the variable
    // actually chosen.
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
    // A step can use more than one path entry (ConsumeChildPath reports how many), so k advances
    // by consumed rather than by one; an empty path from `from` on returns start itself.
    size_t k = from;
    while (k < path.size()) {
        // A scalar read from its storage lists nothing, so no listed id goes below it.
        ChildEnumeration parent;
        size_t consumed = 0;
        int32_t childIndex = 0;
        // The enumeration is decided only for a value not read from scalar storage; for one that
        // is, parent stays default and the test below fails the walk.
        if (!current.scalarStorage) parent = DecideChildEnumeration(frame, current.value);
        // ConsumeChildPath maps the entries at k to a child index within this parent's listing; a
        // false return fails the whole walk with an empty ListedChild.
        if (current.scalarStorage || !ConsumeChildPath(parent.branch, path, k, &consumed, &childIndex)) {
            LogIf(LogChannel::VariableFlow, "[VAR_FLOW][resolveRoot] FAIL at path step %zu idx=%d\n", k, path[k]);
            return {};
        }
        LogIf(LogChannel::VariableFlow, "[VAR_FLOW][resolveRoot] path[%zu] idx=%d -> %s child %d\n", k, path[k],
              ChildBranchLabel(parent.branch), childIndex);
        current = ChildOf(parent, childIndex);
        // A child that cannot be read ends the walk the same way as an unusable path entry.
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

// Finds each further name among the children a listing of the current value would
// show, and appends the path indices that listing gives them.
bool WalkVariablePathAfterRoot(lldb::SBFrame& frame, lldb::SBValue value, const std::vector<std::string>& names,
                               std::vector<int32_t>* indices) {
    ListedChild current;
    current.value = value;
    // names[0] is the root the caller has already resolved, so the walk starts at 1; with a single
    // name nothing is appended and the result is true.
    for (size_t k = 1; k < names.size(); ++k) {
        if (current.scalarStorage) return false;
        ChildEnumeration e = DecideChildEnumeration(frame, current.value);
        // A single dereference is not searched by name, and an empty listing has nothing to match,
        // so either ends the walk with false.
        if (e.branch == ChildBranch::PointerDerefSingle || e.count == 0) return false;
        bool found = false;
        // Linear search in listing order, so the first child with the name wins; suffixes appended
        // by earlier steps remain in *indices when a later step fails.
        for (uint32_t i = 0; i < e.count; ++i) {
            ListedChild child = ChildOf(e, static_cast<int32_t>(i));
            if (child.value.IsValid() && NameOf(child.value) == names[k]) {
                // The suffix holds the path entries this branch uses for child i, in the form
                // WalkIdPath's ConsumeChildPath later reads back.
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

// Dots and spaces between names are skipped, so empty segments vanish, while a space inside or
// after a name is kept: " a..b .c" gives "a", "b " and "c".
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

}  // namespace lldb_debug
