// FacebookMgr against the recording social service: start-up, the service's screens and the
// time scale, login outcomes, the profile requests answered in either order, logout and the
// level event; then the offline service, and the level event raised by the real play scene.
#include <algorithm>
#include <memory>
#include <string>

#include "flow/GameMgr.h"
#include <nlohmann/json.hpp>

#include "platform/LaunchOptions.h"
#include "platform/Outbox.h"
#include "support/FakeSocialSdk.h"
#include "platform/services/OfflineSocialSdk.h"
#include "progress/PlayData.h"
#include "services/FacebookMgr.h"
#include "services/ServicesBuilder.h"
#include "support/SceneTest.h"
#include "flow/GameLaunch.h"

namespace ps {
namespace {

// Runs FacebookMgr against a fake social service that records calls and holds logins and profile
// requests until the test answers them, so each test picks the order of events. Build() makes the
// service objects in a bare scene, LogIn() completes a login, and AnswerRequest() then feeds the
// name or picture back by request index. The results are read from the captured log, the fake's
// records, the time scale and the manager's own fields. Later tests use the offline service
// instead, or load the real play scene to cover the level event and the profile row in the
// settings panel.
constexpr const char* kSecretToken = "EAAGsecretTOKEN123";

// Four bytes per pixel, each 200, so 128 by 128 gives 65536 bytes. Pictures of one size are
// identical in content, and tests tell them apart by comparing the shared pointers.
std::shared_ptr<Texture2D> Picture(int w, int h) {
    auto t = std::make_shared<Texture2D>();
    t->width = w;
    t->height = h;
    t->rgba.assign(static_cast<std::size_t>(w * h * 4), 200);
    return t;
}

class FacebookMgrTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // The service takes ownership and sdk only borrows it. Engine::Reset() ends that
        // arrangement, so a test that resets must either install a new fake and point sdk at it,
        // or leave sdk alone and work with the offline service.
        sdk = &SocialSdk::Install(std::make_unique<FakeSocialSdk>());
    }
    // A scene with the service objects, as the play scene has them.
    FacebookMgr* Build() {
        // No frame is stepped here. Start-up tests read the recorded calls right after Build(), so
        // the manager has to contact the service while the objects are being built.
        Scene* scene = SceneManager::CreateScene("T");
        fb = BuildServices(*scene).fbMgr;
        return fb;
    }
    // Logs in as a user with a token granting `perms`.
    void LogIn(std::vector<std::string> perms = {"public_profile", "email"}) {
        fb->OnClickFacebookLogin();
        // A failed ASSERT leaves only this helper, not the test that called it; the caller carries
        // on and fails at its own checks.
        ASSERT_TRUE(sdk->LoginPending());
        // A default LoginResult has no error text and is not cancelled, which counts as success.
        sdk->FinishLogin(LoginResult{}, AccessToken{kSecretToken, "10203", std::move(perms)});
    }
    bool AnyLineHas(const std::string& part) const {
        const auto& lines = Log::Captured();
        // Matches any part of a line, so a token or greeting is found even inside a longer
        // message.
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    // Matches a whole line and gives the position of its first occurrence, or -1 when there is
    // none.
    int Index(const std::string& line) const {
        const auto& all = Log::Captured();
        auto it = std::find(all.begin(), all.end(), line);
        return it == all.end() ? -1 : static_cast<int>(it - all.begin());
    }

    FakeSocialSdk* sdk = nullptr;
    FacebookMgr* fb = nullptr;
};

TEST_F(FacebookMgrTest, StartUpInitialisesOnceAndActivatesTheApp) {
    struct Case {
        const char* what;
        bool alreadyStarted, initWorks;
        std::vector<std::string> calls;
        const char* line;  // expected, or null
    };
    const Case cases[] = {
        {"first start-up", false, true, {"Init", "ActivateApp"}, "--- Facebook Initialized !!"},
        {"start-up fails", false, false, {"Init"}, " Failed to Intialize the Facebook SDK"},
        {"already started this run", true, true, {"ActivateApp"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Reset();
        Log::StartCapture();
        sdk = &SocialSdk::Install(std::make_unique<FakeSocialSdk>());
        // Set before Build(), because the manager asks at start-up whether the service is already
        // running and then skips Init.
        sdk->SetInitialized(c.alreadyStarted);
        sdk->initSucceeds = c.initWorks;
        ASSERT_TRUE(Build());
        EXPECT_EQ(sdk->calls, c.calls);
        if (c.line) {
            EXPECT_EQ(LoggedCount(c.line), 1);
        }
        // Checks both lines in every case, so a case also fails on a line it should not log. For
        // the service already started, both expected values are false: it neither initialises
        // again nor reports a failure.
        EXPECT_EQ(Logged("--- Facebook Initialized !!"), !c.alreadyStarted && c.initWorks);
        EXPECT_EQ(Logged(" Failed to Intialize the Facebook SDK"), !c.initWorks);
    }
}

TEST_F(FacebookMgrTest, InitAnswerArrivingLaterStillActivates) {
    sdk->holdInit = true;
    ASSERT_TRUE(Build());
    // Activation has to wait for the answer to Init; sending it straight after the call would
    // already show here.
    EXPECT_EQ(sdk->calls, std::vector<std::string>{"Init"});
    RunFor(0.2);
    sdk->FinishInit();
    EXPECT_EQ(sdk->calls, (std::vector<std::string>{"Init", "ActivateApp"}));
    EXPECT_TRUE(Logged("--- Facebook Initialized !!"));
}

TEST_F(FacebookMgrTest, ServiceScreensFreezeTheGameUntilTheyClose) {
    ASSERT_TRUE(Build());
    Step();
    sdk->SetGameShown(false);
    EXPECT_EQ(Time::timeScale, 0.0f);
    const double t = Time::time;
    RunFor(0.5);
    EXPECT_EQ(Time::time, t);
    sdk->SetGameShown(true);
    EXPECT_EQ(Time::timeScale, 1.0f);
    // The last writer wins: closing the screens runs the game even if something else had
    // frozen it meanwhile.
    Time::timeScale = 0.0f;
    sdk->SetGameShown(true);
    EXPECT_EQ(Time::timeScale, 1.0f);
}

TEST_F(FacebookMgrTest, LoginAsksForTheReadPermissionsAndLogsTheUserButNeverTheToken) {
    ASSERT_TRUE(Build());
    LogIn({"public_profile", "email", "user_friends"});
    ASSERT_EQ(sdk->loginPermissions.size(), 1u);
    EXPECT_EQ(sdk->loginPermissions[0], (std::vector<std::string>{"public_profile", "email", "user_friends"}));

    const int login = Index("-- Facebook Login !!"), user = Index("User ID :10203");
    const int p1 = Index("permissions : public_profile"), p2 = Index("permissions : email"),
              p3 = Index("permissions : user_friends");
    // Index gives -1 for a missing line, which would pass as less than anything. Requiring the
    // first position to be at least 0 makes the chain of comparisons below prove that the other
    // lines exist too.
    ASSERT_GE(login, 0);
    EXPECT_LT(login, user);
    EXPECT_LT(user, p1);
    EXPECT_LT(p1, p2);
    EXPECT_LT(p2, p3);
    EXPECT_FALSE(AnyLineHas(kSecretToken));

    // Both profile requests go out at once, the name first, both GET.
    ASSERT_EQ(sdk->requests.size(), 2u);
    // The order matters to the other tests as well: after one login, request 0 is the name and
    // request 1 is the picture, and they answer by these numbers.
    EXPECT_EQ(sdk->requests[0].path, "/me?fields=first_name");
    EXPECT_EQ(sdk->requests[1].path, "/me/picture?type=square&height=128&width=128");
    EXPECT_EQ(sdk->requests[0].method, HttpMethod::Get);
    EXPECT_EQ(sdk->requests[1].method, HttpMethod::Get);
}

TEST_F(FacebookMgrTest, FailedOrCancelledLoginSendsNoRequest) {
    struct Case {
        const char* what;
        LoginResult result;
        const char* line;
    };
    // The first field of LoginResult is the error text and the second the cancelled flag, so each
    // case sets just one of them.
    const Case cases[] = {
        {"error", LoginResult{"network down", false}, "Auth Error :network down"},
        {"cancelled", LoginResult{"", true}, "User cancelled login"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Reset();
        // Starts an empty capture for each case, so a count of one cannot include a line from the
        // case before.
        Log::StartCapture();
        sdk = &SocialSdk::Install(std::make_unique<FakeSocialSdk>());
        ASSERT_TRUE(Build());
        fb->OnClickFacebookLogin();
        sdk->FinishLogin(c.result);
        EXPECT_EQ(LoggedCount(c.line), 1);
        EXPECT_TRUE(sdk->requests.empty());
        EXPECT_FALSE(Logged("-- Facebook Login !!"));
    }
}

TEST_F(FacebookMgrTest, ProfileAnswersMayArriveInEitherOrder) {
    ASSERT_TRUE(Build());
    LogIn();
    ASSERT_EQ(sdk->requests.size(), 2u);
    GraphResult pic;
    pic.texture = Picture(128, 128);
    ASSERT_TRUE(sdk->AnswerRequest(1, pic));
    // The sprite is there before the name has been answered, so neither answer waits for the
    // other.
    ASSERT_TRUE(fb->sprUser.has_value());
    EXPECT_EQ(fb->sprUser->texture, pic.texture);
    // The sprite covers the full 128 by 128 texture that the request asked for, with its pivot at
    // the rectangle's origin.
    EXPECT_EQ(fb->sprUser->rect, (Rect{0, 0, 128, 128}));
    EXPECT_EQ(fb->sprUser->pivot, Vec2(0, 0));

    GraphResult name;
    name.dictionary["first_name"] = "Mina";
    ASSERT_TRUE(sdk->AnswerRequest(0, name));
    EXPECT_EQ(LoggedCount(" HelloMina"), 1);
}

TEST_F(FacebookMgrTest, FailedProfileRequestsChangeNothing) {
    ASSERT_TRUE(Build());
    // A first login brings a picture; a second one fails on both requests.
    LogIn();
    GraphResult pic;
    pic.texture = Picture(128, 128);
    ASSERT_TRUE(sdk->AnswerRequest(1, pic));
    LogIn();
    // The fake keeps requests from earlier logins. The first login made 0 and 1, so the second
    // one's name is 2 and its picture is 3.
    ASSERT_EQ(sdk->requests.size(), 4u);
    GraphResult err;
    err.error = "timeout";
    err.texture = Picture(128, 128);  // whatever comes with an error is not used
    ASSERT_TRUE(sdk->AnswerRequest(3, err));
    ASSERT_TRUE(fb->sprUser.has_value());
    // Both pictures have the same size and bytes, so only the pointer shows that the first login's
    // one was kept.
    EXPECT_EQ(fb->sprUser->texture, pic.texture);
    ASSERT_TRUE(sdk->AnswerRequest(2, err));
    EXPECT_EQ(LoggedCount("DisplayUsername Error timeout"), 1);
    EXPECT_FALSE(AnyLineHas(" Hello"));
}

TEST_F(FacebookMgrTest, BrokenPictureAnswersKeepTheOldPicture) {
    ASSERT_TRUE(Build());
    LogIn();
    GraphResult good;
    good.texture = Picture(128, 128);
    ASSERT_TRUE(sdk->AnswerRequest(1, good));
    struct Case {
        const char* what;
        std::shared_ptr<Texture2D> texture;
    };
    // The 64 by 64 picture cannot fill the 128 by 128 rectangle the sprite uses, so it is refused
    // like a missing one.
    for (const Case& c : {Case{"no texture", nullptr}, Case{"too small", Picture(64, 64)}}) {
        SCOPED_TRACE(c.what);
        LogIn();
        GraphResult bad;
        bad.texture = c.texture;
        // Each login adds the name and then the picture, so the last request is the newest
        // picture: index 3 in the first round, with four requests made, and 5 in the second, with
        // six.
        ASSERT_TRUE(sdk->AnswerRequest(sdk->requests.size() - 1, bad));
        ASSERT_TRUE(fb->sprUser.has_value());
        EXPECT_EQ(fb->sprUser->texture, good.texture);
    }
    // The count covers both rounds: only the null texture gives this wording, and the small
    // picture must not be reported as missing.
    EXPECT_EQ(LoggedCount(" FacebookMgr: profile picture not used: no texture"), 1);
}

TEST_F(FacebookMgrTest, NameAnswerWithoutFirstNameIsReportedOnce) {
    ASSERT_TRUE(Build());
    LogIn();
    // An empty result carries no error either, so it gets past the error check and reaches the
    // lookup of first_name.
    ASSERT_TRUE(sdk->AnswerRequest(0, GraphResult{}));
    EXPECT_EQ(LoggedCount(" FacebookMgr: the name answer has no first_name"), 1);
    EXPECT_FALSE(AnyLineHas(" Hello"));
}

TEST_F(FacebookMgrTest, LogoutKeepsThePicture) {
    ASSERT_TRUE(Build());
    LogIn();
    GraphResult pic;
    pic.texture = Picture(128, 128);
    ASSERT_TRUE(sdk->AnswerRequest(1, pic));
    fb->OnClickFacebookLogout();
    EXPECT_EQ(sdk->Count("LogOut"), 1);
    EXPECT_FALSE(sdk->IsLoggedIn());
    EXPECT_EQ(LoggedCount("User Logout"), 1);
    EXPECT_TRUE(fb->sprUser.has_value());
}

TEST_F(FacebookMgrTest, LevelEventCarriesTheStageLoggedInOrNot) {
    for (bool loggedIn : {false, true}) {
        SCOPED_TRACE(loggedIn ? "logged in" : "logged out");
        Engine::Reset();
        Log::StartCapture();
        sdk = &SocialSdk::Install(std::make_unique<FakeSocialSdk>());
        ASSERT_TRUE(Build());
        if (loggedIn) LogIn();
        fb->ClearLevel(7);
        EXPECT_EQ(LoggedCount("-- FB AchievedLevel:7"), 1);
        ASSERT_EQ(sdk->events.size(), 1u);
        EXPECT_EQ(sdk->events[0].name, "fb_mobile_level_achieved");
        ASSERT_TRUE(sdk->events[0].valueToSum.has_value());
        EXPECT_EQ(*sdk->events[0].valueToSum, 7.0f);
        EXPECT_TRUE(sdk->events[0].parameters.empty());
        // Kept in the outbox by the same call, before the service ever sees it.
        const std::vector<OutboxEvent> kept = Outbox::Oldest(5);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].name, "fb_mobile_level_achieved");
        // The outbox keeps its own JSON form, where the stage is a number under "value".
        EXPECT_EQ(nlohmann::json::parse(kept[0].json)["value"], 7.0);
        // Takes the event out again, so that the second round finds only its own event and the
        // count of one holds.
        Outbox::Remove({kept[0].id});
    }
}

TEST_F(FacebookMgrTest, AnswersAfterTheObjectIsGoneAreDropped) {
    ASSERT_TRUE(Build());
    fb->OnClickFacebookLogin();
    // From here on fb points to an object that is going away and must not be used; the fake still
    // holds the login's callback. The step lets the destruction take effect before the answer
    // arrives.
    SceneObject::Destroy(fb->gameObject());
    Step();
    sdk->FinishLogin(LoginResult{}, AccessToken{kSecretToken, "10203", {}});
    EXPECT_FALSE(Logged("-- Facebook Login !!"));
    EXPECT_TRUE(sdk->requests.empty());
}

// Without an installed service the offline one answers as an unreachable service would.
TEST_F(FacebookMgrTest, OfflineServiceFailsLoginAndKeepsEvents) {
    // The reset removes the fake, and as no other is installed, Current() gives the offline
    // service. The test reads offline from here on, not sdk.
    Engine::Reset();
    Log::StartCapture();
    ASSERT_TRUE(Build());
    auto* offline = dynamic_cast<OfflineSocialSdk*>(&SocialSdk::Current());
    ASSERT_NE(offline, nullptr);
    EXPECT_TRUE(Logged("--- Facebook Initialized !!"));
    EXPECT_EQ(offline->Activations(), 1);

    fb->OnClickFacebookLogin();
    // No FinishLogin is needed: the offline service answers with its error during the click
    // itself.
    EXPECT_EQ(LoggedCount(std::string("Auth Error :") + OfflineSocialSdk::kUnreachable), 1);

    fb->ClearLevel(12);
    ASSERT_EQ(offline->Events().size(), 1u);
    EXPECT_EQ(offline->Events()[0].name, "fb_mobile_level_achieved");
    EXPECT_EQ(offline->Events()[0].valueToSum, 12.0f);
    EXPECT_TRUE(Logged(" [social offline] app event \"fb_mobile_level_achieved\" value 12"));

    // A second object in the same run only activates the app.
    Build();
    // The service remembers across objects that it was started, so the second manager adds an
    // activation but no second start-up line.
    EXPECT_EQ(offline->Activations(), 2);
    EXPECT_EQ(LoggedCount("--- Facebook Initialized !!"), 1);
}

// The play scene: a won stage that is the highest won reaches the service with its number.
TEST_F(FacebookMgrTest, PlaySceneSendsTheLevelEventForANewHighestStage) {
    // startStage is static and could still hold an earlier test's value. With 0 the scene takes
    // the stored stage, so nowStage becomes 8 below.
    GameLaunch::startStage = 0;
    Prefs::SetInt("stage", 8);
    // One below the stage about to be won, which makes the win on 8 a new highest.
    Prefs::SetInt("maxstage", 7);
    ASSERT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
    SceneObject* o = SceneObject::Find("GameMgr");
    GameMgr* gm = o ? o->GetComponent<GameMgr>() : nullptr;
    ASSERT_NE(gm, nullptr);
    gm->charSceneName = "Empty";
    Step();
    ASSERT_EQ(gm->nowStage, 8);

    // The win is set by hand and its closing step called directly, so no level has to be played
    // through.
    gm->bNowWin = true;
    gm->FinReaction();
    ASSERT_EQ(sdk->events.size(), 1u);
    EXPECT_EQ(sdk->events[0].name, "fb_mobile_level_achieved");
    EXPECT_EQ(sdk->events[0].valueToSum, 8.0f);
    EXPECT_TRUE(sdk->events[0].parameters.empty());
    EXPECT_TRUE(Logged("-- FB AchievedLevel:8"));

    // A win below the highest stage sends nothing.
    gm->nowStage = 5;
    gm->FinReaction();
    // Stage 5 is below the 8 just won, so the count stays at the one event sent before.
    EXPECT_EQ(sdk->events.size(), 1u);
}

// The service's login screen over an open settings panel: closing it runs the game again.
TEST_F(FacebookMgrTest, PlaySceneServiceScreensOverTheSettingsPanel) {
    GameLaunch::startStage = 0;
    ASSERT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
    SceneObject::Find("GameMgr")->GetComponent<GameMgr>()->charSceneName = "Empty";
    Step();
    ASSERT_TRUE(Click("BtnSettings"));
    ASSERT_EQ(Time::timeScale, 0.0f);
    sdk->SetGameShown(false);
    EXPECT_EQ(Time::timeScale, 0.0f);
    sdk->SetGameShown(true);
    // The settings panel has not been closed. The handler sets 1 outright and does not go back to
    // the 0 it found when the service's screen opened.
    EXPECT_EQ(Time::timeScale, 1.0f);
}

// After a login the settings panel shows the first name and the picture; logout hides them,
// and answers that come after the logout do not bring them back.
TEST_F(FacebookMgrTest, PlaySceneSettingsPanelShowsTheLoggedInUser) {
    GameLaunch::startStage = 0;
    ASSERT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
    SceneObject::Find("GameMgr")->GetComponent<GameMgr>()->charSceneName = "Empty";
    // The manager comes from the loaded scene rather than from Build(). LogIn() works through fb,
    // so it has to be set before the first login.
    fb = SceneObject::Find("FaceBookSdkMgr")->GetComponent<FacebookMgr>();
    Step();
    // ActiveInHierarchy also depends on the parents, so with the panel closed the row would count
    // as hidden whatever its own state. Opening the panel first makes the checks below mean
    // something.
    ASSERT_TRUE(Click("BtnSettings"));
    ASSERT_TRUE(fb->goUserProfile);
    EXPECT_FALSE(fb->goUserProfile->ActiveInHierarchy()) << "nobody logged in yet";

    struct Case {
        const char* what;
        bool pictureFirst;
    };
    for (const Case c : {Case{"name first", false}, Case{"picture first", true}}) {
        SCOPED_TRACE(c.what);
        // Forgets the previous round's requests, so that 0 and 1 are again this login's name and
        // picture.
        sdk->requests.clear();
        LogIn();
        ASSERT_EQ(sdk->requests.size(), 2u);
        GraphResult name;
        name.dictionary["first_name"] = "Anna";
        GraphResult pic;
        pic.texture = Picture(128, 128);
        // With the picture first, request 1 gets pic here and request 0 gets the name further
        // down; with the name first it is the other way round.
        ASSERT_TRUE(sdk->AnswerRequest(c.pictureFirst ? 1 : 0, c.pictureFirst ? pic : name));
        EXPECT_TRUE(fb->goUserProfile->ActiveInHierarchy()) << "the first answer shows the row";
        // The row appears with the first answer, but the picture inside it stays hidden until a
        // picture has come for this login.
        EXPECT_EQ(fb->imgUserPic->gameObject()->ActiveSelf(), c.pictureFirst);
        ASSERT_TRUE(sdk->AnswerRequest(c.pictureFirst ? 0 : 1, c.pictureFirst ? name : pic));
        EXPECT_EQ(fb->txtUserName->text, "Anna");
        ASSERT_TRUE(fb->imgUserPic->sprite.has_value());
        EXPECT_EQ(fb->imgUserPic->sprite->texture, pic.texture);
        EXPECT_TRUE(fb->imgUserPic->gameObject()->ActiveInHierarchy());

        fb->OnClickFacebookLogout();
        EXPECT_FALSE(fb->goUserProfile->ActiveInHierarchy());
        EXPECT_TRUE(fb->sprUser.has_value()) << "logout keeps the picture itself";
    }

    // A login whose answers arrive only after the logout.
    sdk->requests.clear();
    LogIn();
    fb->OnClickFacebookLogout();
    GraphResult late;
    late.dictionary["first_name"] = "Bert";
    // The answer is still delivered, hence the true result. The manager itself has to notice that
    // the user has logged out and leave the row hidden.
    ASSERT_TRUE(sdk->AnswerRequest(0, late));
    EXPECT_FALSE(fb->goUserProfile->ActiveInHierarchy());
}

// The offline service never logs in, so the row never shows.
TEST_F(FacebookMgrTest, PlaySceneOfflineNeverShowsAProfile) {
    // Replaces the fake from SetUp with the offline service before the scene loads, so the scene's
    // manager starts up against it.
    Engine::Reset();
    GameLaunch::startStage = 0;
    ASSERT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
    SceneObject::Find("GameMgr")->GetComponent<GameMgr>()->charSceneName = "Empty";
    fb = SceneObject::Find("FaceBookSdkMgr")->GetComponent<FacebookMgr>();
    Step();
    fb->OnClickFacebookLogin();
    // Opened after the failed login, so that a row switched on by mistake would really be visible
    // to the check.
    ASSERT_TRUE(Click("BtnSettings"));
    EXPECT_FALSE(fb->goUserProfile->ActiveInHierarchy());
}

}  // namespace
}  // namespace ps
