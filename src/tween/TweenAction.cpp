/*
 * Wraps a named method call so that every failure, thrown or detected, comes back from Run as
 * false plus a text.
 */
#include "tween/TweenAction.h"

#include <exception>
#include <stdexcept>

namespace ps {

TweenAction::TweenAction(Behaviour* owner, std::string method) {
    // A null owner leaves fn_ empty, so Run reports "no action".
    if (!owner) return;
    guard_ = owner->LifeToken();
    guarded_ = true;
    fn_ = [owner, method = std::move(method)] {
        if (!owner->Call(method)) throw std::runtime_error("'" + method + "' is not a method of the action's object");
    };
}

bool TweenAction::Run(std::string& error) const {
    if (!fn_) {
        error = "no action";
        return false;
    }
    // Must precede the call, because fn_ holds only a raw owner pointer.
    if (guarded_ && guard_.expired()) {
        error = "the action's object has been destroyed";
        return false;
    }
    try {
        fn_();
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    } catch (...) {
        error = "unknown error";
        return false;
    }
    return true;
}

}  // namespace ps
