/*
 * Maps a child's branch to the path indices its listing emits and reads those indices back during
 * lookup. ChildPathSuffix and ConsumeChildPath must stay mirror images for every branch.
 */
#include "variables/child_path.h"

namespace lldb_debug {

ChildBranch DecideChildBranch(bool objectValid, uint32_t objectChildren) {
    if (!objectValid) return ChildBranch::DefaultEnum;
    // A materialised object with no children is shown as one child, the object itself.
    return objectChildren == 0 ? ChildBranch::PointerDerefSingle : ChildBranch::PointerDerefMulti;
}

const char* ChildBranchLabel(ChildBranch branch) {
    switch (branch) {
        case ChildBranch::PointerDerefMulti:
            return "POINTER_DEREF_MULTI";
        case ChildBranch::PointerDerefSingle:
            return "POINTER_DEREF_SINGLE";
        case ChildBranch::DefaultEnum:
            break;
    }
    return "DEFAULT_ENUM";
}

// PointerDerefMulti child 3 gives [0, 3]; PointerDerefSingle ignores the index and always gives
// [0].
std::vector<int32_t> ChildPathSuffix(ChildBranch branch, uint32_t index) {
    switch (branch) {
        case ChildBranch::PointerDerefMulti:
            return {0, static_cast<int32_t>(index)};
        case ChildBranch::PointerDerefSingle:
            return {0};
        case ChildBranch::DefaultEnum:
            break;
    }
    return {static_cast<int32_t>(index)};
}

bool ConsumeChildPath(ChildBranch branch, const std::vector<int32_t>& path, size_t at, size_t* consumed,
                      int32_t* childIndex) {
    // Negative entries never come from a listing, so they fail for every branch; the
    // out-parameters are written only on success.
    if (at >= path.size() || path[at] < 0) return false;
    switch (branch) {
        case ChildBranch::PointerDerefMulti:
            // Example: path [2, 0, 5] read at 1 consumes 2 and gives child 5.
            if (path[at] != 0 || at + 1 >= path.size() || path[at + 1] < 0) return false;
            *consumed = 2;
            *childIndex = path[at + 1];
            return true;
        case ChildBranch::PointerDerefSingle:
            if (path[at] != 0) return false;
            *consumed = 1;
            *childIndex = -1;
            return true;
        case ChildBranch::DefaultEnum:
            break;
    }
    *consumed = 1;
    *childIndex = path[at];
    return true;
}

}  // namespace lldb_debug
