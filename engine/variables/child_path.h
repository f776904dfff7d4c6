// How the children of a variable are listed and how a child path finds them again.
// Listing and lookup both go through these functions, so every id a listing hands
// out leads back to the very value it listed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lldb_debug {

enum class ChildBranch {
    // The value's own children: child i gets [i].
    DefaultEnum,
    // The children of the object the value points to: child i gets [0, i].
    PointerDerefMulti,
    // The pointed-to object itself, as one child: [0].
    PointerDerefSingle,
};

// objectValid: a pointed-to object could be materialised; objectChildren: how many
// children that object lists.
ChildBranch DecideChildBranch(bool objectValid, uint32_t objectChildren);
const char* ChildBranchLabel(ChildBranch branch);

// The path indices that listed child `index` adds below its parent.
std::vector<int32_t> ChildPathSuffix(ChildBranch branch, uint32_t index);

// One lookup step: reads the suffix of a child of a `branch` parent from path[at...].
// On success *consumed is the number of indices read and *childIndex the child
// (-1 for the object itself of PointerDerefSingle). Fails on a path no listing of
// that parent produces.
bool ConsumeChildPath(ChildBranch branch, const std::vector<int32_t>& path, size_t at, size_t* consumed,
                      int32_t* childIndex);

}  // namespace lldb_debug
