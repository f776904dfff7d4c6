// Framing, session tracking and reply rewriting of the relay between LLDB and
// its platform and gdb servers.
#include "relay/gdb_remote_framing.h"
#include "relay/gdb_session_tracker.h"
#include "relay/platform_session_tracker.h"
#include "relay/relay_launch.h"
#include "relay/release_command.h"
#include "support/number_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace lldb_debug;

namespace {

// One scanner result; payload is filled only for packets.
struct Unit {
    StreamUnit kind;
    std::string payload;
};

// Feeds byte by byte and copies the head as soon as Feed reports a packet, before the next byte
// can change it.
std::vector<Unit> Scan(const std::string& stream) {
    PacketScanner scanner;
    std::vector<Unit> units;
    for (char c : stream) {
        const StreamUnit unit = scanner.Feed(c);
        if (unit == StreamUnit::None) continue;
        units.push_back({unit, unit == StreamUnit::Packet ? std::string(scanner.Head(), scanner.HeadLength()) : ""});
    }
    return units;
}

// FramePacket returns 0 when the frame does not fit, which yields an empty string.
std::string Frame(const std::string& payload) {
    char out[512];
    const size_t n = FramePacket(payload.data(), payload.size(), out, sizeof out);
    return std::string(out, n);
}

// Builds the z packet that takes out one level of the insertion recorded at index.
std::string RemovalOf(const GdbSessionTracker& tracker, size_t index) {
    char out[64];
    return std::string(out, tracker.RemovalPacket(index, out, sizeof out));
}

std::string DetachOf(const GdbSessionTracker& tracker) {
    char out[64];
    return std::string(out, tracker.DetachPacket(out, sizeof out));
}

// The trackers are fed bare payloads, without $ or checksum.
void Client(GdbSessionTracker& t, const std::string& p) { t.OnClientPacket(p.data(), p.size()); }
void Server(GdbSessionTracker& t, const std::string& p) { t.OnServerPacket(p.data(), p.size()); }

// A session as LLDB 15 opens it with lldb-server: no-ack mode, multiprocess, attach.
std::unique_ptr<GdbSessionTracker> AttachedSession() {
    auto t = std::make_unique<GdbSessionTracker>();
    Client(*t, "QStartNoAckMode");
    Server(*t, "OK");
    Client(*t, "qSupported:xmlRegisters=i386,arm,mips,arc;multiprocess+;fork-events+");
    // The server's multiprocess+ is what later makes detach name the pid.
    Server(*t, "PacketSize=131072;QStartNoAckMode+;qEcho+;multiprocess+;fork-events+");
    Client(*t, "vAttach;1bc4");
    // The stop reply confirms the attach, which makes the program need release; a refused attach
    // does not.
    Server(*t, "T13thread:p1bc4.1bc4;name:loop;");
    return t;
}

// The stream splits into +, $OK#9a, -, the 0x03 interrupt, an escaped packet, ignored junk and a
// %-notification reported as a packet. Checksums are not checked here, since #00 passes. Inside
// the packet, }\x03 yields 0x03 ^ 0x20 = 0x23, a #.
TEST(GdbRemoteFraming, ScannerFindsPacketsAcksAndInterruptsAcrossEscapes) {
    const std::string stream = "+$OK#9a-\x03" "$X10,2:a}\x03" "b#00junk%Stop:T05#00";
    const std::vector<Unit> units = Scan(stream);
    ASSERT_EQ(units.size(), 6u);
    EXPECT_EQ(units[0].kind, StreamUnit::Ack);
    EXPECT_EQ(units[1].payload, "OK");
    EXPECT_EQ(units[2].kind, StreamUnit::Nak);
    EXPECT_EQ(units[3].kind, StreamUnit::Interrupt);
    // '}' escapes: the byte after it is xor 0x20, and a '#' so escaped does not end the packet.
    EXPECT_EQ(units[4].payload, std::string("X10,2:a#b"));
    EXPECT_EQ(units[5].payload, "Stop:T05");
}

// Bytes past kHeadCapacity are dropped, but the packet still ends at its #, with the truncation
// flagged.
TEST(GdbRemoteFraming, ScannerKeepsOnlyTheHeadOfALongPacket) {
    PacketScanner scanner;
    const std::string body(PacketScanner::kHeadCapacity + 100, 'a');
    for (char c : "$" + body + "#00") scanner.Feed(c);
    EXPECT_FALSE(scanner.InPacket());
    EXPECT_EQ(scanner.HeadLength(), PacketScanner::kHeadCapacity);
    EXPECT_TRUE(scanner.HeadTruncated());
}

// The checksum is the payload's byte sum mod 256 as two lowercase hex digits: O and K sum to 0x9a.
// $OK#9a needs six bytes, so a 5-byte buffer returns 0.
TEST(GdbRemoteFraming, FramesWithTheChecksumLldbSends) {
    // Both as captured from LLDB 15's packet log.
    EXPECT_EQ(Frame("QStartNoAckMode"), "$QStartNoAckMode#b0");
    EXPECT_EQ(Frame("z0,55f85a0db139,1"), "$z0,55f85a0db139,1#64");
    EXPECT_EQ(Frame("D;0000000000001bc4"), "$D;0000000000001bc4#e9");
    char small[5];
    EXPECT_EQ(FramePacket("OK", 2, small, sizeof small), 0u);
}

// Width 0 writes the fewest digits and a larger width pads with zeros. A value needing more digits
// than the width, or more room than the buffer, returns 0, so 65535 into four bytes fails. ReadHex
// stops at the first non-hex byte, takes either case and reports how many digits it read.
TEST(NumberText, HexAndDecimalIntoFixedBuffers) {
    char out[20];
    EXPECT_EQ(std::string(out, WriteHex(0, 0, out, sizeof out)), "0");
    EXPECT_EQ(std::string(out, WriteHex(0x1bc4, 16, out, sizeof out)), "0000000000001bc4");
    EXPECT_EQ(std::string(out, WriteHex(~0ull, 0, out, sizeof out)), "ffffffffffffffff");
    EXPECT_EQ(WriteHex(0x123, 2, out, sizeof out), 0u);
    EXPECT_EQ(WriteHex(0x123, 0, out, 2), 0u);
    size_t digits = 0;
    EXPECT_EQ(ReadHex("1BC4;", 5, &digits), 0x1bc4u);
    EXPECT_EQ(digits, 4u);
    EXPECT_EQ(ReadHex(";", 1, &digits), 0u);
    EXPECT_EQ(digits, 0u);
    EXPECT_EQ(std::string(out, WriteDecimal(0, out, sizeof out)), "0");
    EXPECT_EQ(std::string(out, WriteDecimal(~0ull, out, sizeof out)), "18446744073709551615");
    EXPECT_EQ(WriteDecimal(65535, out, 4), 0u);
}

// A site is the type, address and kind before any ;, so a condition list is dropped. Only an OK
// reply records an insertion, and a repeat deepens the site. Each client z lowers the depth by one
// and removes the site at zero without waiting for a reply, while a z for an unknown site is
// ignored. Here Z2 comes and goes, leaving 55f85a0db139 at depth 2 and 401234, in insertion order.
TEST(GdbSessionTracking, InsertionsAreCountedPerSiteAndRemovedInLldbsWording) {
    auto t = AttachedSession();
    Client(*t, "Z0,55f85a0db139,1");
    Server(*t, "OK");
    Client(*t, "Z0,55f85a0db139,1");  // the server counts a second insertion at one site
    Server(*t, "OK");
    Client(*t, "Z2,7ffc0010,8");
    Server(*t, "OK");
    Client(*t, "Z1,401000,1");
    Server(*t, "E09");  // refused: nothing to take out
    Client(*t, "Z4,401000,4");
    Server(*t, "");  // unsupported: nothing either
    Client(*t, "Z0,401234,1;X3,220c");  // a condition list is not part of the site
    Server(*t, "OK");
    Client(*t, "z2,7ffc0010,8");
    Server(*t, "OK");

    ASSERT_EQ(t->InsertionCount(), 2u);
    EXPECT_EQ(RemovalOf(*t, 0), "z0,55f85a0db139,1");
    EXPECT_EQ(t->InsertionDepth(0), 2u);
    EXPECT_EQ(RemovalOf(*t, 1), "z0,401234,1");
    Client(*t, "z0,55f85a0db139,1");
    Client(*t, "z0,55f85a0db139,1");
    Client(*t, "z0,999,1");  // never inserted
    ASSERT_EQ(t->InsertionCount(), 1u);
    EXPECT_EQ(RemovalOf(*t, 0), "z0,401234,1");
}

// Resumes are c, s, C or S with a signal, and vCont with those actions; vCont?, vCont;t, queries
// and a bare C are not. O output does not end a run but a stop or exit reply does. A query such as
// m takes the next reply whatever its text, and W00 also ends the need to release.
TEST(GdbSessionTracking, RunStateFollowsResumesAndStopReplies) {
    struct Case {
        const char* resume;
        bool resumes;
    };
    const Case table[] = {
        {"c", true},          {"s", true},         {"C05", true},         {"S0b", true},
        {"vCont;c", true},    {"vCont;s:1bc4", true}, {"vCont;C13:-1", true}, {"vCont?", false},
        {"vCont;t", false},   {"qC", false},       {"m1000,4", false},    {"C", false},
    };
    for (const Case& c : table) {
        EXPECT_EQ(IsResumePacket(c.resume, std::char_traits<char>::length(c.resume)), c.resumes) << c.resume;
    }

    auto t = AttachedSession();
    EXPECT_FALSE(t->Running());
    Client(*t, "vCont;c");
    EXPECT_TRUE(t->Running());
    EXPECT_FALSE(t->AwaitingReply());
    Server(*t, "O48656c6c6f");  // program output while it runs
    EXPECT_TRUE(t->Running());
    Server(*t, "T05thread:p1bc4.1bc4;");
    EXPECT_FALSE(t->Running());
    Client(*t, "m1000,4");
    EXPECT_TRUE(t->AwaitingReply());
    Server(*t, "OKOK");  // four bytes that happen to read "OKOK"
    EXPECT_FALSE(t->AwaitingReply());
    EXPECT_TRUE(t->NeedsRelease());
    Client(*t, "c");
    Server(*t, "W00");
    EXPECT_FALSE(t->Running());
    EXPECT_FALSE(t->NeedsRelease());
}

// Detaching or killing with no pid, or with the program's own pid, lets it go; naming a forked
// child's pid does not. A qProcessInfo reply gives the pid in hex, 2a being 42.
TEST(GdbSessionTracking, OnlyAnAttachedProgramNotLetGoNeedsRelease) {
    GdbSessionTracker fresh;
    EXPECT_FALSE(fresh.NeedsRelease());

    GdbSessionTracker refused;
    Client(refused, "vAttach;1bc4");
    Server(refused, "E01");
    EXPECT_FALSE(refused.NeedsRelease());

    for (const char* ending : {"D", "D;0000000000001bc4", "k", "vKill;1bc4"}) {
        auto t = AttachedSession();
        ASSERT_TRUE(t->NeedsRelease());
        EXPECT_EQ(t->Pid(), 0x1bc4u);
        Client(*t, ending);
        EXPECT_FALSE(t->NeedsRelease()) << ending;
    }

    // Letting go of a forked child leaves the program itself attached.
    for (const char* child : {"D;0000000000002000", "vKill;2000"}) {
        auto t = AttachedSession();
        Client(*t, child);
        EXPECT_TRUE(t->NeedsRelease()) << child;
    }

    // A launched program makes itself known through qProcessInfo.
    GdbSessionTracker launched;
    Client(launched, "qProcessInfo");
    Server(launched, "pid:2a;parent-pid:1;");
    EXPECT_TRUE(launched.NeedsRelease());
    EXPECT_EQ(launched.Pid(), 0x2au);
}

// D;pid with 16 zero-padded hex digits needs multiprocess+ in the server's reply; offering it from
// the client alone gives plain D. No-ack mode needs the client's request and an OK, so an
// advertised QStartNoAckMode+ is not enough.
TEST(GdbSessionTracking, DetachIsWordedForTheServersDialect) {
    auto multiprocess = AttachedSession();
    EXPECT_EQ(DetachOf(*multiprocess), "D;0000000000001bc4");
    EXPECT_TRUE(multiprocess->NoAckMode());

    GdbSessionTracker plain;
    Client(plain, "qSupported:multiprocess+");
    Server(plain, "PacketSize=4000;QStartNoAckMode+");
    Client(plain, "vAttach;10");
    Server(plain, "S13");
    EXPECT_EQ(DetachOf(plain), "D");
    EXPECT_FALSE(plain.NoAckMode());
}

// The port is the decimal number after a port: key at the start or after a ;, so report: does not
// count. An empty or over-65535 value gives 0 and no rewrite. Rewriting swaps only the digits,
// keeping the other fields and a missing final ;.
TEST(PlatformSessionTracking, LaunchRepliesPointAtAnotherPort) {
    struct Case {
        const char* reply;
        uint16_t port;
        const char* rewritten;  // with port 40001, nullptr = left alone
    };
    const Case table[] = {
        {"pid:7217;port:37033;", 37033, "pid:7217;port:40001;"},
        {"port:1234;pid:5;", 1234, "port:40001;pid:5;"},
        {"pid:7217;port:37033;socket_name:abc;", 37033, "pid:7217;port:40001;socket_name:abc;"},
        {"pid:7217;port:37033", 37033, "pid:7217;port:40001"},
        {"pid:7217;socket_name:/tmp/gdb.sock;", 0, nullptr},
        {"pid:7217;port:;", 0, nullptr},
        {"pid:7217;port:99999;", 0, nullptr},
        {"pid:7217;report:12;", 0, nullptr},
        {"E03", 0, nullptr},
    };
    for (const Case& c : table) {
        const size_t length = std::char_traits<char>::length(c.reply);
        EXPECT_EQ(LaunchReplyPort(c.reply, length), c.port) << c.reply;
        char out[128];
        const size_t n = RewriteLaunchReply(c.reply, length, 40001, out, sizeof out);
        EXPECT_EQ(n == 0 ? std::string("(none)") : std::string(out, n), c.rewritten ? c.rewritten : "(none)")
            << c.reply;
    }
    // The rewritten reply is 20 bytes, more than 12, so 0 comes back.
    char tiny[12];
    EXPECT_EQ(RewriteLaunchReply("pid:7217;port:37033;", 20, 40001, tiny, sizeof tiny), 0u);
}

// The working directory follows qGetWorkingDir replies, and QSetWorkingDir only when the server
// answers OK, so E01 leaves it unchanged. A launch reply is awaited from qLaunchGDBServer until
// the server answers.
TEST(PlatformSessionTracking, FollowsAckModeLaunchAndWorkingDirectory) {
    PlatformSessionTracker t;
    auto client = [&](const std::string& p) { t.OnClientPacket(p.data(), p.size()); };
    auto server = [&](const std::string& p) { t.OnServerPacket(p.data(), p.size()); };
    client("QStartNoAckMode");
    server("OK");
    EXPECT_TRUE(t.NoAckMode());
    client("qGetWorkingDir");
    server("2f746d70");
    EXPECT_EQ(std::string(t.WorkingDirHex(), t.WorkingDirHexLength()), "2f746d70");
    client("QSetWorkingDir:2f");
    server("E01");
    EXPECT_EQ(std::string(t.WorkingDirHex(), t.WorkingDirHexLength()), "2f746d70");
    client("QSetWorkingDir:2f");
    server("OK");
    EXPECT_EQ(std::string(t.WorkingDirHex(), t.WorkingDirHexLength()), "2f");
    client("qLaunchGDBServer;host:vm;");
    EXPECT_TRUE(t.ExpectingLaunchReply());
    server("pid:1;port:2;");
    EXPECT_FALSE(t.ExpectingLaunchReply());
    EXPECT_FALSE(t.AwaitingReply());
}

// The command checks the pid's TracerPid 20 times, sleeping 0.05 s each time a tracer is still
// listed, then sends kill -CONT to the pid.
TEST(ReleaseCommand, ShellPacketMatchesWhatTheEngineSends) {
    // LLDB 15's packet for the engine's release of pid 7108 from /tmp/relaycap.
    const std::string command =
        "sh -c 'for t in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do if grep -q "
        "^TracerPid:.[1-9] /proc/7108/status 2>/dev/null; then sleep 0.05; fi; done; kill -CONT 7108'";
    char text[kReleaseCommandCapacity];
    ASSERT_EQ(std::string(text, FormatReleaseCommand(7108, text, sizeof text)), command);
    const std::string expected =
        "qPlatform_shell:7368202d632027666f72207420696e2031203220332034203520362037203820392031302031312031322031"
        "332031342031352031362031372031382031392032303b20646f2069662067726570202d71205e5472616365725069643a2e5b"
        "312d395d202f70726f632f373130382f73746174757320323e2f6465762f6e756c6c3b207468656e20736c65657020302e3035"
        "3b2066693b20646f6e653b206b696c6c202d434f4e54203731303827,00000002,2f746d702f72656c6179636170";
    // The working directory hex is copied as given into the last comma-separated field.
    char packet[1024];
    const std::string dir = "2f746d702f72656c6179636170";
    EXPECT_EQ(std::string(packet, ReleaseShellPacket(7108, dir.data(), dir.size(), packet, sizeof packet)), expected);
    // Frame's 512 bytes hold this packet; only its last three characters, the checksum, are
    // compared.
    EXPECT_EQ(Frame(expected).substr(Frame(expected).size() - 3), "#4e");
    // Without a known working directory the field is left out, as LLDB does.
    const std::string bare(packet, ReleaseShellPacket(7108, nullptr, 0, packet, sizeof packet));
    // Without a directory the packet ends before that last comma.
    EXPECT_EQ(bare, expected.substr(0, expected.size() - dir.size() - 1));
    // A 100-byte buffer cannot hold the packet, so 0 comes back.
    EXPECT_EQ(ReleaseShellPacket(7108, nullptr, 0, packet, 100), 0u);
    // The longest working directory kept, with the longest pid, fits the room reserved for it.
    const std::string longDir(PlatformSessionTracker::kWorkingDirCapacity, 'a');
    std::vector<char> room(kReleaseShellPacketCapacity);
    EXPECT_GT(ReleaseShellPacket(~0ull, longDir.data(), longDir.size(), room.data(), room.size()), 0u);
    // 40 bytes are too few for the command text, so 0 comes back.
    EXPECT_EQ(FormatReleaseCommand(7108, text, 40), 0u);
}

TEST(RelayUrl, OnlyConnectUrlsWithHostAndPortAreRelayed) {
    struct Case {
        const char* url;
        bool valid;
        const char* host;
        uint16_t port;
    };
    const Case table[] = {
        {"connect://127.0.0.1:47311", true, "127.0.0.1", 47311},
        {"connect://device.local:1", true, "device.local", 1},
        {"connect://[::1]:8000", true, "::1", 8000},
        {"connect://::1:8000", false, "", 0},
        {"connect://127.0.0.1", false, "", 0},
        {"connect://127.0.0.1:0", false, "", 0},
        {"connect://127.0.0.1:65536", false, "", 0},
        {"connect://127.0.0.1:12x", false, "", 0},
        {"connect://:80", false, "", 0},
        {"unix-connect:///tmp/platform.sock", false, "", 0},
        {"listen://127.0.0.1:80", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : table) {
        const ConnectAddress address = ParseConnectUrl(c.url);
        EXPECT_EQ(address.valid, c.valid) << c.url;
        EXPECT_EQ(address.host, c.host) << c.url;
        EXPECT_EQ(address.port, c.port) << c.url;
    }
}

}  // namespace
