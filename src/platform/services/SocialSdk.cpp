#include "platform/services/SocialSdk.h"

#include "platform/Engine.h"
#include "platform/services/OfflineSocialSdk.h"

namespace ps {
namespace {

std::unique_ptr<SocialSdk>& Slot() {
    static auto* slot = new std::unique_ptr<SocialSdk>;
    return *slot;
}

// A fresh run (a test) starts with a fresh offline service, so no installed double or
// start-up state leaks from one run into the next.
void WatchReset() {
    static long long hookedAt = -1;
    if (Engine::NeedsHook(hookedAt)) Engine::AddResetListener("social-sdk", [] { Slot().reset(); });
}

}  // namespace

SocialSdk& SocialSdk::Current() {
    WatchReset();
    if (!Slot()) Slot() = std::make_unique<OfflineSocialSdk>();
    return *Slot();
}

void SocialSdk::InstallBase(std::unique_ptr<SocialSdk> sdk) {
    WatchReset();
    Slot() = std::move(sdk);
}

}  // namespace ps
