// The relay between LLDB and a remote platform: passes both the platform
// connection and the gdb-remote connections it launches through, and when
// LLDB's side drops without a detach, takes the breakpoints out of the program,
// detaches and lets it run. Allocation-free after the start, so that it can run
// in a process forked from a multithreaded one.
#pragma once

#ifndef _WIN32

#include <sys/socket.h>

#include <cstdint>

namespace lldb_debug {

struct RelayEndpoints {
    int listenFd = -1;    // loopback socket LLDB connects its platform to
    int upstreamFd = -1;  // connected to the platform server
    // The platform server's address; gdb servers are reached at its host.
    sockaddr_storage serverAddress{};
    socklen_t serverAddressLength = 0;
};

// A TCP socket closed on exec, set up as every relayed socket is; -1 on failure.
// Async-signal-safe, as are the two below.
int OpenStreamSocket(int family);
// Packets are small and each is waited for: none may wait in the kernel for an
// earlier one's acknowledgement; a closed peer shows as a failed send.
void TuneSocket(int fd);

// A listening socket on 127.0.0.1 at a port the system picks (into `port`);
// -1 on failure.
int OpenLoopbackListener(uint16_t* port);

// Runs until every connection has ended (or LLDB never came), then closes what
// it holds and returns. One relay at a time per process: its buffers are static.
void RunRelay(const RelayEndpoints& endpoints);

}  // namespace lldb_debug

#endif
