/*
 * Reads the application's own identifier, hands it to the service, logs it and returns it for the
 * base class's start record.
 */
#include "services/AppsFlyerObject.h"

#include <string>

#include "platform/Log.h"
#include "platform/Screen.h"
#include "platform/services/AttributionSdk.h"

namespace ps {

std::string AppsFlyerObject::SetAppId(AttributionSdk& sdk) {
    const std::string appId = Application::kIdentifier;
    sdk.SetAppId(appId);
    Log::Write("--appId:" + appId);
    return appId;
}

}  // namespace ps
