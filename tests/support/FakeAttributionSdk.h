// An attribution service for tests: records every call in order, with what it was given.
#pragma once
#include <string>
#include <vector>

#include "platform/services/AttributionSdk.h"

namespace ps {

class FakeAttributionSdk : public AttributionSdk {
public:
    std::string installId = "1700000000000-1234567890123456789";  ///< what InstallId answers

    std::vector<std::string> calls;  ///< "SetDevKey", "SetAppId", "StartTracking", "Event <name>", "InstallId"
    std::string devKey;              ///< last key set (tests only: the key never reaches a log)
    std::string trackingKey;         ///< key given to StartTracking
    std::string appId;
    std::string callbackObjectName;
    std::vector<TrackedEvent> events;

    void SetDevKey(const std::string& key) override {
        calls.push_back("SetDevKey");
        devKey = key;
    }
    void SetAppId(const std::string& id) override {
        calls.push_back("SetAppId");
        appId = id;
    }
    void StartTracking(const std::string& key, const std::string& objectName) override {
        calls.push_back("StartTracking");
        trackingKey = key;
        callbackObjectName = objectName;
    }
    void TrackRichEvent(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values) override {
        calls.push_back("Event " + name);
        events.push_back(TrackedEvent{name, values});
    }
    std::string InstallId() override {
        calls.push_back("InstallId");
        return installId;
    }
};

}  // namespace ps
