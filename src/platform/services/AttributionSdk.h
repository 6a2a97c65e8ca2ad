// The install-attribution service as the game sees it: developer key, app id, start of
// tracking, rich in-app events and the install's id. After tracking starts the service
// delivers the install's conversion data to the scene object it was named, as a message
// (kConversionDataMessage with the data as JSON text, or kConversionFailMessage with the
// reason). One implementation is installed at a time; without one the offline one answers.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ps {

/// One rich in-app event as it was handed to the service; values in the order added.
struct TrackedEvent {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
};

class AttributionSdk {
public:
    static constexpr const char* kConversionDataMessage = "OnConversionData";
    static constexpr const char* kConversionFailMessage = "OnConversionDataFail";

    virtual ~AttributionSdk() = default;

    /// The key is a secret of the service account: implementations never log it.
    virtual void SetDevKey(const std::string& devKey) = 0;
    virtual void SetAppId(const std::string& appId) = 0;
    /// Starts tracking; conversion data goes to the active object named `callbackObjectName`.
    virtual void StartTracking(const std::string& devKey, const std::string& callbackObjectName) = 0;
    virtual void TrackRichEvent(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values) = 0;
    /// The id the service gave this install.
    virtual std::string InstallId() = 0;

    /// The installed implementation (the offline one until another is installed).
    static AttributionSdk& Current();
    /// Installs `sdk` until Engine::Reset brings the offline one back; returns it (owned here).
    template <class T>
    static T& Install(std::unique_ptr<T> sdk) {
        T& ref = *sdk;
        InstallBase(std::move(sdk));
        return ref;
    }

private:
    static void InstallBase(std::unique_ptr<AttributionSdk> sdk);
};

}  // namespace ps
