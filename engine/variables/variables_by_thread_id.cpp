// Variable pages of a frame named by thread id, as Java's frame handles name it:
// the id rule gives the thread's position, whose page pins the thread by index id.
#include "state/engine_impl.h"
#include "stack/thread_lookup.h"

namespace lldb_debug {

std::optional<DebugEngine::FrameVariablesPageResult> DebugEngine::GetVariablesPage(ThreadId threadId,
                                                                                   int32_t frameIndex, int32_t offset,
                                                                                   int32_t count) const {
    ThreadPosition position;
    if (!ThreadWithId(impl->process, threadId, &position).IsValid()) return std::nullopt;
    return GetVariablesPage(position, frameIndex, offset, count);
}

std::optional<std::vector<Variable>> DebugEngine::GetVariables(ThreadId threadId, int32_t frameIndex) const {
    std::optional<FrameVariablesPageResult> page = GetVariablesPage(threadId, frameIndex, 0, 2147483647);
    if (!page) return std::nullopt;
    return std::move(page->variables);
}

}  // namespace lldb_debug
