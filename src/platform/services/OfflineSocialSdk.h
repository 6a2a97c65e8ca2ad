// The social service when it cannot be reached: start-up works on the device, every request
// that needs the service fails with kUnreachable, and app events are written to the debug log
// and kept in memory (the real service would queue them until it is reachable).
#pragma once
#include <string>
#include <vector>

#include "platform/services/SocialSdk.h"

namespace ps {

class OfflineSocialSdk : public SocialSdk {
public:
    static constexpr const char* kUnreachable = "the social service cannot be reached (offline)";

    bool IsInitialized() const override { return initialized_; }
    void Init(InitCallback onInit, VisibilityCallback onVisibility) override;
    void ActivateApp() override;
    void LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback onResult) override;
    bool IsLoggedIn() const override { return false; }
    std::optional<AccessToken> CurrentAccessToken() const override { return std::nullopt; }
    void LogOut() override;
    void GraphRequest(const std::string& path, HttpMethod method, GraphCallback onResult) override;
    void LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                     const std::map<std::string, std::string>& parameters) override;

    /// App events in the order they were logged.
    const std::vector<AppEvent>& Events() const { return events_; }
    int Activations() const { return activations_; }

private:
    bool initialized_ = false;
    int activations_ = 0;
    std::vector<AppEvent> events_;
};

}  // namespace ps
