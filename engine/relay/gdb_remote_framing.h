// Byte-level framing of the gdb-remote protocol: finding packets, acks and
// interrupts in a stream, and framing payloads. Allocation-free, so that the
// relay process can use it after fork().
#pragma once

#include <cstddef>
#include <cstdint>

namespace lldb_debug {

// What a byte of the stream completed.
enum class StreamUnit {
    None,       // nothing yet (inside a packet, or a byte outside any unit)
    Packet,     // `$payload#cs` or a `%notification#cs`
    Ack,        // '+'
    Nak,        // '-'
    Interrupt,  // 0x03
};

// Walks a gdb-remote byte stream one byte at a time and keeps the start of the
// current packet's payload (unescaped) for inspection; longer payloads are
// still framed, only their head is kept.
class PacketScanner {
public:
    static constexpr size_t kHeadCapacity = 600;

    StreamUnit Feed(char byte);
    bool InPacket() const { return state_ != State::Idle; }
    // The payload of the packet that the last Feed completed (or of the one in progress).
    const char* Head() const { return head_; }
    size_t HeadLength() const { return headLength_; }
    bool HeadTruncated() const { return bodyLength_ > headLength_; }

private:
    enum class State : uint8_t { Idle, Body, Escape, Sum1, Sum2 };
    State state_ = State::Idle;
    size_t headLength_ = 0;
    size_t bodyLength_ = 0;
    char head_[kHeadCapacity] = {};

    void Keep(char byte);
};

// The modulo-256 sum of the payload bytes, as the packet trailer carries it.
uint8_t PacketChecksum(const char* payload, size_t length);

// Writes `$payload#cs` into `out`; 0 when it does not fit. The payload must
// need no escaping (the relay only frames plain-text packets).
size_t FramePacket(const char* payload, size_t length, char* out, size_t capacity);

// Whether `text[0, length)` starts with the NUL-terminated `prefix`.
bool StartsWith(const char* text, size_t length, const char* prefix);

// Whether a reply is exactly "OK".
bool IsOkReply(const char* payload, size_t length);

// The request in flight and the ack mode, which every connection follows alike.
class RequestState {
public:
    void Reset() { noAck_ = awaiting_ = noAckAsked_ = false; }
    // A request went out; a resume is answered only by a stop, so it awaits nothing.
    void OnRequest(const char* payload, size_t length, bool awaitsReply);
    // A packet came from the server: false when no request was waiting for it.
    bool OnReply(const char* payload, size_t length);
    bool NoAckMode() const { return noAck_; }
    bool AwaitingReply() const { return awaiting_; }

private:
    bool noAck_ = false;
    bool awaiting_ = false;
    bool noAckAsked_ = false;
};

}  // namespace lldb_debug
