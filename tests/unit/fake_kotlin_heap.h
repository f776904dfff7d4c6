// A little Kotlin/Native heap in fake target memory: type-info blocks with
// extended infos, strings, objects and arrays, laid out as the runtime lays them
// out on a 64-bit target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fake_target_memory.h"

namespace nativescope_testing {

namespace runtime_types {
// Field type codes, written one byte per field; REF is 1 and the rest follow in order, so I16 is
// 3.
enum : uint8_t { REF = 1, I8, I16, I32, I64, F32, F64, PTR, BOOL, VEC };
}  // namespace runtime_types
using namespace runtime_types;

struct FieldSpec {
    std::string name;
    int32_t offset;
    uint8_t type;
};

struct Heap {
    FakeMemory mem;
    // Next free address; blocks are handed out upward from here.
    uint64_t next = 0x10000;
    uint64_t stringTi = 0;

    // The String type info is built first so that later Name calls can stamp strings with it.
    // While it is being built, stringTi is still 0, so its own name strings carry a 0 header word.
    Heap() { stringTi = TypeInfo("kotlin", "String", -2, -I16, {}); }

    // Blocks are 64-byte aligned and mapped whole, as heap pages would be.
    uint64_t Alloc(size_t size) {
        const uint64_t at = next;
        // Rounds up to 64 bytes, so 25 becomes 64. Zero-filling the whole block makes reads
        // anywhere in it succeed.
        const size_t rounded = (size + 0x3F) & ~size_t{0x3F};
        mem.Bytes(at, std::vector<uint8_t>(rounded, 0));
        next += rounded;
        return at;
    }
    uint64_t Name(const std::string& text) {
        // The 24 bytes cover the header word, the 4-byte count at 8, the flags at 16 and the
        // payload from 18 with 8-byte words.
        const uint64_t at = Alloc(24 + text.size());
        mem.AsciiString(at, text);
        mem.Word(at, stringTi);
        return at;
    }
    uint64_t CString(const std::string& text) {
        const uint64_t at = Alloc(text.size() + 1);
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        mem.Bytes(at, bytes);
        return at;
    }
    // Returns the type-info address; the extended info follows its fields.
    uint64_t TypeInfo(const std::string& package, const std::string& relative, int32_t instanceSize,
                      int32_t fieldsCount, const std::vector<FieldSpec>& fields) {
        // Type-info words: self pointer at 0, extended info at 8, a zero 32-bit word at 16,
        // instance size at 20, package name at 72 (0 when empty) and relative name at 80. The
        // extended info holds the field count, then pointers to the offsets, the type codes and
        // the name pointers.
        const uint64_t ti = Alloc(96);
        const uint64_t ext = Alloc(48);
        mem.Word(ti, ti);
        mem.Word(ti + 8, ext);
        mem.Word(ti + 16, 0, 4);
        mem.Word(ti + 20, static_cast<uint32_t>(instanceSize), 4);
        mem.Word(ti + 72, package.empty() ? 0 : Name(package));
        mem.Word(ti + 80, Name(relative));
        mem.Word(ext, static_cast<uint32_t>(fieldsCount), 4);
        // The extra byte gives each array its own mapped block even with no fields, since Alloc(0)
        // would not advance next.
        const uint64_t offsets = Alloc(4 * fields.size() + 1);
        const uint64_t types = Alloc(fields.size() + 1);
        const uint64_t names = Alloc(8 * fields.size() + 1);
        for (size_t i = 0; i < fields.size(); ++i) {
            mem.Word(offsets + 4 * i, static_cast<uint32_t>(fields[i].offset), 4);
            mem.Word(types + i, fields[i].type, 1);
            mem.Word(names + 8 * i, CString(fields[i].name));
        }
        mem.Word(ext + 8, offsets);
        mem.Word(ext + 16, types);
        mem.Word(ext + 24, names);
        return ti;
    }
    uint64_t Object(uint64_t ti, uint32_t size) {
        const uint64_t at = Alloc(size);
        mem.Bytes(at, std::vector<uint8_t>(size, 0));
        mem.Word(at, ti | 1);  // tag bits are ignored
        return at;
    }
    uint64_t Array(uint64_t ti, uint32_t length, uint32_t elementSize) {
        // Header word at 0, 32-bit length at 8, zeroed elements from 16.
        const uint64_t at = Alloc(16 + size_t{length} * elementSize);
        mem.Bytes(at, std::vector<uint8_t>(16 + size_t{length} * elementSize, 0));
        mem.Word(at, ti);
        mem.Word(at + 8, length, 4);
        return at;
    }
    uint64_t String(const std::string& text) {
        const uint64_t at = Name(text);
        return at;
    }
};

}  // namespace nativescope_testing
