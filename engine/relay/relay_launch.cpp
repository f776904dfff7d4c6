#include "relay/relay_launch.h"

#ifndef _WIN32
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "relay/relay_loop.h"
#endif

namespace lldb_debug {

ConnectAddress ParseConnectUrl(const std::string& url) {
    ConnectAddress result;
    static const char kScheme[] = "connect://";
    if (url.compare(0, sizeof kScheme - 1, kScheme) != 0) return result;
    const std::string rest = url.substr(sizeof kScheme - 1);
    std::string host;
    size_t portAt;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return result;
        host = rest.substr(1, close - 1);
        portAt = close + 2;
    } else {
        const size_t colon = rest.rfind(':');
        if (colon == std::string::npos || rest.find(':') != colon) return result;
        host = rest.substr(0, colon);
        portAt = colon + 1;
    }
    const std::string port = rest.substr(portAt);
    if (host.empty() || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos) {
        return result;
    }
    const unsigned long number = std::stoul(port);
    if (number == 0 || number > 65535) return result;
    result.valid = true;
    result.host = host;
    result.port = static_cast<uint16_t>(number);
    return result;
}

#ifdef _WIN32

std::string StartPlatformRelay(const std::string&) { return {}; }

#else

namespace {

struct Sockets {
    int listenFd = -1;
    int upstreamFd = -1;
};

// Puts `fd` at `target`; the caller has made sure that nothing it needs is there.
void MoveFd(int fd, int target) {
    if (fd != target) dup2(fd, target);
}

// The relay process from fork() on: only async-signal-safe calls, since the
// other threads of the process it came from may have held any lock.
[[noreturn]] void BecomeRelay(RelayEndpoints endpoints, int maxFd) {
    setsid();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &action, nullptr);
    }
    // A peer that goes away shows as a failed send, not as the end of the relay.
    action.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    // The two sockets go to 3 and 4 (through copies above every low number),
    // every other descriptor of the host process is closed, and 0-2 read and
    // write nothing.
    const int listenCopy = fcntl(endpoints.listenFd, F_DUPFD, 64);
    const int upstreamCopy = fcntl(endpoints.upstreamFd, F_DUPFD, 64);
    if (listenCopy < 0 || upstreamCopy < 0) _exit(1);
    MoveFd(listenCopy, 3);
    MoveFd(upstreamCopy, 4);
    bool closed = false;
#ifdef SYS_close_range
    closed = syscall(SYS_close_range, 5u, ~0u, 0u) == 0;
#endif
    for (int fd = 5; !closed && fd < maxFd; ++fd) close(fd);
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) {
        if (null >= 0) {
            MoveFd(null, fd);
        } else {
            close(fd);
        }
    }
    if (null > 2) close(null);
    endpoints.listenFd = 3;
    endpoints.upstreamFd = 4;
    RunRelay(endpoints);
    _exit(0);
}

// Connects to the platform server; fills `endpoints` with the socket and the address.
bool ConnectUpstream(const ConnectAddress& address, RelayEndpoints& endpoints) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) != 0) return false;
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_addrlen > sizeof endpoints.serverAddress) continue;
        const int fd = OpenStreamSocket(entry->ai_family);
        if (fd < 0) continue;
        int rc;
        do {
            rc = connect(fd, entry->ai_addr, entry->ai_addrlen);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            endpoints.upstreamFd = fd;
            std::memcpy(&endpoints.serverAddress, entry->ai_addr, entry->ai_addrlen);
            endpoints.serverAddressLength = static_cast<socklen_t>(entry->ai_addrlen);
            break;
        }
        close(fd);
    }
    freeaddrinfo(found);
    return endpoints.upstreamFd >= 0;
}

int DescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (1u << 20)) {
        return 1 << 20;
    }
    return static_cast<int>(limit.rlim_cur);
}

}  // namespace

std::string StartPlatformRelay(const std::string& url) {
    const ConnectAddress address = ParseConnectUrl(url);
    if (!address.valid) return {};
    RelayEndpoints endpoints;
    if (!ConnectUpstream(address, endpoints)) return {};
    uint16_t port = 0;
    endpoints.listenFd = OpenLoopbackListener(&port);
    if (endpoints.listenFd < 0) {
        close(endpoints.upstreamFd);
        return {};
    }
    const int maxFd = DescriptorLimit();
    // Twice, so that the relay is nobody's child here: the middle process ends
    // at once and is reaped below, and the relay outlives this process.
    const pid_t middle = fork();
    if (middle == 0) {
        const pid_t relay = fork();
        if (relay == 0) BecomeRelay(endpoints, maxFd);
        _exit(relay > 0 ? 0 : 1);
    }
    close(endpoints.listenFd);
    close(endpoints.upstreamFd);
    if (middle < 0) return {};
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return "connect://127.0.0.1:" + std::to_string(port);
}

#endif

}  // namespace lldb_debug
