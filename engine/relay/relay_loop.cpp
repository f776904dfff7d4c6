// (see relay_loop.h)
#ifndef _WIN32

#include "relay/relay_loop.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "relay/gdb_remote_framing.h"
#include "relay/gdb_session_tracker.h"
#include "relay/platform_session_tracker.h"

namespace lldb_debug {
namespace {

// A packet longer than this (LLDB's largest is 128 KiB) is passed through in
// pieces; only a packet held whole is withheld from a server when LLDB drops.
constexpr size_t kFlowCapacity = 64 * 1024;
constexpr int kMaxGdbLinks = 4;
// LLDB connects right after it is handed the address.
constexpr int64_t kAcceptTimeoutMs = 20000;
constexpr int kConnectTimeoutSeconds = 5;
// The whole letting-go of one program: interrupt, removals, detach.
constexpr int64_t kReleaseBudgetMs = 5000;
// The shell command itself waits up to 1 s for the tracer to go.
constexpr int64_t kShellBudgetMs = 4000;
// The longest payload the relay writes: a release request or a rewritten reply.
constexpr size_t kScratchCapacity = kReleaseShellPacketCapacity > PacketScanner::kHeadCapacity + 64
                                        ? kReleaseShellPacketCapacity
                                        : PacketScanner::kHeadCapacity + 64;

int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // SO_NOSIGPIPE is set on every socket instead
#endif

bool SendAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = send(fd, data, length, kSendFlags);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// One direction of a connection: the bytes read and not yet passed on (the
// start of a packet still coming), and the framing state.
struct Flow {
    PacketScanner scanner;
    size_t length;
    size_t packetStart;  // within data, while a packet is held
    bool streaming;      // an oversize packet is passing through in pieces
    char data[kFlowCapacity];

    void Reset() {
        scanner = PacketScanner();
        length = packetStart = 0;
        streaming = false;
    }
    // Part of a packet has gone out and the rest never will.
    bool CutMidPacket() const { return streaming && scanner.InPacket(); }
};

struct GdbLink {
    int listenFd;
    int64_t listenDeadline;
    int clientFd;
    int serverFd;
    uint16_t serverPort;
    GdbSessionTracker tracker;
    Flow up;    // LLDB -> server
    Flow down;  // server -> LLDB

    bool InUse() const { return listenFd >= 0 || clientFd >= 0 || serverFd >= 0; }
};

struct PlatformLink {
    int listenFd;
    int64_t listenDeadline;
    int clientFd;
    int serverFd;
    bool clientCame;
    PlatformSessionTracker tracker;
    Flow up;
    Flow down;
    uint64_t releasePids[kMaxGdbLinks * 2];
    size_t releaseCount;
};

struct Relay {
    PlatformLink platform;
    GdbLink gdb[kMaxGdbLinks];
    sockaddr_storage serverAddress;
    socklen_t serverAddressLength;
    // A payload of the relay's own (or a rewritten reply) and its framing.
    char scratch[kScratchCapacity];
    char packet[kScratchCapacity + 4];
};

// Built by RunRelay only: in the process the relay is forked from, its pages
// are never touched (a static Relay would be constructed at library load).
alignas(Relay) unsigned char g_relayStorage[sizeof(Relay)];
Relay& g_relay = *reinterpret_cast<Relay*>(g_relayStorage);
// Counts descriptors opened, so that a poll round stops before it could take a
// reused descriptor number for the one it polled.
unsigned g_opened = 0;

// Reads what `fd` has into `flow`; the count, 0 at the end, -1 on an error.
ssize_t ReadInto(int fd, Flow& flow) {
    while (true) {
        const ssize_t n = recv(fd, flow.data + flow.length, kFlowCapacity - flow.length, 0);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

// Scans `fresh` new bytes of `flow`, tells `onPacket` about every packet
// completed (it may hand back a replacement in `g_relay.scratch`), and passes
// every whole unit on to `destination` (or drops it when that is -1).
template <typename OnPacket>
bool Pump(Flow& flow, size_t fresh, int destination, OnPacket onPacket) {
    const size_t total = flow.length + fresh;
    size_t sent = 0;
    for (size_t i = flow.length; i < total; ++i) {
        const bool wasInPacket = flow.scanner.InPacket();
        const StreamUnit unit = flow.scanner.Feed(flow.data[i]);
        if (!wasInPacket && flow.scanner.InPacket()) flow.packetStart = i;
        if (unit != StreamUnit::Packet) continue;
        const bool whole = !flow.streaming;
        flow.streaming = false;
        const size_t replacement = onPacket(flow.scanner, whole);
        if (replacement > 0 && whole) {
            if (destination >= 0 && (!SendAll(destination, flow.data + sent, flow.packetStart - sent) ||
                                     !SendAll(destination, g_relay.scratch, replacement))) {
                return false;
            }
            sent = i + 1;
        }
    }
    size_t keepFrom = flow.scanner.InPacket() && !flow.streaming ? flow.packetStart : total;
    if (keepFrom == 0 && total == kFlowCapacity) {
        // Too long to hold: it goes through as it comes.
        keepFrom = total;
        flow.streaming = true;
    }
    if (destination >= 0 && keepFrom > sent && !SendAll(destination, flow.data + sent, keepFrom - sent)) return false;
    std::memmove(flow.data, flow.data + keepFrom, total - keepFrom);
    flow.length = total - keepFrom;
    flow.packetStart = 0;
    return true;
}

// Reads from `fd` (nobody to pass it to) until `done()` holds, the deadline
// passes or the connection ends; acks every packet when the mode asks for it.
template <typename Tracker, typename Done>
bool AwaitFrom(int fd, Flow& flow, Tracker& tracker, int64_t deadline, Done done) {
    while (!done()) {
        const int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        flow.length = 0;
        const ssize_t n = ReadInto(fd, flow);
        if (n <= 0) return false;
        for (ssize_t i = 0; i < n; ++i) {
            if (flow.scanner.Feed(flow.data[i]) != StreamUnit::Packet) continue;
            tracker.OnServerPacket(flow.scanner.Head(), flow.scanner.HeadLength());
            if (!tracker.NoAckMode() && !SendAll(fd, "+", 1)) return false;
        }
    }
    return true;
}

// Sends one request of the relay's own and waits for its reply.
template <typename Tracker>
bool Exchange(int fd, Flow& down, Tracker& tracker, const char* payload, size_t length, int64_t deadline) {
    const size_t framed = FramePacket(payload, length, g_relay.packet, sizeof g_relay.packet);
    if (framed == 0 || !SendAll(fd, g_relay.packet, framed)) return false;
    tracker.OnClientPacket(payload, length);
    return AwaitFrom(fd, down, tracker, deadline, [&] { return !tracker.AwaitingReply(); });
}

void QueueRelease(uint64_t pid) {
    PlatformLink& platform = g_relay.platform;
    if (pid == 0 || platform.releaseCount == sizeof platform.releasePids / sizeof platform.releasePids[0]) return;
    platform.releasePids[platform.releaseCount++] = pid;
}

// Takes out every insertion still in place; false when the server did not answer in time.
bool RemoveInsertions(GdbLink& link, int64_t deadline) {
    GdbSessionTracker& tracker = link.tracker;
    while (tracker.InsertionCount() > 0) {
        const size_t n = tracker.RemovalPacket(0, g_relay.scratch, sizeof g_relay.scratch);
        if (n == 0 || !Exchange(link.serverFd, link.down, tracker, g_relay.scratch, n, deadline)) return false;
    }
    return true;
}

// LLDB detaches while the server still holds an insertion: LLDB lost track of
// it (a breakpoint disabled while the program ran can cross a hit), and the
// trap would stay in the program. It comes out first; the detach follows as
// LLDB sent it (returned framed in the scratch buffer).
size_t DetachCleanly(GdbLink& link, const PacketScanner& detach) {
    GdbSessionTracker& tracker = link.tracker;
    if (tracker.InsertionCount() == 0 || tracker.Running() || tracker.AwaitingReply() || detach.HeadTruncated() ||
        !tracker.DetachesProgram(detach.Head(), detach.HeadLength())) {
        return 0;
    }
    if (!RemoveInsertions(link, NowMs() + kReleaseBudgetMs)) return 0;
    return FramePacket(detach.Head(), detach.HeadLength(), g_relay.scratch, sizeof g_relay.scratch);
}

// LLDB's side is gone while the program may still carry its breakpoints.
void LetProgramGo(GdbLink& link) {
    GdbSessionTracker& tracker = link.tracker;
    if (link.serverFd < 0 || !tracker.NeedsRelease() || link.up.CutMidPacket()) return;
    const int64_t deadline = NowMs() + kReleaseBudgetMs;
    if (tracker.AwaitingReply() &&
        !AwaitFrom(link.serverFd, link.down, tracker, deadline, [&] { return !tracker.AwaitingReply(); })) {
        return;
    }
    if (tracker.Running()) {
        if (!SendAll(link.serverFd, "\x03", 1) ||
            !AwaitFrom(link.serverFd, link.down, tracker, deadline, [&] { return !tracker.Running(); })) {
            return;
        }
    }
    if (!tracker.NeedsRelease() || !RemoveInsertions(link, deadline)) return;  // it may have exited meanwhile
    const size_t n = tracker.DetachPacket(g_relay.scratch, sizeof g_relay.scratch);
    if (n == 0) return;
    // Once the detach is out, the program may carry a stop signal whatever the
    // server answers (it may end before it answers).
    QueueRelease(tracker.Pid());
    Exchange(link.serverFd, link.down, tracker, g_relay.scratch, n, deadline);
}

void EndGdbLink(GdbLink& link) {
    CloseFd(link.listenFd);
    CloseFd(link.clientFd);
    CloseFd(link.serverFd);
}

// Every gdb-remote connection has ended and LLDB's platform side is gone:
// continue the programs let go, the way the engine's own detach does.
void EndPlatform() {
    PlatformLink& platform = g_relay.platform;
    if (platform.serverFd >= 0 && platform.releaseCount > 0 && !platform.up.CutMidPacket()) {
        PlatformSessionTracker& tracker = platform.tracker;
        const int64_t deadline = NowMs() + kShellBudgetMs;
        bool ok = !tracker.AwaitingReply() ||
                  AwaitFrom(platform.serverFd, platform.down, tracker, deadline, [&] { return !tracker.AwaitingReply(); });
        // LLDB asks for the working directory before its first shell command and names it in each.
        static const char kGetWorkingDir[] = "qGetWorkingDir";
        if (ok && tracker.WorkingDirHexLength() == 0) {
            ok = Exchange(platform.serverFd, platform.down, tracker, kGetWorkingDir, sizeof kGetWorkingDir - 1, deadline);
        }
        for (size_t i = 0; ok && i < platform.releaseCount; ++i) {
            const size_t n = ReleaseShellPacket(platform.releasePids[i], tracker.WorkingDirHex(),
                                                tracker.WorkingDirHexLength(), g_relay.scratch, sizeof g_relay.scratch);
            ok = n > 0 && Exchange(platform.serverFd, platform.down, tracker, g_relay.scratch, n, deadline);
        }
    }
    platform.releaseCount = 0;
    CloseFd(platform.serverFd);
    CloseFd(platform.clientFd);
    CloseFd(platform.listenFd);
}

GdbLink* FreeGdbLink() {
    for (GdbLink& link : g_relay.gdb) {
        if (!link.InUse()) return &link;
    }
    return nullptr;
}

// The reply to qLaunchGDBServer names the server's port: LLDB is pointed at a
// listener of the relay's instead. Without a port, or without room for one
// more connection, the reply passes as it is and LLDB goes to the server.
size_t RedirectLaunchReply(const PacketScanner& scanner) {
    if (scanner.HeadTruncated()) return 0;
    const uint16_t serverPort = LaunchReplyPort(scanner.Head(), scanner.HeadLength());
    GdbLink* link = serverPort != 0 ? FreeGdbLink() : nullptr;
    if (link == nullptr) return 0;
    uint16_t relayPort = 0;
    const int listenFd = OpenLoopbackListener(&relayPort);
    if (listenFd < 0) return 0;
    ++g_opened;
    char payload[PacketScanner::kHeadCapacity + 8];
    const size_t length = RewriteLaunchReply(scanner.Head(), scanner.HeadLength(), relayPort, payload, sizeof payload);
    const size_t framed = length > 0 ? FramePacket(payload, length, g_relay.scratch, sizeof g_relay.scratch) : 0;
    if (framed == 0) {
        close(listenFd);
        return 0;
    }
    link->listenFd = listenFd;
    link->listenDeadline = NowMs() + kAcceptTimeoutMs;
    link->serverPort = serverPort;
    link->tracker.Reset();
    link->up.Reset();
    link->down.Reset();
    return framed;
}

int ConnectToServer(uint16_t port) {
    sockaddr_storage address = g_relay.serverAddress;
    if (address.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(port);
    } else if (address.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(port);
    } else {
        return -1;
    }
    const int fd = OpenStreamSocket(address.ss_family);
    if (fd < 0) return -1;
    ++g_opened;
    // Bounds the connect itself on Linux; macOS keeps its own timeout.
    timeval timeout{kConnectTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<sockaddr*>(&address), g_relay.serverAddressLength);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return -1;
    }
    timeval none{0, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
    return fd;
}

int AcceptFrom(int& listenFd) {
    int fd;
    do {
        fd = accept(listenFd, nullptr, nullptr);
    } while (fd < 0 && errno == EINTR);
    ++g_opened;
    if (fd >= 0) TuneSocket(fd);
    // One connection per listener.
    CloseFd(listenFd);
    return fd;
}

void OnGdbAccept(GdbLink& link) {
    link.clientFd = AcceptFrom(link.listenFd);
    if (link.clientFd < 0) return;
    link.serverFd = ConnectToServer(link.serverPort);
    if (link.serverFd < 0) CloseFd(link.clientFd);
}

void OnGdbClient(GdbLink& link) {
    const ssize_t n = ReadInto(link.clientFd, link.up);
    if (n <= 0) {
        CloseFd(link.clientFd);
        LetProgramGo(link);
        EndGdbLink(link);
        return;
    }
    GdbSessionTracker& tracker = link.tracker;
    const bool ok = Pump(link.up, static_cast<size_t>(n), link.serverFd, [&](const PacketScanner& s, bool whole) {
        const size_t replacement = whole ? DetachCleanly(link, s) : 0;
        tracker.OnClientPacket(s.Head(), s.HeadLength());
        return replacement;
    });
    if (!ok) EndGdbLink(link);
}

void OnGdbServer(GdbLink& link) {
    const ssize_t n = ReadInto(link.serverFd, link.down);
    GdbSessionTracker& tracker = link.tracker;
    if (n <= 0 || !Pump(link.down, static_cast<size_t>(n), link.clientFd, [&](const PacketScanner& s, bool) {
            tracker.OnServerPacket(s.Head(), s.HeadLength());
            return size_t{0};
        })) {
        EndGdbLink(link);
    }
}

void OnPlatformClient() {
    PlatformLink& platform = g_relay.platform;
    const ssize_t n = ReadInto(platform.clientFd, platform.up);
    if (n <= 0) {
        CloseFd(platform.clientFd);
        return;
    }
    PlatformSessionTracker& tracker = platform.tracker;
    if (!Pump(platform.up, static_cast<size_t>(n), platform.serverFd, [&](const PacketScanner& s, bool) {
            tracker.OnClientPacket(s.Head(), s.HeadLength());
            return size_t{0};
        })) {
        CloseFd(platform.serverFd);
        CloseFd(platform.clientFd);
    }
}

void OnPlatformServer() {
    PlatformLink& platform = g_relay.platform;
    const ssize_t n = ReadInto(platform.serverFd, platform.down);
    PlatformSessionTracker& tracker = platform.tracker;
    if (n <= 0 || !Pump(platform.down, static_cast<size_t>(n), platform.clientFd, [&](const PacketScanner& s, bool whole) {
            const size_t replacement = whole && tracker.ExpectingLaunchReply() ? RedirectLaunchReply(s) : 0;
            tracker.OnServerPacket(s.Head(), s.HeadLength());
            return replacement;
        })) {
        CloseFd(platform.serverFd);
        CloseFd(platform.clientFd);
    }
}

bool AnyGdbConnection() {
    for (const GdbLink& link : g_relay.gdb) {
        if (link.clientFd >= 0 || link.serverFd >= 0) return true;
    }
    return false;
}

enum Role : uint8_t { PlatformListen, PlatformClient, PlatformServer, GdbListen, GdbClient, GdbServer };

}  // namespace

int OpenStreamSocket(int family) {
#ifdef SOCK_CLOEXEC
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
#else
    const int fd = socket(family, SOCK_STREAM, 0);
    if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
#endif
    if (fd >= 0) TuneSocket(fd);
    return fd;
}

void TuneSocket(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
#ifdef SO_NOSIGPIPE
    setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
}

int OpenLoopbackListener(uint16_t* port) {
    const int fd = OpenStreamSocket(AF_INET);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

void RunRelay(const RelayEndpoints& endpoints) {
    new (g_relayStorage) Relay;
    PlatformLink& platform = g_relay.platform;
    platform.listenFd = endpoints.listenFd;
    platform.listenDeadline = NowMs() + kAcceptTimeoutMs;
    platform.clientFd = -1;
    platform.serverFd = endpoints.upstreamFd;
    platform.clientCame = false;
    platform.tracker.Reset();
    platform.up.Reset();
    platform.down.Reset();
    platform.releaseCount = 0;
    for (GdbLink& link : g_relay.gdb) link.listenFd = link.clientFd = link.serverFd = -1;
    g_relay.serverAddress = endpoints.serverAddress;
    g_relay.serverAddressLength = endpoints.serverAddressLength;

    constexpr size_t kMaxPolled = 3 + 3 * kMaxGdbLinks;
    pollfd polled[kMaxPolled];
    Role roles[kMaxPolled];
    int owners[kMaxPolled];
    while (true) {
        const int64_t now = NowMs();
        // Listeners nobody came to in time are closed; when LLDB's platform side
        // is gone, nobody will come to any.
        if (platform.listenFd >= 0 && now >= platform.listenDeadline) CloseFd(platform.listenFd);
        if (!platform.clientCame && platform.listenFd < 0) CloseFd(platform.serverFd);
        for (GdbLink& link : g_relay.gdb) {
            if (link.listenFd >= 0 && (now >= link.listenDeadline || (platform.clientCame && platform.clientFd < 0))) {
                CloseFd(link.listenFd);
            }
        }
        if (platform.clientFd < 0 && !AnyGdbConnection() && platform.listenFd < 0) EndPlatform();
        if (platform.serverFd < 0 && platform.listenFd < 0 && platform.clientFd < 0 && !AnyGdbConnection()) break;

        size_t count = 0;
        int64_t wake = now + 60000;
        auto add = [&](int fd, Role role, int owner) {
            if (fd < 0) return;
            polled[count] = pollfd{fd, POLLIN, 0};
            roles[count] = role;
            owners[count] = owner;
            ++count;
        };
        add(platform.listenFd, PlatformListen, -1);
        if (platform.listenFd >= 0 && platform.listenDeadline < wake) wake = platform.listenDeadline;
        add(platform.clientFd, PlatformClient, -1);
        add(platform.serverFd, PlatformServer, -1);
        for (int i = 0; i < kMaxGdbLinks; ++i) {
            GdbLink& link = g_relay.gdb[i];
            add(link.listenFd, GdbListen, i);
            if (link.listenFd >= 0 && link.listenDeadline < wake) wake = link.listenDeadline;
            add(link.clientFd, GdbClient, i);
            add(link.serverFd, GdbServer, i);
        }
        const int ready = poll(polled, count, static_cast<int>(wake > now ? wake - now : 0));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const unsigned openedBefore = g_opened;
        for (size_t i = 0; i < count && g_opened == openedBefore; ++i) {
            if (polled[i].revents == 0) continue;
            GdbLink* link = owners[i] >= 0 ? &g_relay.gdb[owners[i]] : nullptr;
            // An earlier handler in this round may have closed the descriptor.
            switch (roles[i]) {
            case PlatformListen:
                if (platform.listenFd == polled[i].fd) {
                    platform.clientFd = AcceptFrom(platform.listenFd);
                    platform.clientCame = platform.clientFd >= 0;
                }
                break;
            case PlatformClient:
                if (platform.clientFd == polled[i].fd) OnPlatformClient();
                break;
            case PlatformServer:
                if (platform.serverFd == polled[i].fd) OnPlatformServer();
                break;
            case GdbListen:
                if (link->listenFd == polled[i].fd) OnGdbAccept(*link);
                break;
            case GdbClient:
                if (link->clientFd == polled[i].fd) OnGdbClient(*link);
                break;
            case GdbServer:
                if (link->serverFd == polled[i].fd) OnGdbServer(*link);
                break;
            }
        }
    }
    EndPlatform();
    for (GdbLink& link : g_relay.gdb) EndGdbLink(link);
}

}  // namespace lldb_debug

#endif
