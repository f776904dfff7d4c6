/*
 * Scans and frames gdb-remote traffic. PacketScanner is a state machine that sits idle until '$'
 * or '%', then collects the unescaped payload into a fixed head buffer, and reports a Packet on
 * the second character after '#'; the checksum digits are only counted off. RequestState tracks
 * whether a reply is pending and switches to no-ack mode once QStartNoAckMode is answered OK.
 */
#include "relay/gdb_remote_framing.h"

#include <cstring>

#include "support/number_text.h"

namespace lldb_debug {

void PacketScanner::Keep(char byte) {
    // Bytes past the head's capacity are only counted, which is what makes HeadTruncated true.
    if (headLength_ < kHeadCapacity) head_[headLength_++] = byte;
    ++bodyLength_;
}

StreamUnit PacketScanner::Feed(char byte) {
    switch (state_) {
    case State::Idle:
        if (byte == '$' || byte == '%') {
            state_ = State::Body;
            // A new packet start resets both lengths, overwriting the previous head.
            headLength_ = 0;
            bodyLength_ = 0;
            return StreamUnit::None;
        }
        if (byte == '+') return StreamUnit::Ack;
        if (byte == '-') return StreamUnit::Nak;
        if (byte == '\x03') return StreamUnit::Interrupt;
        // Any other byte between units, including a stray '#', is ignored.
        return StreamUnit::None;
    case State::Body:
        if (byte == '#') {
            state_ = State::Sum1;
        } else if (byte == '}') {
            state_ = State::Escape;
        } else {
            Keep(byte);
        }
        return StreamUnit::None;
    case State::Escape:
        // An escaped byte is XORed with 0x20, so "}]" (0x5d) yields '}' (0x7d).
        Keep(static_cast<char>(byte ^ 0x20));
        state_ = State::Body;
        return StreamUnit::None;
    case State::Sum1:
        state_ = State::Sum2;
        return StreamUnit::None;
    case State::Sum2:
        state_ = State::Idle;
        return StreamUnit::Packet;
    }
    return StreamUnit::None;
}

uint8_t PacketChecksum(const char* payload, size_t length) {
    unsigned sum = 0;
    for (size_t i = 0; i < length; ++i) sum += static_cast<unsigned char>(payload[i]);
    // Narrowing to uint8_t gives the modulo-256 sum; for example, a sum of 0x1a3 becomes 0xa3.
    return static_cast<uint8_t>(sum);
}

size_t FramePacket(const char* payload, size_t length, char* out, size_t capacity) {
    // A frame adds 4 bytes: '$', '#' and two hex digits. capacity is checked before capacity - 4
    // so the subtraction cannot wrap.
    if (capacity < 4 || length > capacity - 4) return 0;
    out[0] = '$';
    std::memcpy(out + 1, payload, length);
    out[length + 1] = '#';
    WriteHex(PacketChecksum(payload, length), 2, out + length + 2, 2);
    return length + 4;
}

bool IsOkReply(const char* payload, size_t length) {
    return length == 2 && payload[0] == 'O' && payload[1] == 'K';
}

void RequestState::OnRequest(const char* payload, size_t length, bool awaitsReply) {
    awaiting_ = awaitsReply;
    // Only the exact 15-byte payload "QStartNoAckMode" counts as the request.
    noAckAsked_ = length == 15 && StartsWith(payload, length, "QStartNoAckMode");
}

bool RequestState::OnReply(const char* payload, size_t length) {
    if (!awaiting_) return false;
    awaiting_ = false;
    // No-ack mode turns on only for an OK reply, and any reply clears the pending request.
    if (noAckAsked_ && IsOkReply(payload, length)) noAck_ = true;
    noAckAsked_ = false;
    return true;
}

bool StartsWith(const char* text, size_t length, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return length >= n && std::memcmp(text, prefix, n) == 0;
}

}  // namespace lldb_debug
