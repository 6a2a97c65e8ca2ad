// A social service for tests: records every call and holds every callback until the test
// answers it, so logins, Graph answers (in any order) and the service's screens can be played
// through exactly.
#pragma once
#include <string>
#include <vector>

#include "platform/services/SocialSdk.h"

namespace ps {

class FakeSocialSdk : public SocialSdk {
public:
    // What start-up does.
    bool initSucceeds = true;  ///< IsInitialized after start-up
    bool holdInit = false;     ///< keep the init callback until FinishInit

    // What the game asked for.
    std::vector<std::string> calls;  ///< "Init", "ActivateApp", "LogIn", "LogOut", "Graph <path>", "AppEvent <name>"
    std::vector<std::vector<std::string>> loginPermissions;
    std::vector<AppEvent> events;
    struct Request {
        std::string path;
        HttpMethod method = HttpMethod::Get;
        GraphCallback onResult;  ///< cleared once answered
    };
    std::vector<Request> requests;

    /// Marks the service started before the game asks (a second start-up in one run).
    void SetInitialized(bool on) { initialized_ = on; }
    /// Delivers a held init callback.
    void FinishInit();
    /// The service's screens cover (false) or uncover (true) the game.
    void SetGameShown(bool shown);
    /// Answers the pending login. With a token the user is logged in from now on.
    void FinishLogin(const LoginResult& result, std::optional<AccessToken> token = std::nullopt);
    bool LoginPending() const { return static_cast<bool>(pendingLogin_); }
    /// Answers request `index` once; false when there is no such unanswered request.
    bool AnswerRequest(std::size_t index, const GraphResult& result);
    int Count(const std::string& call) const;

    bool IsInitialized() const override { return initialized_; }
    void Init(InitCallback onInit, VisibilityCallback onVisibility) override;
    void ActivateApp() override { calls.push_back("ActivateApp"); }
    void LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback onResult) override;
    bool IsLoggedIn() const override { return token_.has_value(); }
    std::optional<AccessToken> CurrentAccessToken() const override { return token_; }
    void LogOut() override;
    void GraphRequest(const std::string& path, HttpMethod method, GraphCallback onResult) override;
    void LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                     const std::map<std::string, std::string>& parameters) override;

private:
    bool initialized_ = false;
    InitCallback pendingInit_;
    VisibilityCallback visibility_;
    LoginCallback pendingLogin_;
    std::optional<AccessToken> token_;
};

}  // namespace ps
