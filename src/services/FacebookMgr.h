// Social login and level events: starts the social service when created, pauses the game
// while the service's own screens cover it, offers an optional login (then fetches the first
// name and the profile picture) and logout, and reports a won highest stage as an app event.
// Lives on the scene object "FaceBookSdkMgr".
#pragma once
#include <optional>
#include <string>

#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"
#include "platform/services/SocialSdk.h"
#include "platform/services/Sprite.h"

namespace ps {

class FacebookMgr : public Behaviour {
public:
    static constexpr const char* kLevelAchievedEvent = "fb_mobile_level_achieved";
    static constexpr const char* kOutboxSource = "social";
    static constexpr const char* kNamePath = "/me?fields=first_name";
    static constexpr const char* kPicturePath = "/me/picture?type=square&height=128&width=128";
    static constexpr float kPictureSize = 128;  ///< pixels, both ways

    FacebookMgr();

    /// The user's profile picture; nothing until one has arrived.
    std::optional<Sprite> sprUser;
    /// The user's first name; empty until it has arrived.
    std::string strUserName;

    /// The settings panel's profile row, shown once a login brought the name or the picture
    /// and hidden again at logout; the picture's image shows only once a picture is in.
    Ref<SceneObject> goUserProfile;
    Ref<UIText> txtUserName;
    Ref<UIImage> imgUserPic;

    /// Login button: asks for the read permissions; the outcome arrives at AuthCallback.
    void OnClickFacebookLogin();
    /// Logout button.
    void OnClickFacebookLogout();
    /// `stage` was won and is the highest stage won: sends the level-achieved event.
    void ClearLevel(int stage);

    /// Service callbacks. The first two touch no state of this object, so they stay right
    /// when the service outlives it (it is started once per run).
    static void InitCallback();
    static void OnGameVisibility(bool isGameShown);
    void AuthCallback(const LoginResult& result);
    /// Starts the two profile requests when logged in.
    void DealWithFBMenus(bool isLoggedIn);
    void DisplayUsername(const GraphResult& ret);
    void DisplayProfilePic(const GraphResult& ret);

    /// The read permissions asked at login, in order.
    static const std::vector<std::string>& ReadPermissions();

    void OnCreate() override;

private:
    void ShowProfile();
};

}  // namespace ps
