#include "services/AppsFlyerBase.h"

#include "platform/Log.h"
#include "platform/Outbox.h"
#include "platform/services/AttributionSdk.h"
#include "services/AttributionSettings.h"

namespace ps {

AppsFlyerBase::AppsFlyerBase() {
    Expose("Purchase", &AppsFlyerBase::Purchase);
    Expose("GetUserDeviceID", &AppsFlyerBase::GetUserDeviceID);
}

void AppsFlyerBase::InitSDK() {
    std::string why;
    const std::optional<std::string> key = AttributionSettings::DevKey(&why);
    AttributionSdk& sdk = AttributionSdk::Current();
    if (key) sdk.SetDevKey(*key);
    // The app id is no secret: it is set and logged with or without a key; only tracking needs one.
    const std::string appId = SetAppId(sdk);
    if (!key) {
        Log::Write(" AppsFlyer: " + why + "; install tracking is off");
        return;
    }
    // Kept before tracking starts: the service may answer with the conversion data at once.
    Outbox::Append(kOutboxSource, kStartEvent, nullptr, {{"app_id", appId}});
    sdk.StartTracking(*key, kCallbackObjectName);
}

void AppsFlyerBase::Purchase() {
    const std::vector<std::pair<std::string, std::string>> values{
        {"af_revenue", "300"}, {"af_content_type", "category_a"}, {"af_content_id", "1234567"}, {"af_currency", "USD"}};
    Outbox::Append(kOutboxSource, kPurchaseEvent, nullptr, values);
    AttributionSdk::Current().TrackRichEvent(kPurchaseEvent, values);
}

void AppsFlyerBase::GetUserDeviceID() { Log::Write("--- AppsFlyerUID :" + AttributionSdk::Current().InstallId()); }

}  // namespace ps
