// What the two attribution behaviours share: on the first frame the developer key, the app id
// and the start of tracking; a sample purchase event and a debug line with the install's id
// for buttons. AppsFlyerMgr and AppsFlyerObject differ only in the app id they pass.
#pragma once
#include <string>

#include "platform/Behaviour.h"

namespace ps {

class AttributionSdk;

class AppsFlyerBase : public Behaviour {
public:
    /// The scene object that receives the service's conversion data.
    static constexpr const char* kCallbackObjectName = "AppsFlyerTrackerCallbacks";
    static constexpr const char* kPurchaseEvent = "af_purchase";
    /// Outbox records of the start of tracking and of the conversion data's arrival.
    static constexpr const char* kStartEvent = "attribution_start";
    static constexpr const char* kConversionDataEvent = "attribution_conversion_data";
    static constexpr const char* kConversionFailEvent = "attribution_conversion_failed";
    static constexpr const char* kOutboxSource = "attribution";

    AppsFlyerBase();

    /// Start-up: developer key, app id, tracking. Without a usable key nothing is started.
    void InitSDK();
    /// Sends the sample purchase event.
    void Purchase();
    /// Writes the install's id to the debug log.
    void GetUserDeviceID();

    void OnFirstFrame() override { InitSDK(); }

protected:
    /// Hands the service this behaviour's app id; returns that id.
    virtual std::string SetAppId(AttributionSdk& sdk) = 0;
};

}  // namespace ps
