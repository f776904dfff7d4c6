// The relay between a stand-in LLDB and stand-in servers over loopback: what
// passes, what it rewrites, and what it sends when LLDB's side drops.
#include "relay/gdb_remote_framing.h"
#include "relay/relay_loop.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

using namespace lldb_debug;

namespace {

// Binds loopback with port 0 so the kernel picks a free port, then reads that port back with
// getsockname.
int Listener(uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd, 4), 0);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

int ConnectTo(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
}

int AcceptOne(int listener) {
    pollfd p{listener, POLLIN, 0};
    // Waits at most 5 seconds and returns -1 if nothing connects, so a relay that never connects
    // fails the test instead of hanging it.
    if (poll(&p, 1, 5000) != 1) return -1;
    return accept(listener, nullptr, nullptr);
}

void Send(int fd, const std::string& payload) {
    char framed[1024];
    const size_t n = FramePacket(payload.data(), payload.size(), framed, sizeof framed);
    // MSG_NOSIGNAL makes a write to a closed peer fail instead of raising SIGPIPE, which would end
    // the test process.
    ASSERT_EQ(send(fd, framed, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
}

// The next unit from `fd`: a packet's payload, "\x03" for an interrupt, "<eof>" or "<timeout>".
std::string Next(int fd) {
    // A fresh scanner on each call works only because bytes are read one at a time, so nothing
    // past the returned unit is taken off the socket.
    PacketScanner scanner;
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 8000) != 1) return "<timeout>";
        char c;
        if (recv(fd, &c, 1, 0) != 1) return "<eof>";
        const StreamUnit unit = scanner.Feed(c);
        if (unit == StreamUnit::Packet) return std::string(scanner.Head(), scanner.HeadLength());
        if (unit == StreamUnit::Interrupt) return "\x03";
    }
}

// Answers one request on a stand-in server.
void Answer(int server, const std::string& request, const std::string& reply) {
    EXPECT_EQ(Next(server), request);
    Send(server, reply);
}

// A request from LLDB that passes the relay unchanged, and its reply back.
void Relayed(int lldb, int server, const std::string& request, const std::string& reply) {
    Send(lldb, request);
    Answer(server, request, reply);
    EXPECT_EQ(Next(lldb), reply);
}

// LLDB through a running relay to a platform server and, once launched, a gdb server.
class RelayLoop : public ::testing::Test {
protected:
    void SetUp() override {
        uint16_t platformPort = 0, relayPort = 0;
        platformListener_ = Listener(&platformPort);
        gdbListener_ = Listener(&gdbPort_);
        RelayEndpoints endpoints;
        endpoints.upstreamFd = ConnectTo(platformPort);
        platformServer_ = AcceptOne(platformListener_);
        endpoints.listenFd = Listener(&relayPort);
        const sockaddr_in server = Loopback(platformPort);
        std::memcpy(&endpoints.serverAddress, &server, sizeof server);
        endpoints.serverAddressLength = sizeof server;
        relay_ = std::thread([endpoints] { RunRelay(endpoints); });
        lldbPlatform_ = ConnectTo(relayPort);

        Relayed(lldbPlatform_, platformServer_, "QStartNoAckMode", "OK");
        Send(lldbPlatform_, "qLaunchGDBServer;host:vm;");
        // The server answers with its real gdb port; the relay must give LLDB a different port of
        // its own and keep pid:77.
        Answer(platformServer_, "qLaunchGDBServer;host:vm;", "pid:77;port:" + std::to_string(gdbPort_) + ";");
        const std::string launched = Next(lldbPlatform_);
        ASSERT_EQ(launched.rfind("pid:77;port:", 0), 0u) << launched;
        // "pid:77;port:" is 12 characters, so substr(12) starts at the port digits and stoi stops
        // at the following semicolon.
        const uint16_t relayGdbPort = static_cast<uint16_t>(std::stoi(launched.substr(12)));
        EXPECT_NE(relayGdbPort, gdbPort_);

        lldbGdb_ = ConnectTo(relayGdbPort);
        // When LLDB connects to the relay's gdb port, the relay connects on to the gdb server, and
        // that connection is accepted here.
        gdbServer_ = AcceptOne(gdbListener_);
        ASSERT_GE(gdbServer_, 0);
        Relayed(lldbGdb_, gdbServer_, "QStartNoAckMode", "OK");
        Relayed(lldbGdb_, gdbServer_, "qSupported:multiprocess+", "PacketSize=131072;multiprocess+");
        // The attach and the Z0 breakpoint at 55f85a0db139 are what the relay undoes later when
        // LLDB's side drops.
        Relayed(lldbGdb_, gdbServer_, "vAttach;1bc4", "T13thread:p1bc4.1bc4;");
        Relayed(lldbGdb_, gdbServer_, "Z0,55f85a0db139,1", "OK");
    }

    void TearDown() override {
        // LLDB's sockets close first so the relay sees its side drop. joinable() is false in tests
        // that already joined, and the server sockets close only after the relay has finished.
        for (int fd : {lldbPlatform_, lldbGdb_}) {
            if (fd >= 0) close(fd);
        }
        if (relay_.joinable()) relay_.join();
        for (int fd : {platformListener_, gdbListener_, platformServer_, gdbServer_}) {
            if (fd >= 0) close(fd);
        }
    }

    // LLDB asks for the platform's working directory (as before its first shell command).
    void AskWorkingDir() { Relayed(lldbPlatform_, platformServer_, "qGetWorkingDir", "2f746d70"); }

    // LLDB's process dies: every socket it had closes at once.
    void LldbDies() {
        close(lldbGdb_);
        close(lldbPlatform_);
        lldbGdb_ = lldbPlatform_ = -1;
    }

    int platformListener_ = -1, gdbListener_ = -1, platformServer_ = -1, gdbServer_ = -1;
    int lldbPlatform_ = -1, lldbGdb_ = -1;
    uint16_t gdbPort_ = 0;
    std::thread relay_;
};

TEST_F(RelayLoop, LetsARunningProgramGoWhenLldbDies) {
    Send(lldbGdb_, "vCont;c");
    EXPECT_EQ(Next(gdbServer_), "vCont;c");
    // Half a request that never completes must not reach the server.
    ASSERT_EQ(send(lldbGdb_, "$m55f8", 6, 0), 6);
    LldbDies();

    // vCont;c left the program running, so after the drop the relay interrupts it, removes the
    // breakpoint from SetUp, and detaches the attached process by its id padded to 16 hex digits.
    Answer(gdbServer_, "\x03", "T13thread:p1bc4.1bc4;");
    Answer(gdbServer_, "z0,55f85a0db139,1", "OK");
    Answer(gdbServer_, "D;0000000000001bc4", "OK");
    close(gdbServer_);
    gdbServer_ = -1;
    // The shell command names the working directory, as LLDB's does: the relay asks for it first.
    Answer(platformServer_, "qGetWorkingDir", "2f746d70");
    const std::string shell = Next(platformServer_);
    EXPECT_EQ(shell.rfind("qPlatform_shell:7368202d6320", 0), 0u) << shell;
    // The working-directory reply 2f746d70 must appear unchanged after ,00000002, near the end of
    // the shell packet.
    EXPECT_NE(shell.find("6b696c6c202d434f4e54203731303827,00000002,2f746d70"), std::string::npos) << shell;
    // After the shell reply the relay closes the platform connection and its thread returns, so
    // the join does not block.
    Send(platformServer_, "F,00000000,00000000,");
    EXPECT_EQ(Next(platformServer_), "<eof>");
    relay_.join();
}

TEST_F(RelayLoop, AStoppedProgramIsNotInterruptedAndAPendingReplyIsAwaited) {
    // LLDB has already asked for the working directory, so after the drop the relay sends the
    // shell packet without asking again.
    AskWorkingDir();
    Send(lldbGdb_, "m55f85a0db139,1");
    EXPECT_EQ(Next(gdbServer_), "m55f85a0db139,1");
    LldbDies();
    // The server still owes the memory read's reply. The relay waits for it before sending z0, and
    // it sends no interrupt because the program is stopped.
    Send(gdbServer_, "cc");  // the reply LLDB no longer reads
    Answer(gdbServer_, "z0,55f85a0db139,1", "OK");
    Answer(gdbServer_, "D;0000000000001bc4", "OK");
    close(gdbServer_);
    gdbServer_ = -1;
    const std::string shell = Next(platformServer_);
    EXPECT_EQ(shell.rfind("qPlatform_shell:", 0), 0u) << shell;
    // The last 18 characters are ,00000002, (10 characters) followed by the 8-character
    // working-directory reply.
    EXPECT_EQ(shell.substr(shell.size() - 18), ",00000002,2f746d70") << shell;
    Send(platformServer_, "F,00000000,00000000,");
    relay_.join();
}

TEST_F(RelayLoop, AfterLldbsOwnDetachNothingIsAdded) {
    Relayed(lldbGdb_, gdbServer_, "z0,55f85a0db139,1", "OK");
    Send(lldbGdb_, "D;0000000000001bc4");
    Answer(gdbServer_, "D;0000000000001bc4", "OK");
    LldbDies();
    // LLDB removed the breakpoint and detached by itself, so the drop only makes the relay close
    // both server connections, with no shell command.
    EXPECT_EQ(Next(gdbServer_), "<eof>");
    EXPECT_EQ(Next(platformServer_), "<eof>");
    relay_.join();
}

TEST_F(RelayLoop, ADetachWithATrapLldbLostTrackOfTakesItOutFirst) {
    Relayed(lldbGdb_, gdbServer_, "Z0,401000,1", "OK");
    Relayed(lldbGdb_, gdbServer_, "z0,401000,1", "OK");
    // LLDB detaches with the first breakpoint still inserted at the server.
    Send(lldbGdb_, "D;0000000000001bc4");
    // When LLDB detaches the attached process, the relay first removes the breakpoint from SetUp;
    // 401000 was already removed by LLDB and is left alone.
    Answer(gdbServer_, "z0,55f85a0db139,1", "OK");
    Answer(gdbServer_, "D;0000000000001bc4", "OK");
    // Only the detach's OK reaches LLDB; the reply to the relay's own z0 is not passed on.
    EXPECT_EQ(Next(lldbGdb_), "OK");
    // A forked child's detach is LLDB's own business.
    Relayed(lldbGdb_, gdbServer_, "Z0,401000,1", "OK");
    // A detach that names another process id is forwarded unchanged, with no breakpoint removed
    // before it.
    Relayed(lldbGdb_, gdbServer_, "D;0000000000002000", "OK");
    LldbDies();
    EXPECT_EQ(Next(gdbServer_), "<eof>");
    EXPECT_EQ(Next(platformServer_), "<eof>");
    relay_.join();
}

TEST_F(RelayLoop, AProgramThatExitsWhileInterruptedIsLeftAlone) {
    Send(lldbGdb_, "c");
    EXPECT_EQ(Next(gdbServer_), "c");
    LldbDies();
    // The W reply reports that the process exited, so the relay sends neither z0 nor a detach and
    // just closes.
    Answer(gdbServer_, "\x03", "W00;process:1bc4");
    EXPECT_EQ(Next(gdbServer_), "<eof>");
    EXPECT_EQ(Next(platformServer_), "<eof>");
    relay_.join();
}

TEST_F(RelayLoop, AServerThatGoesAwayEndsLldbsSideToo) {
    close(gdbServer_);
    gdbServer_ = -1;
    // Closing either server ends the matching LLDB connection, and once both are gone the relay
    // thread returns.
    EXPECT_EQ(Next(lldbGdb_), "<eof>");
    close(platformServer_);
    platformServer_ = -1;
    EXPECT_EQ(Next(lldbPlatform_), "<eof>");
    relay_.join();
}

}  // namespace
