// The per-stop store of thread listings and whole stacks.
#include "state/stop_views.h"

namespace lldb_debug {

// GetStopID(true) counts expression stops too, so running an expression at a stop gives a new
// stamp. The generation is the caller's count of changes made in place.
StopStamp ReadStopStamp(lldb::SBProcess& process, uint64_t generation) {
    StopStamp stamp;
    stamp.process = process.GetUniqueID();
    stamp.stop = process.GetStopID(true);
    stamp.generation = generation;
    return stamp;
}

// A difference in any of process, stop or generation drops both the listing and every stack before
// the new stamp is adopted. The first call always returns false.
bool StopViews::Current(const StopStamp& stamp) {
    if (hasStamp_ && stamp_ == stamp) return true;
    Clear();
    stamp_ = stamp;
    hasStamp_ = true;
    return false;
}

// The listing's frames count only while hasThreads_ is set. Each stored stack counts in full.
size_t StopViews::HeldFrames() const {
    size_t held = 0;
    if (hasThreads_) {
        for (const Thread& t : threads_.threads) held += t.frames.size();
    }
    for (const auto& entry : stacks_) held += entry.second.frames.size();
    return held;
}

// A listing read with other frame or thread limits is not reused, even at the same stamp.
const ThreadsView* StopViews::FindThreads(const StopStamp& stamp, uint32_t maxFramesPerThread, uint32_t maxThreads) {
    if (!Current(stamp) || !hasThreads_) return nullptr;
    if (threads_.maxFramesPerThread != maxFramesPerThread || threads_.maxThreads != maxThreads) return nullptr;
    return &threads_;
}

void StopViews::StoreThreads(const StopStamp& stamp, ThreadsView view) {
    Current(stamp);
    // The old listing is dropped first, so HeldFrames counts stacks only. Example: with 40000
    // stacked frames and a 30000-frame listing, the sum exceeds 65536, so the stacks are cleared
    // and the listing is kept.
    hasThreads_ = false;
    threads_ = ThreadsView();
    size_t frames = 0;
    for (const Thread& t : view.threads) frames += t.frames.size();
    if (frames + HeldFrames() > kMaxFrames) stacks_.clear();
    if (frames > kMaxFrames) return;
    threads_ = std::move(view);
    hasThreads_ = true;
}

const FramesView* StopViews::FindFrames(const StopStamp& stamp, uint64_t threadId) {
    if (!Current(stamp)) return nullptr;
    auto it = stacks_.find(threadId);
    return it == stacks_.end() ? nullptr : &it->second;
}

void StopViews::StoreFrames(const StopStamp& stamp, uint64_t threadId, FramesView view) {
    Current(stamp);
    // The thread's old stack goes first so it is not counted. Then other stacks are evicted, and
    // the listing only if the new stack still does not fit.
    stacks_.erase(threadId);
    if (view.frames.size() > kMaxFrames) return;
    if (view.frames.size() + HeldFrames() > kMaxFrames) stacks_.clear();
    if (view.frames.size() + HeldFrames() > kMaxFrames) {
        hasThreads_ = false;
        threads_ = ThreadsView();
    }
    stacks_[threadId] = std::move(view);
}

// The stamp is kept, so the next request at the same stamp finds nothing rather than resetting.
void StopViews::Clear() {
    hasThreads_ = false;
    threads_ = ThreadsView();
    stacks_.clear();
}

}  // namespace lldb_debug
