/*
 * Drives the social service from a scene behaviour and shows its answers on the settings panel. A
 * login runs in stages: the click asks for permissions, AuthCallback sorts the outcome,
 * DealWithFBMenus sends two requests, and each answer stores its part in this object and calls
 * ShowProfile. Answers meant for an instance go through a Ref, while the start-up and visibility
 * callbacks are static and need no instance.
 */
#include "services/FacebookMgr.h"

#include <string>

#include "platform/Log.h"
#include "platform/Object.h"
#include "platform/Outbox.h"
#include "platform/Time.h"

namespace ps {

FacebookMgr::FacebookMgr() {
    Expose("OnClickFacebookLogin", &FacebookMgr::OnClickFacebookLogin);
    Expose("OnClickFacebookLogout", &FacebookMgr::OnClickFacebookLogout);
    Expose("ClearLevel", &FacebookMgr::ClearLevel);
}

const std::vector<std::string>& FacebookMgr::ReadPermissions() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<std::string> perms{"public_profile", "email", "user_friends"};
    return perms;
}

void FacebookMgr::OnCreate() {
    SocialSdk& sdk = SocialSdk::Current();
    // A later FacebookMgr in the same run finds the service ready and only activates it, without
    // registering the callbacks again.
    if (sdk.IsInitialized()) {
        sdk.ActivateApp();
        return;
    }
    sdk.Init(&FacebookMgr::InitCallback, &FacebookMgr::OnGameVisibility);
}

void FacebookMgr::InitCallback() {
    SocialSdk& sdk = SocialSdk::Current();
    // The callback carries no result of its own, so success is read from the service.
    if (sdk.IsInitialized()) {
        Log::Write("--- Facebook Initialized !!");
        sdk.ActivateApp();
    } else {
        Log::Write(" Failed to Intialize the Facebook SDK");
    }
}

// A scale of 0 stops scaled game time. Coming back sets exactly 1, whatever the scale was before
// the pause.
void FacebookMgr::OnGameVisibility(bool isGameShown) { Time::timeScale = isGameShown ? 1.0f : 0.0f; }

void FacebookMgr::OnClickFacebookLogin() {
    // The answer may come after this object is gone (the scene changed meanwhile).
    Ref<FacebookMgr> self(this);
    SocialSdk::Current().LogInWithReadPermissions(ReadPermissions(), [self](const LoginResult& r) {
        if (FacebookMgr* m = self.Get()) m->AuthCallback(r);
    });
}

void FacebookMgr::OnClickFacebookLogout() {
    SocialSdk::Current().LogOut();
    Log::Write("User Logout");
    // The name and picture stay with this object; the panel stops showing someone logged out.
    if (goUserProfile) goUserProfile->SetActive(false);
}

void FacebookMgr::ShowProfile() {
    if (!SocialSdk::Current().IsLoggedIn()) return;  // an answer that came after a logout
    // This runs after either answer, so the other part may still be missing: the name is then
    // empty text, and the picture's object stays hidden while sprUser is empty.
    if (txtUserName) txtUserName->text = strUserName;
    if (imgUserPic) {
        imgUserPic->sprite = sprUser;
        imgUserPic->gameObject()->SetActive(sprUser.has_value());
    }
    if (goUserProfile) goUserProfile->SetActive(true);
}

void FacebookMgr::ClearLevel(int stage) {
    Log::Write("-- FB AchievedLevel:" + std::to_string(stage));
    // The outbox record and the service event carry the same name and value: stage 12 goes out as
    // 12.0 in both.
    Outbox::Append(kOutboxSource, kLevelAchievedEvent, static_cast<float>(stage), {});
    SocialSdk::Current().LogAppEvent(kLevelAchievedEvent, static_cast<float>(stage), {});
}

void FacebookMgr::AuthCallback(const LoginResult& result) {
    // An error ends the login before its state is looked at, and no profile request is sent.
    if (!result.error.empty()) {
        Log::Write("Auth Error :" + result.error);
        return;
    }
    SocialSdk& sdk = SocialSdk::Current();
    // No error and still no login is taken as the user having cancelled.
    if (!sdk.IsLoggedIn()) {
        Log::Write("User cancelled login");
        DealWithFBMenus(false);
        return;
    }
    Log::Write("-- Facebook Login !!");
    const std::optional<AccessToken> token = sdk.CurrentAccessToken();
    if (!token) {
        // Logged in without a token: the service contradicts itself; fetch the profile anyway.
        Log::Write(" FacebookMgr: logged in but the service gives no access token");
    } else {
        Log::Write("User ID :" + token->userId);
        for (const std::string& p : token->permissions) Log::Write("permissions : " + p);
    }
    DealWithFBMenus(true);
}

void FacebookMgr::DealWithFBMenus(bool isLoggedIn) {
    // After a cancelled login there is nothing to fetch, and the panel is left as it is.
    if (!isLoggedIn) return;
    Ref<FacebookMgr> self(this);
    SocialSdk& sdk = SocialSdk::Current();
    // The two requests are independent: their answers may come in either order, and if one fails
    // the other is still shown.
    sdk.GraphRequest(kNamePath, HttpMethod::Get, [self](const GraphResult& r) {
        if (FacebookMgr* m = self.Get()) m->DisplayUsername(r);
    });
    sdk.GraphRequest(kPicturePath, HttpMethod::Get, [self](const GraphResult& r) {
        if (FacebookMgr* m = self.Get()) m->DisplayProfilePic(r);
    });
}

void FacebookMgr::DisplayUsername(const GraphResult& ret) {
    if (!ret.error.empty()) {
        Log::Write("DisplayUsername Error " + ret.error);
        return;
    }
    auto it = ret.dictionary.find("first_name");
    if (it == ret.dictionary.end()) {
        Log::Write(" FacebookMgr: the name answer has no first_name");
        return;
    }
    Log::Write(" Hello" + it->second);
    strUserName = it->second;
    ShowProfile();
}

void FacebookMgr::DisplayProfilePic(const GraphResult& ret) {
    if (!ret.error.empty()) return;
    std::string why;
    // The rect covers the 128 by 128 pixels that kPicturePath asks for. When no sprite can be made
    // from the texture, the reason lands in `why`.
    std::optional<Sprite> s = Sprite::Create(ret.texture, Rect{0, 0, kPictureSize, kPictureSize}, Vec2(0, 0), &why);
    if (!s) {
        Log::Write(" FacebookMgr: profile picture not used: " + why);
        return;
    }
    sprUser = std::move(s);
    ShowProfile();
}

}  // namespace ps
