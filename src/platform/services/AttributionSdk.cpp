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
    static const bool once = [] {
        Engine::AddResetListener("attribution-sdk", [] { Slot().reset(); });
        return true;
    }();
    (void)once;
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
