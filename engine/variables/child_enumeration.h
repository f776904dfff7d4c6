// How a value's children are listed: listing and id lookup both decide through
// this, so an id leads back to the value that was listed under it.
#pragma once

#include <lldb/API/LLDB.h>

#include <cstdint>

#include "variables/child_path.h"

namespace lldb_debug {

bool IsPointerValue(lldb::SBValue& value);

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

ChildEnumeration DecideChildEnumeration(lldb::SBFrame& frame, lldb::SBValue resolved);

// One listed child: the value, or for a Kotlin scalar field the scalar read from
// the storage the formatter's typed pointer points to.
struct ListedChild {
    lldb::SBValue value;
    bool scalarStorage = false;
};


// index -1: the object itself (PointerDerefSingle).
ListedChild ChildOf(ChildEnumeration& e, int32_t index);

}  // namespace lldb_debug
