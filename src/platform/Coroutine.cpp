/*
 * Records in the sequence's shared state what its innermost coroutine waits for, and logs
 * exceptions that escape a coroutine.
 */
#include "platform/Coroutine.h"

#include <exception>

#include "platform/Log.h"
#include "platform/Time.h"

namespace ps {

void Co::promise_type::unhandled_exception() {
    // Rethrows to reach the exception's text. The exception stops here, so the coroutine ends as
    // if finished and an awaiting parent resumes.
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Write(std::string("Exception in timed sequence: ") + e.what());
    } catch (...) {
        Log::Write("Exception in timed sequence");
    }
}

static void SetWait(Co::Handle h, WaitKind kind, double until) {
    SequenceState* s = h.promise().state;
    if (!s) return;
    s->kind = kind;
    s->until = until;
    s->frame = Time::frameCount;
    // Releases the operation of an earlier wait; WaitForOperation therefore sets its own only
    // after this call.
    s->op.reset();
    s->leaf = h;
}

void WaitForSeconds::await_suspend(Co::Handle h) const noexcept { SetWait(h, WaitKind::GameSeconds, Time::time + seconds); }
void WaitForSecondsRealtime::await_suspend(Co::Handle h) const noexcept {
    SetWait(h, WaitKind::RealSeconds, Time::realtimeSinceStartup + seconds);
}
void NextFrame::await_suspend(Co::Handle h) const noexcept { SetWait(h, WaitKind::NextFrame, 0); }
void WaitForEndOfFrame::await_suspend(Co::Handle h) const noexcept { SetWait(h, WaitKind::EndOfFrame, 0); }
void WaitForOperation::await_suspend(Co::Handle h) const noexcept {
    SetWait(h, WaitKind::Operation, 0);
    if (h.promise().state) h.promise().state->op = op;
}

}  // namespace ps
