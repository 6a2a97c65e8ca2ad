#include "services/AppsFlyerMgr.h"

#include "platform/services/AttributionSdk.h"

namespace ps {

void AppsFlyerMgr::SetAppId(AttributionSdk& sdk) { sdk.SetAppId(kAppId); }

}  // namespace ps
