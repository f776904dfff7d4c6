// Names, values and id paths of listed variables, for comparing listings whole.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_records.h"
#include "variables/variable_ids.h"

namespace nativescope_testing {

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
    uint32_t t = 0, f = 0, v = 0;
    std::vector<int32_t> path;
    std::string name;
    EXPECT_TRUE(lldb_debug::ParseVariableId(id, {&t, &f, &v, &path, &name})) << id;
    return path;
}

}  // namespace nativescope_testing
