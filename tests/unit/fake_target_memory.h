// Sparse little-endian target memory for decoder tests; unwritten bytes are
// unmapped. Counts the reads and the largest size asked for, so tests can see
// that nothing huge or needless is requested.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kotlin/kotlin_object_decoding.h"

namespace nativescope_testing {

using lldb_debug::TargetMemory;

class FakeMemory {
public:
    explicit FakeMemory(uint32_t bs = 8) : bs_(bs) {}

    void Bytes(uint64_t address, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) mem_[address + i] = bytes[i];
    }
    void Word(uint64_t address, uint64_t value, uint32_t width = 0) {
        const uint32_t w = width ? width : bs_;
        for (uint32_t i = 0; i < w; ++i) mem_[address + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    // A current-layout string object: count, flags, payload at P.
    void String(uint64_t address, uint32_t count, uint16_t flags, const std::vector<uint8_t>& payload) {
        Word(address + bs_, count, 4);
        Word(address + bs_ + 8, flags, 2);
        Bytes(address + ((bs_ + 11) & ~1u), payload);
    }
    void AsciiString(uint64_t address, const std::string& text) {
        // 64-bit: the payload holds 2*count - 2 bytes, minus one when flag bit 1 is set.
        const bool odd = text.size() % 2 == 1;
        const uint32_t count = static_cast<uint32_t>((text.size() + 2 + (odd ? 1 : 0)) / 2);
        String(address, count, static_cast<uint16_t>(0x1000 | (odd ? 2 : 0)), {text.begin(), text.end()});
    }

    // The little-endian word stored at `address` (unwritten bytes read as 0).
    uint64_t Peek(uint64_t address) const {
        uint64_t value = 0;
        for (uint32_t i = 0; i < bs_; ++i) {
            auto it = mem_.find(address + i);
            if (it != mem_.end()) value |= static_cast<uint64_t>(it->second) << (8 * i);
        }
        return value;
    }

    TargetMemory View() {
        TargetMemory m;
        m.addressByteSize = bs_;
        m.read = [this](uint64_t address, void* buffer, size_t size) {
            largestRead = std::max(largestRead, size);
            ++reads;
            auto* out = static_cast<uint8_t*>(buffer);
            for (size_t i = 0; i < size; ++i) {
                auto it = mem_.find(address + i);
                if (it == mem_.end()) return false;
                out[i] = it->second;
            }
            return true;
        };
        return m;
    }

    size_t largestRead = 0;
    size_t reads = 0;

private:
    uint32_t bs_;
    std::map<uint64_t, uint8_t> mem_;
};

}  // namespace nativescope_testing
