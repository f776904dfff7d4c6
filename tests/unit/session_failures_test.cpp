// Failure texts of connect and attach: what they name, and the bound on the platform list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/session_failures.h"

namespace lldb_debug {
namespace {

TEST(SessionFailures, UnknownPlatformListsABoundedNumberOfNames) {
    std::vector<std::string> many;
    // Builds kListedPlatformNames plus 10 names, so the list has to be cut.
    for (size_t i = 0; i < kListedPlatformNames + 10; ++i) many.push_back("p" + std::to_string(i));
    const std::string text = UnknownPlatformMessage("x", many);
    // The last name listed is p(k-1), followed by ", ...", and p(k) never appears followed by a
    // comma.
    EXPECT_NE(text.find("p" + std::to_string(kListedPlatformNames - 1) + ", ..."), std::string::npos) << text;
    EXPECT_EQ(text.find("p" + std::to_string(kListedPlatformNames) + ","), std::string::npos) << text;
    // With no names at all, the message has no list, only the hint to choose another platform.
    EXPECT_EQ(UnknownPlatformMessage("x", {}), "LLDB has no platform \"x\"; choose another with selectPlatform");
}

TEST(SessionFailures, ReasonsKeepLldbsTextWithoutItsTrailingNewline) {
    EXPECT_EQ(NoSuchProcessMessage(42, "Cannot get process architecture\n"),
              "no process with pid 42 on the selected platform (LLDB: Cannot get process architecture)");
    // An empty LLDB text drops the parenthesised part entirely.
    EXPECT_EQ(NoSuchProcessMessage(42, ""), "no process with pid 42 on the selected platform");
    const std::string connect = ConnectFailureMessage("remote-linux", "connect://h:1", "");
    // rfind(prefix, 0) == 0 checks that the text starts with the prefix; an empty LLDB reason
    // becomes "LLDB gives no reason".
    EXPECT_EQ(connect.rfind("cannot connect platform \"remote-linux\" at \"connect://h:1\": LLDB gives no reason", 0),
              0u)
        << connect;
}

}  // namespace
}  // namespace lldb_debug
