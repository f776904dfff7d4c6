// The result type: a failure keeps its reason and kind however far it is handed on.
#include "support/outcome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/failure_mapping.h"

using namespace lldb_debug;

namespace {

// Fails with the NoSuchThread kind when present is false; otherwise yields 3, which ListFrames
// turns into three frames.
Outcome<int> FindThread(bool present) {
    if (!present) return Fail("no thread with id 7", FailureKind::NoSuchThread);
    return 3;
}

// A caller one level up hands the lookup's failure on as its own.
Outcome<std::vector<std::string>> ListFrames(bool present) {
    const Outcome<int> thread = FindThread(present);
    // The failure goes back as an Outcome of a different value type, so the test checks that its
    // reason and kind survive that conversion.
    if (!thread) return thread.failure();
    return std::vector<std::string>(static_cast<size_t>(*thread), "frame");
}

TEST(Outcome, AFailureHandedOnKeepsReasonAndKindForTheJavaEdge) {
    const Outcome<std::vector<std::string>> missing = ListFrames(false);
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.reason(), "no thread with id 7");
    // NamesNoThread goes by the kind, not the text: the later Fail that has no kind gives false
    // even though its text also names something missing.
    EXPECT_TRUE(nativescope::NamesNoThread(missing)) << "Java gets null for this one";
    EXPECT_TRUE(missing.ValueOr({}).empty());

    const Outcome<std::vector<std::string>> found = ListFrames(true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 3u);
    EXPECT_TRUE(found.reason().empty());
    EXPECT_FALSE(nativescope::NamesNoThread(found));

    const Outcome<void> other = Fail("no frame 9");
    EXPECT_FALSE(nativescope::NamesNoThread(other)) << "only a missing thread reads as null";
}

TEST(Outcome, AFailureWithoutATextIsStillAFailure) {
    // An empty reason still makes the Outcome fail, and ReasonOr then falls back to the text it is
    // given.
    const Outcome<void> silent = Fail("");
    EXPECT_FALSE(silent.ok());
    EXPECT_EQ(nativescope::ReasonOr(silent, "attach failed"), "attach failed");
    const Outcome<int> zero = 0;
    EXPECT_TRUE(zero.ok()) << "a value that looks like a failure value is still a value";
    EXPECT_TRUE(Outcome<void>().ok());
}

TEST(Outcome, MoveOnlyValuesComeOutWhole) {
    Outcome<std::unique_ptr<int>> held = std::make_unique<int>(42);
    ASSERT_TRUE(held);
    // Dereferencing the rvalue Outcome lets a move-only unique_ptr be taken out; the checks below
    // show it arrives holding 42.
    std::unique_ptr<int> taken = *std::move(held);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 42);
    Outcome<std::unique_ptr<int>> none = Fail("nothing");
    EXPECT_EQ(std::move(none).ValueOr(nullptr), nullptr);
}

}  // namespace
