// Texts that say why a platform connect or an attach failed, and what to do next.
#pragma once

#include <string>
#include <vector>

namespace lldb_debug {

// At most this many platform names are listed in a message.
constexpr size_t kListedPlatformNames = 32;

// `name` is no platform this LLDB has; `known` are the ones it has.
std::string UnknownPlatformMessage(const std::string& name, const std::vector<std::string>& known);

// LLDB knows the platform but could not connect it at `url`; `lldbText` is LLDB's reason (may be empty).
std::string ConnectFailureMessage(const std::string& name, const std::string& url, const std::string& lldbText);

// The attach to `pid` failed with `lldbText` and the platform reports no such process.
std::string NoSuchProcessMessage(long long pid, const std::string& lldbText);

}  // namespace lldb_debug
