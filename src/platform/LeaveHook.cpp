#include "platform/LeaveHook.h"

#include <utility>

namespace ps {
namespace {

struct Slot {
    const void* owner = nullptr;
    std::function<void()> handler;
};

Slot& TheSlot() {
    static Slot slot;
    return slot;
}

}  // namespace

void LeaveHook::Set(const void* owner, std::function<void()> handler) {
    TheSlot() = Slot{owner, std::move(handler)};
}

void LeaveHook::Clear(const void* owner) {
    if (TheSlot().owner == owner) TheSlot() = Slot{};
}

void LeaveHook::Run() {
    // A copy: the handler may clear or replace itself.
    const std::function<void()> handler = TheSlot().handler;
    if (handler) handler();
}

}  // namespace ps
