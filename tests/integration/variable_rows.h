// Names, values and id paths of listed variables, for comparing listings whole.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_engine.h"
#include "variables/variable_ids.h"

namespace nativescope_testing {

// The rows of a listing that must succeed; a failure fails the test with its reason.
inline std::vector<lldb_debug::Variable> Listed(const lldb_debug::Outcome<std::vector<lldb_debug::Variable>>& listing) {
    EXPECT_TRUE(listing) << listing.reason();
    return listing.ValueOr({});
}

// The same for a page of frame variables.
inline lldb_debug::DebugEngine::FrameVariablesPageResult Paged(
    const lldb_debug::Outcome<lldb_debug::DebugEngine::FrameVariablesPageResult>& page) {
    EXPECT_TRUE(page) << page.reason();
    return page.ValueOr({});
}

inline std::vector<std::string> Names(const std::vector<lldb_debug::Variable>& vars) {
    std::vector<std::string> names;
    for (const lldb_debug::Variable& v : vars) names.push_back(v.name);
    return names;
}

inline std::vector<std::string> Values(const std::vector<lldb_debug::Variable>& vars) {
    std::vector<std::string> values;
    for (const lldb_debug::Variable& v : vars) values.push_back(v.value);
    return values;
}

inline std::vector<int32_t> PathOf(const std::string& id) {
    const lldb_debug::Outcome<lldb_debug::VariableIdParts> parts = lldb_debug::ParseVariableId(id);
    EXPECT_TRUE(parts) << id << ": " << parts.reason();
    return parts ? parts->childPath : std::vector<int32_t>{};
}

}  // namespace nativescope_testing
