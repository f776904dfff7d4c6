/*
 * Follows one platform connection and builds the relay's own platform payloads. OnClientPacket
 * notes which request went out and holds a QSetWorkingDir path as pending. OnServerPacket acts
 * only on what RequestState accepts as the reply: it stores the directory from a qGetWorkingDir
 * reply, or commits the pending path on OK. The free functions find and replace the port field of
 * a qLaunchGDBServer reply and build the hex-encoded qPlatform_shell release request.
 */
#include "relay/platform_session_tracker.h"

#include <cstring>

#include "relay/gdb_remote_framing.h"
#include "support/number_text.h"

namespace lldb_debug {
namespace {

// Where the port digits of a launch reply start and end; false without a port field.
bool FindPortField(const char* payload, size_t length, size_t* begin, size_t* end) {
    // Walks the semicolon-separated fields. For "pid:12;port:1234;" the second field spans 7..16,
    // so the digits run from 12 to 16.
    size_t field = 0;
    while (field < length) {
        const void* semicolon = std::memchr(payload + field, ';', length - field);
        const size_t fieldEnd =
            semicolon != nullptr ? static_cast<size_t>(static_cast<const char*>(semicolon) - payload) : length;
        if (StartsWith(payload + field, fieldEnd - field, "port:")) {
            *begin = field + 5;
            *end = fieldEnd;
            return true;
        }
        field = fieldEnd + 1;
    }
    return false;
}

// Decimal digits of a port, as the server writes them.
uint16_t ParsePort(const char* text, size_t length) {
    // Zero is the "no port" result, so empty, over-long or non-digit text gives 0, and so does a
    // literal port 0.
    if (length == 0 || length > 5) return 0;
    unsigned value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    // "70000" passes the length check but exceeds 65535, so it yields 0.
    return value <= 65535 ? static_cast<uint16_t>(value) : 0;
}
}  // namespace

void PlatformSessionTracker::Reset() {
    last_ = Request::Other;
    requests_.Reset();
    workingDirLength_ = pendingDirLength_ = 0;
}

void PlatformSessionTracker::OnClientPacket(const char* payload, size_t length) {
    requests_.OnRequest(payload, length, true);
    last_ = Request::Other;
    if (StartsWith(payload, length, "qLaunchGDBServer")) {
        last_ = Request::Launch;
    } else if (length == 14 && StartsWith(payload, length, "qGetWorkingDir")) {
        last_ = Request::GetWorkingDir;
    } else if (StartsWith(payload, length, "QSetWorkingDir:") && length - 15 <= kWorkingDirCapacity) {
        pendingDirLength_ = length - 15;
        std::memcpy(pendingDir_, payload + 15, pendingDirLength_);
        last_ = Request::SetWorkingDir;
    }
}

void PlatformSessionTracker::OnServerPacket(const char* payload, size_t length) {
    // Anything RequestState does not count as the awaited reply leaves last_ untouched.
    if (!requests_.OnReply(payload, length)) return;
    const bool ok = IsOkReply(payload, length);
    switch (last_) {
    case Request::GetWorkingDir:
        // An error reply or an over-long one keeps the previous directory. An empty reply sets the
        // length to 0, which means unknown.
        if (length <= kWorkingDirCapacity && (length == 0 || payload[0] != 'E')) {
            std::memcpy(workingDir_, payload, length);
            workingDirLength_ = length;
        }
        break;
    case Request::SetWorkingDir:
        if (ok) {
            std::memcpy(workingDir_, pendingDir_, pendingDirLength_);
            workingDirLength_ = pendingDirLength_;
        }
        break;
    case Request::Launch:
    case Request::Other:
        break;
    }
    // Cleared so that a later reply is not read as answering this request.
    last_ = Request::Other;
}

uint16_t LaunchReplyPort(const char* payload, size_t length) {
    size_t begin = 0, end = 0;
    if (!FindPortField(payload, length, &begin, &end)) return 0;
    return ParsePort(payload + begin, end - begin);
}

size_t RewriteLaunchReply(const char* payload, size_t length, uint16_t port, char* out, size_t capacity) {
    size_t begin = 0, end = 0;
    // A reply whose port field is malformed or zero is left for the caller to pass on unchanged.
    if (!FindPortField(payload, length, &begin, &end) || ParsePort(payload + begin, end - begin) == 0) return 0;
    if (capacity < begin) return 0;
    std::memcpy(out, payload, begin);
    const size_t digits = WriteDecimal(port, out + begin, capacity - begin);
    // The tail after the digits must still fit. For "pid:12;port:1234;" with port 54321, the
    // result is 12 + 5 + 1 = 18 bytes.
    if (digits == 0 || capacity - begin - digits < length - end) return 0;
    std::memcpy(out + begin + digits, payload + end, length - end);
    return begin + digits + (length - end);
}

size_t ReleaseShellPacket(uint64_t pid, const char* workingDirHex, size_t workingDirLength, char* out,
                          size_t capacity) {
    char command[kReleaseCommandCapacity];
    const size_t commandLength = FormatReleaseCommand(pid, command, sizeof command);
    static const char kPrefix[] = "qPlatform_shell:";
    const size_t prefixLength = sizeof kPrefix - 1;
    // Each command byte takes two hex digits. The 9 covers ',' plus the eight-digit timeout, and
    // the optional ',' plus the directory come last. Everything is sized before anything is
    // written.
    const size_t needed = prefixLength + 2 * commandLength + 9 + (workingDirLength > 0 ? 1 + workingDirLength : 0);
    if (commandLength == 0 || needed > capacity) return 0;
    size_t at = 0;
    std::memcpy(out, kPrefix, prefixLength);
    at += prefixLength;
    for (size_t i = 0; i < commandLength; ++i) {
        at += WriteHex(static_cast<unsigned char>(command[i]), 2, out + at, 2);
    }
    out[at++] = ',';
    at += WriteHex(kReleaseTimeoutSeconds, 8, out + at, 8);
    if (workingDirLength > 0) {
        out[at++] = ',';
        std::memcpy(out + at, workingDirHex, workingDirLength);
        at += workingDirLength;
    }
    return at;
}

}  // namespace lldb_debug
