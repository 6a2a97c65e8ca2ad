// The attribution service when it cannot be reached: settings are kept, tracking "starts" and
// at once reports to the callback object that no conversion data can be had, and events are
// written to the debug log and kept in memory. The install id is made on first use and kept
// in the preferences store, as the service keeps it on the device.
#pragma once
#include <string>
#include <vector>

#include "platform/services/AttributionSdk.h"

namespace ps {

class OfflineAttributionSdk : public AttributionSdk {
public:
    static constexpr const char* kUnreachable = "the attribution service cannot be reached (offline)";
    static constexpr const char* kInstallIdKey = "AFInstallId";

    void SetDevKey(const std::string& devKey) override { hasDevKey_ = !devKey.empty(); }
    void SetAppId(const std::string& appId) override { appId_ = appId; }
    void StartTracking(const std::string& devKey, const std::string& callbackObjectName) override;
    void TrackRichEvent(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values) override;
    std::string InstallId() override;

    const std::vector<TrackedEvent>& Events() const { return events_; }
    bool Tracking() const { return tracking_; }
    const std::string& AppId() const { return appId_; }

private:
    bool hasDevKey_ = false;
    bool tracking_ = false;
    std::string appId_;
    std::string installId_;
    std::vector<TrackedEvent> events_;
};

}  // namespace ps
