/*
 * Gives the service a compile-time app id and returns the same text for the base class's start
 * record.
 */
#include "services/AppsFlyerMgr.h"

#include "platform/services/AttributionSdk.h"

namespace ps {

std::string AppsFlyerMgr::SetAppId(AttributionSdk& sdk) {
    sdk.SetAppId(kAppId);
    return kAppId;
}

}  // namespace ps
