// What the variables of a frame's list are, whatever pc of their block the frame
// stopped at: names, static type flags and declarations, read once per block.
#pragma once

#include <lldb/API/LLDB.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "state/frame_layouts.h"

namespace lldb_debug {

// The innermost block of a module, and the size of the list read in it. At another
// pc of the block the list is the same when its names are (unoptimized code: no
// variable's location ends inside its block).
struct BlockFactsKey {
    std::string module;
    uint64_t blockStart = 0;
    uint64_t blockEnd = 0;
    uint32_t rawCount = 0;
    bool operator<(const BlockFactsKey& o) const {
        return std::tie(module, blockStart, blockEnd, rawCount) <
               std::tie(o.module, o.blockStart, o.blockEnd, o.rawCount);
    }
};

// By raw index. A variable hidden by its name has no declaration read.
struct BlockFacts {
    std::vector<std::string> names;
    std::vector<uint32_t> typeFlags;
    std::vector<lldb::SBDeclaration> declarations;
    size_t Locals() const { return names.size(); }
};

using BlockFactsTable = LocalsTable<BlockFactsKey, BlockFacts>;

}  // namespace lldb_debug
