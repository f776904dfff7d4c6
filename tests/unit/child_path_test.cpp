// The child-path decision shared by listing and lookup: every id a listing hands
// out reads back to the child it was listed for, and paths no listing produces
// do not resolve. Also the per-stop cache that holds root values.
#include <gtest/gtest.h>

#include <string>

#include "variables/child_path.h"
#include "state/per_stop_cache.h"
#include "variables/variable_ids.h"

using namespace lldb_debug;

namespace {

TEST(ChildPath, BranchFollowsTheMaterialisedObject) {
    EXPECT_EQ(DecideChildBranch(false, 0), ChildBranch::DefaultEnum);
    EXPECT_EQ(DecideChildBranch(false, 7), ChildBranch::DefaultEnum);
    EXPECT_EQ(DecideChildBranch(true, 0), ChildBranch::PointerDerefSingle);
    EXPECT_EQ(DecideChildBranch(true, 3), ChildBranch::PointerDerefMulti);
}

// A listed child's id, written and parsed as the IDE round-trips it, leads back to
// the same child under every branch and at every index, index 0 included.
TEST(ChildPath, ListedIdsReadBackToTheirChild) {
    const std::vector<int32_t> parents[] = {{}, {4}, {0, 2}, {1, 0, 0}};
    const ChildBranch branches[] = {ChildBranch::DefaultEnum, ChildBranch::PointerDerefMulti,
                                    ChildBranch::PointerDerefSingle};
    for (const auto& parent : parents) {
        for (ChildBranch branch : branches) {
            for (uint32_t index : {0u, 1u, 2u, 9999u}) {
                std::vector<int32_t> path = parent;
                const std::vector<int32_t> suffix = ChildPathSuffix(branch, index);
                path.insert(path.end(), suffix.begin(), suffix.end());
                const Outcome<VariableIdParts> parts = ParseVariableId(MakeVariableId(0, 1, 2, path, "p"));
                ASSERT_TRUE(parts) << parts.reason();
                const std::vector<int32_t>& parsed = parts->childPath;
                ASSERT_EQ(parsed, path);
                size_t consumed = 0;
                int32_t child = -2;
                ASSERT_TRUE(ConsumeChildPath(branch, parsed, parent.size(), &consumed, &child))
                    << ChildBranchLabel(branch) << " index " << index;
                EXPECT_EQ(parent.size() + consumed, parsed.size()) << ChildBranchLabel(branch);
                EXPECT_EQ(child, branch == ChildBranch::PointerDerefSingle ? -1 : static_cast<int32_t>(index))
                    << ChildBranchLabel(branch);
            }
        }
    }
}

TEST(ChildPath, PathsNoListingProducesDoNotResolve) {
    const struct {
        ChildBranch branch;
        std::vector<int32_t> path;
        size_t at;
    } table[] = {
        {ChildBranch::PointerDerefMulti, {1}, 0},      // a pointer listing always starts with 0
        {ChildBranch::PointerDerefMulti, {0}, 0},      // 0 alone names no field
        {ChildBranch::PointerDerefMulti, {0, -1}, 0},  // negative field
        {ChildBranch::PointerDerefSingle, {2}, 0},     // the single child is [0]
        {ChildBranch::DefaultEnum, {-3}, 0},
        {ChildBranch::DefaultEnum, {5}, 1},            // nothing left to read
    };
    for (const auto& c : table) {
        size_t consumed = 0;
        int32_t child = 0;
        EXPECT_FALSE(ConsumeChildPath(c.branch, c.path, c.at, &consumed, &child)) << ChildBranchLabel(c.branch);
    }
}

TEST(PerStopCache, EntriesLiveForTheirStopOnly) {
    PerStopCache<std::string> cache;
    const FrameVariableKey a{7, 0, 1}, b{7, 0, 2}, otherThread{8, 0, 1};
    EXPECT_EQ(cache.Find(1, a), nullptr);
    cache.Store(1, a, "point");
    cache.Store(1, b, "line");
    ASSERT_NE(cache.Find(1, a), nullptr);
    EXPECT_EQ(*cache.Find(1, a), "point");
    EXPECT_EQ(*cache.Find(1, b), "line");
    EXPECT_EQ(cache.Find(1, otherThread), nullptr);
    // The next stop sees nothing of the previous one, and coming back does not revive it.
    EXPECT_EQ(cache.Find(2, a), nullptr);
    EXPECT_EQ(cache.Find(1, a), nullptr);
    cache.Store(3, a, "array");
    cache.Clear();
    EXPECT_EQ(cache.Find(3, a), nullptr);
}

TEST(PerStopCache, StaysBoundedWithinOneStop) {
    PerStopCache<int> cache;
    for (uint32_t i = 0; i < 3 * PerStopCache<int>::kMaxEntries; ++i) cache.Store(5, {1, 0, i}, static_cast<int>(i));
    EXPECT_LE(cache.Size(), PerStopCache<int>::kMaxEntries);
    const uint32_t last = 3 * PerStopCache<int>::kMaxEntries - 1;
    ASSERT_NE(cache.Find(5, {1, 0, last}), nullptr);
    EXPECT_EQ(*cache.Find(5, {1, 0, last}), static_cast<int>(last));
}

}  // namespace
