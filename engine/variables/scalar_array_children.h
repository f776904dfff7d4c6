// Children of a plain array of builtin scalars, read with one memory read per
// request and formatted from those bytes instead of one LLDB value per element.
#pragma once

#include <lldb/API/LLDB.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "debug_records.h"
#include "variables/scalar_bytes_format.h"

namespace lldb_debug {

// The byte layout of `type` when it is a builtin scalar whose text
// AppendScalarText produces; false otherwise.
bool ScalarLayoutOfType(lldb::SBType type, lldb::ByteOrder order, ScalarLayout* layout);

struct ScalarArrayChildrenRequest {
    lldb::SBFrame* frame = nullptr;
    lldb::SBValue* array = nullptr;  // the value whose children are listed
    uint32_t childCount = 0;         // its child count
    size_t first = 0;                // children [first, end) are wanted
    size_t end = 0;
    const std::string* parentTypeName = nullptr;
    std::function<std::string(uint32_t index)> idOf;  // variable id of child `index`
};

// Appends the wanted children to `out` and returns true when `array` is a plain
// (non-synthetic) array of scalars in target memory; returns false with `out`
// untouched whenever the rows might differ from converting each child's SBValue,
// so the caller lists the children one by one instead.
bool AppendScalarArrayChildren(const ScalarArrayChildrenRequest& request, std::vector<Variable>* out);

}  // namespace lldb_debug
