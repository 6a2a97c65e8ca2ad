/*
 * Backs SocialSdk with one process-wide slot; installing destroys the previous implementation, so
 * references from an earlier Current() must not be kept.
 */
#include "platform/services/SocialSdk.h"

#include "platform/services/OfflineSocialSdk.h"
#include "platform/services/ServiceSlot.h"

namespace ps {
namespace {

using Slot = ServiceSlot<SocialSdk, OfflineSocialSdk>;
constexpr const char* kName = "social-sdk";

}  // namespace

SocialSdk& SocialSdk::Current() { return Slot::Current(kName); }

void SocialSdk::InstallBase(std::unique_ptr<SocialSdk> sdk) { Slot::Install(kName, std::move(sdk)); }

}  // namespace ps
