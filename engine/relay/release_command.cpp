#include "relay/release_command.h"

#include <cstring>

#include "support/number_text.h"

namespace lldb_debug {
namespace {

size_t Append(const char* text, char* out, size_t at, size_t capacity) {
    const size_t n = std::strlen(text);
    if (at > capacity || n > capacity - at) return SIZE_MAX;
    std::memcpy(out + at, text, n);
    return at + n;
}

}  // namespace

size_t FormatReleaseCommand(uint64_t pid, char* out, size_t capacity) {
    char p[21];
    p[WriteDecimal(pid, p, sizeof p - 1)] = '\0';
    // The detach packet goes out without waiting for its answer, so the server
    // may still trace the program: the signal waits (at most 1 s) until no tracer
    // is left, else a stop that the detach releases would come after it. The
    // platform quotes the command itself and treats `;`, `&`, `|` and `$` in its
    // own way: the script uses none of them outside the inner shell's quotes,
    // and no `|` or `$` at all.
    const char* const parts[] = {"sh -c 'for t in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do "
                                 "if grep -q ^TracerPid:.[1-9] /proc/",
                                 p, "/status 2>/dev/null; then sleep 0.05; fi; done; kill -CONT ", p, "'"};
    size_t at = 0;
    for (const char* part : parts) {
        at = Append(part, out, at, capacity);
        if (at == SIZE_MAX) return 0;
    }
    return at;
}

}  // namespace lldb_debug
