/*
 * Forwards the static access and installation calls to one shared slot type, with the offline
 * implementation as its second argument, under a single name.
 */
#include "platform/services/AttributionSdk.h"

#include "platform/services/OfflineAttributionSdk.h"
#include "platform/services/ServiceSlot.h"

namespace ps {
namespace {

using Slot = ServiceSlot<AttributionSdk, OfflineAttributionSdk>;
constexpr const char* kName = "attribution-sdk";

}  // namespace

AttributionSdk& AttributionSdk::Current() { return Slot::Current(kName); }

void AttributionSdk::InstallBase(std::unique_ptr<AttributionSdk> sdk) { Slot::Install(kName, std::move(sdk)); }

}  // namespace ps
