/*
 * Follows a gdb-remote session from both sides. OnClientPacket records each request as last_: it
 * counts breakpoint and watchpoint insertions per site, marks runs, attaches, detaches and kills.
 * OnServerPacket handles a reply only while RequestState says one is awaited, and applies it to
 * last_, so replies must be fed in the order their requests were sent. Refused insertions are
 * undone, and multiprocess support and the program's pid are learned from replies. RemovalPacket
 * and DetachPacket build payloads from this state.
 */
#include "relay/gdb_session_tracker.h"

#include <cstring>

#include "relay/gdb_remote_framing.h"
#include "support/number_text.h"

namespace lldb_debug {
namespace {

// The "type,addr,kind" part of a Z/z packet, without any condition list.
size_t SiteLength(const char* payload, size_t length) {
    // For "0,1000,4;X2,..." the site is "0,1000,4", length 8; with no ';' it is the whole text.
    const void* semicolon = std::memchr(payload, ';', length);
    return semicolon != nullptr ? static_cast<size_t>(static_cast<const char*>(semicolon) - payload) : length;
}

bool IsInsertionPacket(const char* payload, size_t length, char letter) {
    // The type digit must be 0 to 4 and be followed directly by a comma.
    return length >= 3 && payload[0] == letter && payload[1] >= '0' && payload[1] <= '4' && payload[2] == ',';
}

}  // namespace

bool IsResumePacket(const char* payload, size_t length) {
    if (length == 0) return false;
    const char first = payload[0];
    if (first == 'c' || first == 's') return true;
    // A bare "C" or "S" is not treated as a resume; "C05" is.
    if (first == 'C' || first == 'S') return length > 1;  // Cxx / Sxx carry a signal
    // Only the first action of a vCont list is checked, and "vCont;" with no action is not a
    // resume.
    if (StartsWith(payload, length, "vCont;") && length > 6) {
        const char action = payload[6];
        return action == 'c' || action == 'C' || action == 's' || action == 'S';
    }
    return false;
}

void GdbSessionTracker::Reset() {
    last_ = Request::Other;
    requests_.Reset();
    running_ = attached_ = detached_ = killed_ = exited_ = multiprocess_ = false;
    pid_ = attachingPid_ = 0;
    // SIZE_MAX marks that no insertion is waiting for its reply.
    lastInsert_ = SIZE_MAX;
    count_ = 0;
}

bool GdbSessionTracker::DetachesProgram(const char* payload, size_t length) const {
    // Only "D" or "D;pid" is accepted; "Dx" is rejected.
    if (length == 0 || payload[0] != 'D' || (length > 1 && payload[1] != ';')) return false;
    // A forked child that LLDB lets go of leaves the program attached.
    return length == 1 || NamesProgram(payload + 2, length - 2);
}

bool GdbSessionTracker::NamesProgram(const char* hexPid, size_t length) const {
    size_t digits = 0;
    const uint64_t pid = ReadHex(hexPid, length, &digits);
    // A pid that is missing, or that arrives before the program's pid is known, counts as the
    // program.
    return digits == 0 || pid_ == 0 || pid == pid_;
}

size_t GdbSessionTracker::FindSite(const char* text, size_t length) const {
    for (size_t i = 0; i < count_; ++i) {
        // Sites match byte for byte at equal length, so "0,1000,4" and "0,1000,2" are two sites.
        if (sites_[i].length == length && std::memcmp(sites_[i].text, text, length) == 0) return i;
    }
    return SIZE_MAX;
}

void GdbSessionTracker::Insert(const char* text, size_t length) {
    lastInsert_ = SIZE_MAX;
    // Empty or over-long sites are not tracked, and lastInsert_ stays unset, so a refusal of one
    // removes nothing.
    if (length == 0 || length > kSiteTextCapacity) return;
    size_t index = FindSite(text, length);
    if (index == SIZE_MAX) {
        // When the table is full, the new site is not recorded.
        if (count_ == kMaxInsertions) return;
        index = count_++;
        std::memcpy(sites_[index].text, text, length);
        sites_[index].length = static_cast<uint8_t>(length);
        sites_[index].depth = 0;
    }
    // The server counts insertions at one site; each needs its own removal.
    ++sites_[index].depth;
    lastInsert_ = index;
}

void GdbSessionTracker::Remove(const char* text, size_t length) {
    const size_t index = FindSite(text, length);
    if (index == SIZE_MAX) return;
    // A site inserted twice survives its first removal; depth goes 2 to 1.
    if (--sites_[index].depth > 0) return;
    // The last entry moves into the hole, so site order is not kept.
    sites_[index] = sites_[--count_];
    // count_ now equals the moved entry's old index. With three sites, removing index 0 moves
    // entry 2 there, and a pending lastInsert_ of 2 becomes 0.
    if (lastInsert_ == count_) lastInsert_ = index;
}

void GdbSessionTracker::OnClientPacket(const char* payload, size_t length) {
    last_ = Request::Other;
    const bool resumes = IsResumePacket(payload, length);
    // A resume is answered only by a stop, so it awaits no reply.
    requests_.OnRequest(payload, length, !resumes);
    if (resumes) {
        running_ = true;
        return;
    }
    if (IsInsertionPacket(payload, length, 'Z')) {
        // payload + 1 skips the letter, so the stored site is like "0,1000,4".
        Insert(payload + 1, SiteLength(payload + 1, length - 1));
        last_ = Request::Insert;
    } else if (IsInsertionPacket(payload, length, 'z')) {
        Remove(payload + 1, SiteLength(payload + 1, length - 1));
    } else if (StartsWith(payload, length, "qSupported")) {
        last_ = Request::Supported;
    } else if (length == 12 && StartsWith(payload, length, "qProcessInfo")) {
        last_ = Request::ProcessInfo;
    } else if (StartsWith(payload, length, "vAttach;")) {
        size_t digits = 0;
        // "vAttach;1a2b" gives 0x1a2b, which becomes pid_ only if the reply is a stop.
        attachingPid_ = ReadHex(payload + 8, length - 8, &digits);
        if (digits > 0) last_ = Request::Attach;
    } else if (DetachesProgram(payload, length)) {
        detached_ = true;
    } else if (length == 1 && payload[0] == 'k') {
        killed_ = true;
    } else if (StartsWith(payload, length, "vKill;")) {
        if (NamesProgram(payload + 6, length - 6)) killed_ = true;
    }
}

void GdbSessionTracker::OnServerPacket(const char* payload, size_t length) {
    const char first = length > 0 ? payload[0] : '\0';
    const bool exit = first == 'W' || first == 'X';
    // While running, server packets bypass RequestState; only a T, S, W or X packet ends the run.
    if (running_) {
        // Console output comes while the program runs; only a stop or an exit ends the run.
        if (first == 'T' || first == 'S' || exit) {
            running_ = false;
            exited_ = exited_ || exit;
        }
        return;
    }
    // Packets that no request is waiting for leave the state unchanged.
    if (!requests_.OnReply(payload, length)) return;
    const bool ok = IsOkReply(payload, length);
    switch (last_) {
    case Request::Insert:
        // Refused or not supported (an empty reply): nothing to take out.
        if (!ok && lastInsert_ != SIZE_MAX) {
            Site& site = sites_[lastInsert_];
            Remove(site.text, site.length);
        }
        break;
    case Request::Supported:
        for (size_t i = 0; i + 13 <= length; ++i) {
            if (std::memcmp(payload + i, "multiprocess+", 13) == 0) multiprocess_ = true;
        }
        break;
    case Request::ProcessInfo:
        if (StartsWith(payload, length, "pid:")) {
            size_t digits = 0;
            const uint64_t pid = ReadHex(payload + 4, length - 4, &digits);
            // A pid of 0 or with no digits is ignored.
            if (digits > 0 && pid != 0) {
                pid_ = pid;
                attached_ = true;
            }
        }
        break;
    case Request::Attach:
        if (first == 'T' || first == 'S') {
            pid_ = attachingPid_;
            attached_ = true;
        }
        exited_ = exited_ || exit;
        break;
    case Request::Other:
        break;
    }
    last_ = Request::Other;
    // Both are cleared after every handled reply, so a later reply cannot be applied to an old
    // request.
    lastInsert_ = SIZE_MAX;
}

size_t GdbSessionTracker::RemovalPacket(size_t index, char* out, size_t capacity) const {
    if (index >= count_ || capacity < 1u + sites_[index].length) return 0;
    out[0] = 'z';
    std::memcpy(out + 1, sites_[index].text, sites_[index].length);
    return 1u + sites_[index].length;
}

size_t GdbSessionTracker::DetachPacket(char* out, size_t capacity) const {
    if (capacity < 1) return 0;
    out[0] = 'D';
    // Without multiprocess support or a known pid, the payload is just "D".
    if (!multiprocess_ || pid_ == 0) return 1;
    // 18 bytes cover 'D', ';' and up to 16 hex digits.
    if (capacity < 18) return 0;
    out[1] = ';';
    return 2 + WriteHex(pid_, 16, out + 2, capacity - 2);
}

}  // namespace lldb_debug
