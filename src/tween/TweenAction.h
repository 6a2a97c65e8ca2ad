// The completion action a move-to or rotate-to tween can hand over: one method of some
// object taking no arguments.
#pragma once
#include <concepts>
#include <functional>
#include <memory>
#include <string>

#include "platform/Behaviour.h"
#include "platform/Object.h"

namespace ps {

class TweenAction {
public:
    TweenAction() = default;
    /// The method `owner` exposes under `method`, called by name.
    TweenAction(Behaviour* owner, std::string method);
    /// `(owner->*fn)()`; fails (instead of running) once `owner` has been destroyed.
    template <class T, class M>
        requires std::derived_from<T, Object> && std::derived_from<T, M>
    TweenAction(T* owner, void (M::*fn)()) {
        if (!owner || !fn) return;
        guard_ = owner->LifeToken();
        guarded_ = true;
        fn_ = [owner, fn] { (owner->*fn)(); };
    }
    /// Any callable; an exception it throws counts as a failure.
    explicit TweenAction(std::function<void()> fn) : fn_(std::move(fn)) {}

    explicit operator bool() const { return static_cast<bool>(fn_); }

    /// Runs the action. False with `error` set when it failed: its object is gone, the method
    /// is not exposed, or it threw.
    bool Run(std::string& error) const;

private:
    std::function<void()> fn_;
    std::weak_ptr<char> guard_;
    bool guarded_ = false;
};

}  // namespace ps
