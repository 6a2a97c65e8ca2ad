#include "platform/services/AttributionSdk.h"

#include "platform/Engine.h"
#include "platform/services/OfflineAttributionSdk.h"

namespace ps {
namespace {

std::unique_ptr<AttributionSdk>& Slot() {
    static auto* slot = new std::unique_ptr<AttributionSdk>;
    return *slot;
}

void WatchReset() {
    static long long hookedAt = -1;
    if (Engine::NeedsHook(hookedAt)) Engine::AddResetListener("attribution-sdk", [] { Slot().reset(); });
}

}  // namespace

AttributionSdk& AttributionSdk::Current() {
    WatchReset();
    if (!Slot()) Slot() = std::make_unique<OfflineAttributionSdk>();
    return *Slot();
}

void AttributionSdk::InstallBase(std::unique_ptr<AttributionSdk> sdk) {
    WatchReset();
    Slot() = std::move(sdk);
}

}  // namespace ps
