// What must happen at once when the player may be leaving for good (a browser tab hidden or
// closed): the game keeps one handler here, the backend that sees the leaving runs it.
#pragma once
#include <functional>

namespace ps {

class LeaveHook {
public:
    /// Makes `handler` the one run on leaving; `owner` identifies it for Clear.
    static void Set(const void* owner, std::function<void()> handler);
    /// Drops the handler, only when `owner` set it (a newer owner's stays).
    static void Clear(const void* owner);
    /// Runs the handler, if any; safe outside a frame and when nothing is set.
    static void Run();
};

}  // namespace ps
