// What a passive observer of one platform connection needs: the ack mode, the
// working directory the debugger sends shell commands with, which reply answers
// a gdb server launch, and how to point that reply at another port.
// Allocation-free (used after fork()).
#pragma once

#include <cstddef>
#include <cstdint>

#include "relay/gdb_remote_framing.h"
#include "relay/release_command.h"

namespace lldb_debug {

class PlatformSessionTracker {
public:
    static constexpr size_t kWorkingDirCapacity = 512;  // hex-encoded

    // Forgets everything, for a new connection.
    void Reset();

    void OnClientPacket(const char* payload, size_t length);
    void OnServerPacket(const char* payload, size_t length);

    bool NoAckMode() const { return requests_.NoAckMode(); }
    bool AwaitingReply() const { return requests_.AwaitingReply(); }
    // Whether the reply now coming from the server answers qLaunchGDBServer.
    bool ExpectingLaunchReply() const { return requests_.AwaitingReply() && last_ == Request::Launch; }
    // The working directory as the server reported it (hex), empty when unknown.
    const char* WorkingDirHex() const { return workingDir_; }
    size_t WorkingDirHexLength() const { return workingDirLength_; }

private:
    enum class Request : uint8_t { Other, Launch, GetWorkingDir, SetWorkingDir };
    Request last_ = Request::Other;
    RequestState requests_;
    size_t workingDirLength_ = 0;
    size_t pendingDirLength_ = 0;
    char workingDir_[kWorkingDirCapacity] = {};
    char pendingDir_[kWorkingDirCapacity] = {};
};

// The port a qLaunchGDBServer reply names ("pid:N;port:N;..."), 0 when it names
// none (a server that answers with a socket_name only).
uint16_t LaunchReplyPort(const char* payload, size_t length);

// The same reply with its port replaced by `port`; 0 when it names no port or
// the result does not fit.
size_t RewriteLaunchReply(const char* payload, size_t length, uint16_t port, char* out, size_t capacity);

// Room for any release request: prefix, hex command, timeout, hex working directory.
constexpr size_t kReleaseShellPacketCapacity =
    16 + 2 * kReleaseCommandCapacity + 9 + 1 + PlatformSessionTracker::kWorkingDirCapacity;

// The payload of the platform shell request that sends SIGCONT to `pid` once
// no tracer is left, worded byte for byte as the engine's orderly detach words
// it (command, two-second timeout, the working directory when one is known).
size_t ReleaseShellPacket(uint64_t pid, const char* workingDirHex, size_t workingDirLength, char* out,
                          size_t capacity);

}  // namespace lldb_debug
