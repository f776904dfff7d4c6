// Starting the relay process for a platform connection: the URL LLDB connects
// to instead of the server's.
#pragma once

#include <cstdint>
#include <string>

namespace lldb_debug {

struct ConnectAddress {
    bool valid = false;
    std::string host;  // without the brackets of an IPv6 literal
    uint16_t port = 0;
};

// The host and port of "connect://HOST:PORT"; invalid for any other form.
ConnectAddress ParseConnectUrl(const std::string& url);

// Connects to the platform server named by a connect:// `url`, starts a relay
// process that outlives this one, and returns the loopback URL of the relay.
// Empty when there is to be no relay (another scheme, the server cannot be
// reached, Windows): LLDB then connects to `url` itself.
std::string StartPlatformRelay(const std::string& url);

}  // namespace lldb_debug
