// What a passive observer of one gdb-remote connection needs to know to let the
// program go when the debugger's side drops: the breakpoints and watchpoints
// in place, the ack mode, whether the program runs, and whether the debugger
// already detached or killed it. Allocation-free (used after fork()).
#pragma once

#include <cstddef>
#include <cstdint>

#include "relay/gdb_remote_framing.h"

namespace lldb_debug {

class GdbSessionTracker {
public:
    // Distinct insertions kept; the rest would stay in the program if the
    // debugger's side dropped (the debugger itself never comes near this).
    static constexpr size_t kMaxInsertions = 1024;
    // "type,addr,kind" of a Z packet: one digit, 16 hex digits, a short kind.
    static constexpr size_t kSiteTextCapacity = 40;

    // Forgets everything, for a new connection.
    void Reset();

    // A packet from the debugger (payload without framing).
    void OnClientPacket(const char* payload, size_t length);
    // A packet from the server (payload, or its head for a long one).
    void OnServerPacket(const char* payload, size_t length);

    bool NoAckMode() const { return requests_.NoAckMode(); }
    bool Running() const { return running_; }
    // A request that is not a resume has been sent and its reply has not come.
    bool AwaitingReply() const { return requests_.AwaitingReply(); }
    uint64_t Pid() const { return pid_; }
    // Attached to a program that the debugger neither detached nor killed, and
    // that has not exited: leaving now would leave its breakpoints in place.
    bool NeedsRelease() const { return attached_ && !detached_ && !killed_ && !exited_; }

    // Whether a packet from the debugger detaches the attached program (not a forked child).
    bool DetachesProgram(const char* payload, size_t length) const;

    size_t InsertionCount() const { return count_; }
    // Writes the payload that removes insertion `index` once ("z0,addr,kind").
    size_t RemovalPacket(size_t index, char* out, size_t capacity) const;
    // Times insertion `index` was made and not yet removed.
    unsigned InsertionDepth(size_t index) const { return sites_[index].depth; }
    // "D", or "D;<pid>" with sixteen hex digits when the server speaks the
    // multiprocess dialect, as the debugger itself words it.
    size_t DetachPacket(char* out, size_t capacity) const;

private:
    enum class Request : uint8_t { Other, Insert, Supported, ProcessInfo, Attach };
    struct Site {
        char text[kSiteTextCapacity];
        uint8_t length;
        unsigned depth;
    };

    Request last_ = Request::Other;
    RequestState requests_;
    bool running_ = false;
    bool attached_ = false;
    bool detached_ = false;
    bool killed_ = false;
    bool exited_ = false;
    bool multiprocess_ = false;
    uint64_t pid_ = 0;
    uint64_t attachingPid_ = 0;
    size_t lastInsert_ = SIZE_MAX;
    size_t count_ = 0;
    Site sites_[kMaxInsertions] = {};

    size_t FindSite(const char* text, size_t length) const;
    void Insert(const char* text, size_t length);
    void Remove(const char* text, size_t length);
    // Whether a pid in a detach or kill is the attached program's (or names none).
    bool NamesProgram(const char* hexPid, size_t length) const;
};

// Whether a packet from the debugger resumes the program (c, C, s, S, vCont
// with an action), after which the server answers only with a stop reply.
bool IsResumePacket(const char* payload, size_t length);

}  // namespace lldb_debug
