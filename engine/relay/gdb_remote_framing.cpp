#include "relay/gdb_remote_framing.h"

#include <cstring>

namespace lldb_debug {

void PacketScanner::Keep(char byte) {
    if (headLength_ < kHeadCapacity) head_[headLength_++] = byte;
    ++bodyLength_;
}

StreamUnit PacketScanner::Feed(char byte) {
    switch (state_) {
    case State::Idle:
        if (byte == '$' || byte == '%') {
            state_ = State::Body;
            headLength_ = 0;
            bodyLength_ = 0;
            return StreamUnit::None;
        }
        if (byte == '+') return StreamUnit::Ack;
        if (byte == '-') return StreamUnit::Nak;
        if (byte == '\x03') return StreamUnit::Interrupt;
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
    return static_cast<uint8_t>(sum);
}

size_t FramePacket(const char* payload, size_t length, char* out, size_t capacity) {
    if (capacity < 4 || length > capacity - 4) return 0;
    out[0] = '$';
    std::memcpy(out + 1, payload, length);
    out[length + 1] = '#';
    WriteHex(PacketChecksum(payload, length), 2, out + length + 2, 2);
    return length + 4;
}

size_t WriteHex(uint64_t value, int width, char* out, size_t capacity) {
    static const char kDigits[] = "0123456789abcdef";
    char digits[16];
    size_t count = 0;
    do {
        digits[count++] = kDigits[value & 0xf];
        value >>= 4;
    } while (value != 0 && count < sizeof digits);
    if (value != 0) return 0;
    size_t total = count;
    if (width > 0) {
        if (count > static_cast<size_t>(width)) return 0;
        total = static_cast<size_t>(width);
    }
    if (total > capacity) return 0;
    size_t at = 0;
    for (; at < total - count; ++at) out[at] = '0';
    while (count > 0) out[at++] = digits[--count];
    return total;
}

uint64_t ReadHex(const char* text, size_t length, size_t* digits) {
    uint64_t value = 0;
    size_t i = 0;
    for (; i < length && i < 16; ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
        value = (value << 4) | digit;
    }
    if (digits != nullptr) *digits = i;
    return value;
}

bool StartsWith(const char* text, size_t length, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return length >= n && std::memcmp(text, prefix, n) == 0;
}

}  // namespace lldb_debug
