// Timed sequences: C++20 coroutines run by the engine's scheduler.
//
//   Co CoShow() {
//       co_await WaitForSeconds(1.0f);   // game time, follows the time scale
//       co_await WaitForEndOfFrame();
//   }
//   StartSequence(CoShow());
//
// A sequence may also co_await another Co; it resumes when that one finishes.
#pragma once
#include <coroutine>
#include <memory>

#include "platform/AsyncOperation.h"

namespace ps {

enum class WaitKind { None, GameSeconds, RealSeconds, NextFrame, EndOfFrame, Operation };

/// What the innermost suspended coroutine of one sequence waits for.
struct SequenceState {
    WaitKind kind = WaitKind::None;
    double until = 0.0;        // game or real time to resume at
    long long frame = 0;       // frame the wait was set in
    std::shared_ptr<AsyncOperation> op;
    std::coroutine_handle<> leaf;
    bool done = false;
};

class Co {
public:
    struct promise_type {
        SequenceState* state = nullptr;
        std::coroutine_handle<> continuation;

        Co get_return_object() { return Co(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                promise_type& p = h.promise();
                if (p.continuation) {
                    if (p.state) p.state->leaf = p.continuation;
                    return p.continuation;
                }
                if (p.state) p.state->done = true;
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Co() = default;
    explicit Co(Handle h) : h_(h) {}
    Co(Co&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    Co& operator=(Co&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = nullptr;
        }
        return *this;
    }
    Co(const Co&) = delete;
    Co& operator=(const Co&) = delete;
    ~Co() {
        if (h_) h_.destroy();
    }

    /// Hands the coroutine to the caller (the scheduler), which destroys it.
    Handle Release() {
        Handle h = h_;
        h_ = nullptr;
        return h;
    }
    bool Valid() const { return static_cast<bool>(h_); }

    // Awaiting a Co runs it as a child of the awaiting sequence.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept {
        h_.promise().state = parent.promise().state;
        h_.promise().continuation = parent;
        if (parent.promise().state) parent.promise().state->leaf = h_;
        return h_;
    }
    void await_resume() const noexcept {}

private:
    Handle h_;
};

namespace detail {
struct WaitBase {
    bool await_ready() const noexcept { return false; }
    void await_resume() const noexcept {}
    static SequenceState* StateOf(Co::Handle h) { return h.promise().state; }
};
}  // namespace detail

/// Resumes once `seconds` of game time have passed (never while the time scale is 0).
struct WaitForSeconds : detail::WaitBase {
    explicit WaitForSeconds(float s) : seconds(s) {}
    float seconds;
    void await_suspend(Co::Handle h) const noexcept;
};

/// Resumes once `seconds` of real time have passed, whatever the time scale.
struct WaitForSecondsRealtime : detail::WaitBase {
    explicit WaitForSecondsRealtime(float s) : seconds(s) {}
    float seconds;
    void await_suspend(Co::Handle h) const noexcept;
};

/// Resumes in the next frame's sequence step.
struct NextFrame : detail::WaitBase {
    void await_suspend(Co::Handle h) const noexcept;
};

/// Resumes at the end of this frame, after rendering.
struct WaitForEndOfFrame : detail::WaitBase {
    void await_suspend(Co::Handle h) const noexcept;
};

/// Resumes in the first sequence step in which the operation is done.
struct WaitForOperation : detail::WaitBase {
    explicit WaitForOperation(std::shared_ptr<AsyncOperation> o) : op(std::move(o)) {}
    std::shared_ptr<AsyncOperation> op;
    bool await_ready() const noexcept { return !op || op->isDone; }
    void await_suspend(Co::Handle h) const noexcept;
};

}  // namespace ps
