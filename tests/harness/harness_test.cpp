/*
 * Tests the harness itself: the port-file parser, process-group spawning and killing, and the
 * loopback platform and debuggee wrappers. The local helpers poll against a deadline instead of
 * sleeping a fixed time, so each check passes as soon as its condition holds. Ended and EndsWithin
 * watch a pid, while ConnectLoopback, RefusedWithin and PeerClosesWithin watch a TCP port on
 * 127.0.0.1. The process tests start real programs (/bin/sh, sleep, lldb-server and a fixture)
 * found through DefaultHarnessPaths.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "child_process.h"
#include "loopback_session.h"
#include "platform_port_file.h"

namespace nativescope_testing {
namespace {

// Ended: no such process, or only a zombie left for whoever adopted it.
bool Ended(pid_t pid) {
    // kill fails with ESRCH once the pid is gone; any other error, such as EPERM, counts as not
    // ended.
    if (kill(pid, 0) != 0) return errno == ESRCH;
    // For a process that still exists, the third field of /proc/<pid>/stat is its state letter,
    // and "Z" marks a zombie nobody has reaped.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField, comm, state;
    stat >> pidField >> comm >> state;
    // A stat file that vanished between the kill and the read also means the process ended.
    return !stat || state == "Z";
}

bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A zero limit still checks once, which the group-kill test uses for the shell it has already
    // reaped.
    while (!Ended(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int ConnectLoopback(int port) {
    // SOCK_CLOEXEC keeps the test's connections out of children spawned later, which could
    // otherwise hold them open.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// True once nothing accepts connections on `port`. The group's processes close their copies
// of the listening socket as they exit, a moment after the leader has been reaped.
bool RefusedWithin(int port, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const int fd = ConnectLoopback(port);
        // A refused connection, or any other connect failure, counts as nothing listening.
        if (fd < 0) return true;
        close(fd);
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// True when the peer of `fd` closes (end of file or reset) within `limit`.
bool PeerClosesWithin(int fd, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the recomputed `left` ends the
        // loop at the deadline.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[512];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return true;  // data (a greeting) just means it is still talking
    }
}

TEST(PortFile, ReadsThePortAndTellsNotYetFromGarbage) {
    using Kind = PortFileReading::Kind;
    // Each row holds the text, the expected kind and the expected port. Blank text means the
    // server has not written yet, not an error, so StartPlatform keeps polling on it.
    const struct {
        const char* text;
        Kind kind;
        int port;
    } cases[] = {
        {"", Kind::kNotYet, 0},
        {" \n", Kind::kNotYet, 0},
        {"41234", Kind::kPort, 41234},
        {"41234\n", Kind::kPort, 41234},
        {" 1\r\n", Kind::kPort, 1},
        {"65535", Kind::kPort, 65535},
        {"0", Kind::kInvalid, 0},
        {"65536", Kind::kInvalid, 0},
        {"99999999999999999999999", Kind::kInvalid, 0},
        {"-1", Kind::kInvalid, 0},
        {"41 234", Kind::kInvalid, 0},
        {"127.0.0.1:41234", Kind::kInvalid, 0},
    };
    for (const auto& c : cases) {
        const PortFileReading r = ParsePortFileText(c.text);
        EXPECT_EQ(c.kind, r.kind) << "'" << c.text << "'";
        EXPECT_EQ(c.port, r.port) << "'" << c.text << "'";
    }
}

TEST(ChildProcess, KillingTheLeaderEndsEverythingItStarted) {
    const std::string dir = MakePrivateTempDir("nativescope-harness-test-");
    ASSERT_FALSE(dir.empty());
    const std::string output = dir + "/output";
    // The shell starts sleep in the background, prints its pid and waits, so the grandchild stays
    // in the shell's group.
    const pid_t shell = SpawnInOwnGroup({"/bin/sh", "-c", "sleep 60 & echo $!; wait"}, output);
    ASSERT_GT(shell, 0);
    std::string line;
    // Up to 500 tries of 10 ms, about five seconds, for the shell to write the pid line.
    for (int i = 0; i < 500 && line.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream(output) >> line;
    }
    // The folder is removed before the assertions, so a failing ASSERT does not leave it behind.
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(line.empty());
    const pid_t grandchild = static_cast<pid_t>(std::stol(line));
    // The grandchild inherited the group, whose id is the shell's pid.
    EXPECT_EQ(shell, getpgid(grandchild));

    KillGroupAndReap(shell);
    // KillGroupAndReap has already reaped the shell, so it must be gone at once.
    EXPECT_TRUE(EndsWithin(shell, std::chrono::milliseconds(0)));
    // This test does not reap sleep; once killed, it may linger as a zombie under whoever adopted
    // it, which Ended accepts.
    EXPECT_TRUE(EndsWithin(grandchild, std::chrono::seconds(5)));
}

TEST(ChildProcess, MissingProgramIsNoPid) {
    EXPECT_EQ(-1, SpawnInOwnGroup({"/nonexistent/program"}));
    EXPECT_EQ(-1, SpawnInOwnGroup({}));
    KillGroupAndReap(-1);  // harmless
}

TEST(LoopbackPlatform, TwoAtOnceListenOnTheirOwnPortsAndTakeTheirConnectionsDown) {
    const HarnessPaths paths = DefaultHarnessPaths();
    auto first = std::make_unique<LoopbackPlatform>(paths);
    LoopbackPlatform second(paths);
    ASSERT_TRUE(first->ok());
    ASSERT_TRUE(second.ok());
    // Each server listened on port 0 and got its own port from the system, so two at once do not
    // collide.
    EXPECT_NE(first->port(), second.port());
    EXPECT_EQ("connect://127.0.0.1:" + std::to_string(second.port()), second.connectUrl());

    // lldb-server serves each connection from a forked child: ending the platform must end that
    // child too, which the client sees as its connection closing.
    const int connection = ConnectLoopback(first->port());
    ASSERT_GE(connection, 0);
    // While the platform runs, the child serving this connection keeps it open through the 300 ms
    // wait.
    EXPECT_FALSE(PeerClosesWithin(connection, std::chrono::milliseconds(300)));
    // The port is copied before reset, because first is destroyed afterwards.
    const int port = first->port();
    // Destroying the platform runs KillGroupAndReap on its pid.
    first.reset();
    EXPECT_TRUE(PeerClosesWithin(connection, std::chrono::seconds(5)));
    close(connection);
    EXPECT_TRUE(RefusedWithin(port, std::chrono::seconds(5)));

    // The second platform lives in its own group, so it must still accept connections after the
    // first one's group was killed.
    const int other = ConnectLoopback(second.port());
    EXPECT_GE(other, 0);
    if (other >= 0) close(other);
}

TEST(LoopbackPlatform, ServerThatCannotListenFailsFast) {
    // /bin/false starts and exits without writing a port file, and the other path cannot be
    // started at all. Both must give up well before the platform start timeout.
    for (const char* server : {"/bin/false", "/nonexistent/lldb-server"}) {
        HarnessPaths paths = DefaultHarnessPaths();
        paths.lldbServer = server;
        const auto start = std::chrono::steady_clock::now();
        LoopbackPlatform platform(paths);
        EXPECT_FALSE(platform.ok()) << server;
        EXPECT_EQ(0, platform.port()) << server;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << server;
    }
}

TEST(Debuggee, StartsPastItsAnnouncementAndEndsWithTheObject) {
    const HarnessPaths paths = DefaultHarnessPaths();
    pid_t pid = -1;
    {
        // The constructor returns only after the fixture's first line, its exit or the start
        // timeout.
        Debuggee debuggee(paths, "session_target");
        pid = debuggee.pid();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(debuggee.alive());
        // The fixture leads its own group.
        EXPECT_EQ(pid, getpgid(pid));
    }
    // Leaving the block ran ~Debuggee, which kills the group and reaps the fixture.
    EXPECT_TRUE(EndsWithin(pid, std::chrono::seconds(5)));

    Debuggee missing(paths, "no_such_fixture");
    // A missing fixture gives no pid, and alive() is false because ProcessExists rejects pids <=
    // 0.
    EXPECT_LE(missing.pid(), 0);
    EXPECT_FALSE(missing.alive());
}

}  // namespace
}  // namespace nativescope_testing
