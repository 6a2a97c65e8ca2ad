// The social-network service as the game sees it: start-up, app activation, login with read
// permissions, logout, Graph requests and app events. One implementation is installed at a
// time; without one the offline implementation answers (this machine has no SDK and no
// network). Every callback runs on the main thread, inside the call or in a later frame.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/Sprite.h"

namespace ps {

/// The signed-in user's token. `tokenString` is a secret: never log it.
struct AccessToken {
    std::string tokenString;
    std::string userId;
    std::vector<std::string> permissions;  ///< granted, in the service's order
};

/// Outcome of a login request.
struct LoginResult {
    std::string error;       ///< empty when none
    bool cancelled = false;  ///< the user closed the login screen
};

/// Outcome of a Graph request.
struct GraphResult {
    std::string error;                                ///< empty when none
    std::map<std::string, std::string> dictionary;    ///< top-level fields of the answer
    std::shared_ptr<const Texture2D> texture;         ///< set for picture requests
};

/// One app event as it was handed to the service.
struct AppEvent {
    std::string name;
    std::optional<float> valueToSum;
    std::map<std::string, std::string> parameters;
};

enum class HttpMethod { Get, Post, Delete };

class SocialSdk {
public:
    using InitCallback = std::function<void()>;
    /// Argument: whether the game is shown (false while the service's screens cover it).
    using VisibilityCallback = std::function<void(bool isGameShown)>;
    using LoginCallback = std::function<void(const LoginResult&)>;
    using GraphCallback = std::function<void(const GraphResult&)>;

    virtual ~SocialSdk() = default;

    virtual bool IsInitialized() const = 0;
    /// Starts the service once per run; `onInit` runs when start-up has finished (IsInitialized
    /// then tells whether it worked), `onVisibility` whenever the service's screens cover or
    /// uncover the game.
    virtual void Init(InitCallback onInit, VisibilityCallback onVisibility) = 0;
    /// Reports that the app was opened.
    virtual void ActivateApp() = 0;
    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback onResult) = 0;
    virtual bool IsLoggedIn() const = 0;
    /// The current token; nothing while logged out.
    virtual std::optional<AccessToken> CurrentAccessToken() const = 0;
    virtual void LogOut() = 0;
    /// Sends a Graph API request (`path` relative to the API root, with its query).
    virtual void GraphRequest(const std::string& path, HttpMethod method, GraphCallback onResult) = 0;
    virtual void LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                             const std::map<std::string, std::string>& parameters) = 0;

    /// The installed implementation (the offline one until another is installed).
    static SocialSdk& Current();
    /// Installs `sdk` for the rest of the run, or until Engine::Reset brings the offline one
    /// back. Returns the installed object (owned here).
    template <class T>
    static T& Install(std::unique_ptr<T> sdk) {
        T& ref = *sdk;
        InstallBase(std::move(sdk));
        return ref;
    }

private:
    static void InstallBase(std::unique_ptr<SocialSdk> sdk);
};

}  // namespace ps
