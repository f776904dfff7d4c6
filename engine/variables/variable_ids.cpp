/*
 * Builds and parses the text ids that name a listed variable: thread, frame and raw index, an
 * optional root name written as a byte length plus hex pairs, then a dotted child path. Alongside
 * it are small helpers the listing uses: mapping thread index ids to thread numbers, clamping a
 * requested slice, the source-order reach test and the rule for hiding a variable from the UI.
 * Parsing reads digits leniently but fails with a message naming the malformed part.
 */
#include "variables/variable_ids.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "support/hex_text.h"

namespace lldb_debug {
namespace {

// The parser caps its running length at one past this bound, so a long digit run cannot overflow
// and is still rejected as too long.
constexpr uint32_t kMaxRootNameLength = 65536;

// Accumulates every decimal digit of [begin, end) and passes over anything else;
// unsigned arithmetic, so absurd digit runs wrap instead of overflowing.
uint32_t AccumulateDigits(const std::string& text, size_t begin, size_t end) {
    uint32_t value = 0;
    for (size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

// -1 marks a non-hex character, which the parser turns into a failure.
int HexNibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// kRoom is 2147483647 - 1000000000 = 1147483647, the largest index id whose number still fits;
// index id 1147483648 gives -1.
int32_t ThreadNumberOfIndexId(uint32_t indexId) {
    constexpr uint32_t kRoom = static_cast<uint32_t>(INT32_MAX) - kThreadByIndexIdBase;
    return indexId <= kRoom ? static_cast<int32_t>(kThreadByIndexIdBase + indexId) : -1;
}

bool IndexIdOfThreadNumber(uint32_t threadNumber, uint32_t* indexId) {
    // Numbers below the base are positions, not index ids; both rejected ranges return false and
    // leave *indexId untouched.
    if (threadNumber < kThreadByIndexIdBase || threadNumber > static_cast<uint32_t>(INT32_MAX)) return false;
    *indexId = threadNumber - kThreadByIndexIdBase;
    return true;
}

std::string MakeVariableId(int32_t threadIndex, int32_t frameIndex, int32_t varIndex, const std::vector<int32_t>& path,
                           const std::string& rootName) {
    // Example: thread 2, frame 0, index 5, root name "x" and path {3, 1} give T2F0V5#1: followed
    // by the hex of "x", then C3.1.
    std::string id =
        "T" + std::to_string(threadIndex) + "F" + std::to_string(frameIndex) + "V" + std::to_string(varIndex);
    if (!rootName.empty()) {
        // The byte count tells the parser how many hex pairs follow, so the name needs no
        // terminator and may hold any byte.
        id += "#" + std::to_string(rootName.size()) + ":";
        for (unsigned char c : rootName) AppendHexByte(id, c);
    }
    for (size_t i = 0; i < path.size(); ++i) {
        id += i == 0 ? "C" : ".";
        id += std::to_string(path[i]);
    }
    return id;
}

Outcome<VariableIdParts> ParseVariableId(const std::string& text) {
    // Only the leading T is checked in place; F and V are found by search, and stray characters
    // before them are passed over by AccumulateDigits.
    if (text.size() < 2 || text[0] != 'T') return Fail("variable id does not start with a thread (T)");
    const size_t f = text.find('F', 1);
    if (f == std::string::npos) return Fail("variable id has no frame (F)");
    const size_t v = text.find('V', f + 1);
    if (v == std::string::npos) return Fail("variable id has no variable index (V)");
    size_t pos = v + 1;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    VariableIdParts parts;
    parts.thread = AccumulateDigits(text, 1, f);
    parts.frame = AccumulateDigits(text, f + 1, v);
    parts.variable = AccumulateDigits(text, v + 1, pos);
    if (pos == text.size()) return parts;

    if (text[pos] == '#') {
        size_t colon = pos + 1;
        uint64_t length = 0;
        while (colon < text.size() && text[colon] >= '0' && text[colon] <= '9') {
            // Clamped at kMaxRootNameLength + 1 so any longer length stays detectable without
            // overflowing.
            length = std::min<uint64_t>(length * 10 + static_cast<uint64_t>(text[colon] - '0'), kMaxRootNameLength + 1);
            ++colon;
        }
        if (colon >= text.size() || text[colon] != ':') return Fail("variable id's root name has no length");
        if (length > kMaxRootNameLength) return Fail("variable id's root name is too long");
        const size_t hexBegin = colon + 1;
        // Two characters per byte must remain; text after the hex pairs is allowed and read as the
        // child path.
        if (text.size() - hexBegin < 2 * length) return Fail("variable id's root name is cut short");
        std::string decoded;
        decoded.reserve(static_cast<size_t>(length));
        for (size_t i = 0; i < length; ++i) {
            const int high = HexNibble(text[hexBegin + 2 * i]);
            const int low = HexNibble(text[hexBegin + 2 * i + 1]);
            if (high < 0 || low < 0) return Fail("variable id's root name is not hexadecimal");
            decoded += static_cast<char>((high << 4) | low);
        }
        parts.rootName = std::move(decoded);
        pos = hexBegin + 2 * static_cast<size_t>(length);
        if (pos == text.size()) return parts;
    }

    // Anything other than C at this point is ignored, and the parts parsed so far are returned.
    if (text[pos] == 'C') {
        size_t begin = pos + 1;
        while (begin < text.size()) {
            size_t dot = text.find('.', begin);
            if (dot == std::string::npos) dot = text.size();
            // Each segment is read leniently: C1..2 gives {1, 0, 2}, while a trailing dot adds
            // nothing.
            parts.childPath.push_back(static_cast<int32_t>(AccumulateDigits(text, begin, dot)));
            begin = dot + 1;
        }
    }
    return parts;
}

SliceBounds ClampSlice(size_t total, int64_t start, int64_t count) {
    SliceBounds bounds;
    // Example: total 10, start 8, count 5 gives [8, 10); start 10 or count 0 gives the empty [0,
    // 0).
    if (count <= 0 || start < 0 || static_cast<uint64_t>(start) >= total) return bounds;
    bounds.first = static_cast<size_t>(start);
    const uint64_t room = total - bounds.first;
    bounds.end = bounds.first + static_cast<size_t>(std::min<uint64_t>(room, static_cast<uint64_t>(count)));
    return bounds;
}

bool DeclarationReachedBySourceOrder(const SourceOrderInputs& in) {
    // A missing or zero position counts as reached, so an unknown declaration never hides a
    // variable.
    if (!in.lineEntryValid || !in.declarationValid || in.declLine == 0 || in.stopLine == 0) return true;
    // Declarations in another file have no order to compare, so they count as reached.
    if (in.bothFilesValidAndDiffer) return true;
    // Every line above the stop line has run. On the stop line itself only what lies
    // left of the stop column has; without both columns nothing there counts as run.
    if (in.declLine != in.stopLine) return in.declLine < in.stopLine;
    // Example: a declaration at 10:5 is reached at a stop at 10:12, one at 10:12 is not.
    return in.stopColumn != 0 && in.declColumn != 0 && in.declColumn < in.stopColumn;
}

bool ShouldSkipVariableForUI(const char* name, const char* valueText) {
    // Empty names, names starting with $, and _this are always skipped; a null valueText leaves
    // out the text test, which lets callers judge by name alone.
    if (name == nullptr || name[0] == '\0' || name[0] == '$' || std::strcmp(name, "_this") == 0) return true;
    return valueText != nullptr &&
           (std::strstr(valueText, "not available") != nullptr || std::strstr(valueText, "uninitialized") != nullptr);
}

}  // namespace lldb_debug
