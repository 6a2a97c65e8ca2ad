// Install attribution: start-up on the first frame with the developer key from its setting,
// the app id of each behaviour, the purchase event and the install id line; a missing or
// malformed key; the offline service and the conversion-data receiver.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/LaunchOptions.h"
#include "support/FakeAttributionSdk.h"
#include "platform/services/OfflineAttributionSdk.h"
#include "services/AppsFlyerMgr.h"
#include "services/AppsFlyerObject.h"
#include "services/AttributionSettings.h"
#include "services/ConversionDataReceiver.h"
#include "services/ServicesBuilder.h"
#include "support/SceneTest.h"

namespace ps {
namespace {

constexpr const char* kPrefKey = "Ab3dEf6hIj9kLm2nOp5qRs";  // 22 letters and digits
constexpr const char* kEnvKey = "Zy9xWv8uTs7rQp6oNm5lKj";

class AttributionTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        unsetenv(AttributionSettings::kDevKeyEnv);
        sdk = &AttributionSdk::Install(std::make_unique<FakeAttributionSdk>());
    }
    void TearDown() override {
        unsetenv(AttributionSettings::kDevKeyEnv);
        SceneTest::TearDown();
    }
    // The play scene's service objects, after their first frame.
    AppsFlyerObject* Build() {
        AppsFlyerObject* af = BuildServices(*SceneManager::CreateScene("T")).appsFlyer;
        Step();
        return af;
    }
    bool AnyLineHas(const std::string& part) const {
        const auto& lines = Log::Captured();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    int IndexOf(const std::string& prefix) const {
        const auto& all = Log::Captured();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }

    FakeAttributionSdk* sdk = nullptr;
};

TEST_F(AttributionTest, StartUpSetsKeyThenAppIdThenStartsTracking) {
    Prefs::SetString(AttributionSettings::kDevKeyPref, kPrefKey);
    ASSERT_TRUE(Build());
    EXPECT_EQ(sdk->calls, (std::vector<std::string>{"SetDevKey", "SetAppId", "StartTracking"}));
    EXPECT_EQ(sdk->devKey, kPrefKey);
    EXPECT_EQ(sdk->trackingKey, kPrefKey);
    EXPECT_EQ(sdk->appId, Application::kIdentifier);
    EXPECT_EQ(sdk->callbackObjectName, "AppsFlyerTrackerCallbacks");
    EXPECT_EQ(LoggedCount(std::string("--appId:") + Application::kIdentifier), 1);
    EXPECT_FALSE(AnyLineHas(kPrefKey));
    // Once per behaviour: later frames start nothing.
    RunFor(0.5);
    EXPECT_EQ(std::count(sdk->calls.begin(), sdk->calls.end(), "StartTracking"), 1);
}

TEST_F(AttributionTest, FixedAppIdBehaviourPassesTheGamesIdWithoutTheLogLine) {
    Prefs::SetString(AttributionSettings::kDevKeyPref, kPrefKey);
    SceneObject* o = SceneObject::Create("AppsFlyerTrackerCallbacks", nullptr, SceneManager::CreateScene("T"));
    o->AddComponent<AppsFlyerMgr>();
    Step();
    EXPECT_EQ(sdk->calls, (std::vector<std::string>{"SetDevKey", "SetAppId", "StartTracking"}));
    EXPECT_EQ(sdk->appId, "com.qorv.pinsmith");
    EXPECT_FALSE(AnyLineHas("--appId:"));
}

TEST_F(AttributionTest, EnvironmentKeyWinsOverTheStoredOne) {
    Prefs::SetString(AttributionSettings::kDevKeyPref, kPrefKey);
    setenv(AttributionSettings::kDevKeyEnv, kEnvKey, 1);
    ASSERT_TRUE(Build());
    EXPECT_EQ(sdk->devKey, kEnvKey);
    EXPECT_EQ(sdk->trackingKey, kEnvKey);
    EXPECT_FALSE(AnyLineHas(kEnvKey));
}

TEST_F(AttributionTest, MissingOrMalformedKeyStillSetsAndLogsTheAppIdButTracksNothing) {
    struct Case {
        const char* what;
        const char* env;   // null: unset
        const char* pref;  // null: not stored
        const char* line;
    };
    const char* none =
        " AppsFlyer: no developer key: set the environment variable PINSMITH_AF_DEV_KEY or the preference \"AFDevKey\"; "
        "install tracking is off";
    const Case cases[] = {
        {"no setting", nullptr, nullptr, none},
        {"empty everywhere", "", "", none},
        {"stored key too short", nullptr, "Ab3dEf6hIj9kLm2nOp5qR",
         " AppsFlyer: the developer key in the preference \"AFDevKey\" is not 22 letters and digits (21 characters); "
         "install tracking is off"},
        {"environment key with a dash", "Ab3dEf6hIj9kLm2n-p5qRs", kPrefKey,
         " AppsFlyer: the developer key in the environment variable PINSMITH_AF_DEV_KEY is not 22 letters and digits "
         "(22 characters); install tracking is off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Reset();
        Prefs::DeleteAll();
        Log::StartCapture();
        sdk = &AttributionSdk::Install(std::make_unique<FakeAttributionSdk>());
        if (c.env) setenv(AttributionSettings::kDevKeyEnv, c.env, 1);
        else unsetenv(AttributionSettings::kDevKeyEnv);
        if (c.pref) Prefs::SetString(AttributionSettings::kDevKeyPref, c.pref);
        ASSERT_TRUE(Build());
        // The app id is no secret: set and logged before the line that says tracking is off.
        EXPECT_EQ(sdk->calls, std::vector<std::string>{"SetAppId"});
        EXPECT_EQ(sdk->appId, Application::kIdentifier);
        const int appIdLine = IndexOf(std::string("--appId:") + Application::kIdentifier);
        ASSERT_GE(appIdLine, 0);
        EXPECT_LT(appIdLine, IndexOf(c.line));
        EXPECT_EQ(LoggedCount(c.line), 1);
        if (c.env && *c.env) {
            EXPECT_FALSE(AnyLineHas(c.env));
        }
        if (c.pref && *c.pref) {
            EXPECT_FALSE(AnyLineHas(c.pref));
        }
    }
}

TEST_F(AttributionTest, PurchaseSendsOneEventWithItsFourStringValuesWhateverTheState) {
    // Without a key nothing was started, and the game is paused: the event still goes out.
    AppsFlyerObject* af = Build();
    ASSERT_TRUE(af);
    Time::timeScale = 0.0f;
    ASSERT_TRUE(af->gameObject()->SendMessage("Purchase"));
    ASSERT_EQ(sdk->events.size(), 1u);
    EXPECT_EQ(sdk->events[0].name, "af_purchase");
    const std::vector<std::pair<std::string, std::string>> values{
        {"af_revenue", "300"}, {"af_content_type", "category_a"}, {"af_content_id", "1234567"}, {"af_currency", "USD"}};
    EXPECT_EQ(sdk->events[0].values, values);
    EXPECT_EQ(sdk->calls, (std::vector<std::string>{"SetAppId", "Event af_purchase"}));
}

TEST_F(AttributionTest, DeviceIdLineCarriesTheInstallId) {
    sdk->installId = "1712345678901-5550001112223334445";
    AppsFlyerObject* af = Build();
    af->GetUserDeviceID();
    EXPECT_EQ(LoggedCount("--- AppsFlyerUID :1712345678901-5550001112223334445"), 1);
}

// The offline service: the app id line comes before tracking starts, the receiver hears that no
// conversion data can be had, events are kept, the install id is made once and kept.
TEST_F(AttributionTest, OfflineServiceStartsReportsAndKeepsItsInstallId) {
    Engine::Reset();
    Log::StartCapture();
    Prefs::SetString(AttributionSettings::kDevKeyPref, kPrefKey);
    AppsFlyerObject* af = Build();
    auto* offline = dynamic_cast<OfflineAttributionSdk*>(&AttributionSdk::Current());
    ASSERT_NE(offline, nullptr);
    EXPECT_TRUE(offline->Tracking());
    const int appIdLine = IndexOf("--appId:com.qorv.pinsmith");
    const int started = IndexOf(" [attribution offline] tracking started");
    ASSERT_GE(appIdLine, 0);
    EXPECT_LT(appIdLine, started);
    EXPECT_EQ(LoggedCount(std::string("-- AppsFlyer conversion data failed: ") + OfflineAttributionSdk::kUnreachable), 1);
    EXPECT_FALSE(AnyLineHas(kPrefKey));

    af->Purchase();
    ASSERT_EQ(offline->Events().size(), 1u);
    EXPECT_TRUE(Logged(" [attribution offline] event \"af_purchase\" af_revenue=300 af_content_type=category_a "
                       "af_content_id=1234567 af_currency=USD"));

    af->GetUserDeviceID();
    const std::string id = Prefs::GetString(OfflineAttributionSdk::kInstallIdKey);
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(Logged("--- AppsFlyerUID :" + id));
    // A later run of the game reads the same id back.
    OfflineAttributionSdk later;
    EXPECT_EQ(later.InstallId(), id);
}

// Headless, a new install id comes from the simulated clock and the seeded generator: the same
// seed and frame give the same id, so a seeded run that shows it logs the same line every time.
TEST_F(AttributionTest, HeadlessInstallIdFollowsTheSimulatedClockAndTheSeed) {
    const bool wasHeadless = LaunchOptions::headless;
    LaunchOptions::headless = true;
    auto idAfter = [&](uint32_t seed, double seconds) {
        Engine::Reset();
        Prefs::DeleteAll();
        Random::Seed(seed);
        RunFor(seconds);
        return OfflineAttributionSdk().InstallId();
    };
    const std::string first = idAfter(7, 2.0);
    EXPECT_EQ(idAfter(7, 2.0), first);
    EXPECT_EQ(first.substr(0, first.find('-')), "2000");
    EXPECT_EQ(first.size(), std::string("2000-").size() + 19);
    EXPECT_NE(idAfter(8, 2.0), first);
    EXPECT_NE(idAfter(7, 3.0).substr(0, 5), "2000-");
    LaunchOptions::headless = wasHeadless;
}

TEST_F(AttributionTest, OfflineServiceWithoutTheCallbackObjectSaysSo) {
    Engine::Reset();
    Log::StartCapture();
    OfflineAttributionSdk offline;
    offline.StartTracking(kPrefKey, "AppsFlyerTrackerCallbacks");
    EXPECT_TRUE(Logged(" [attribution offline] no active object \"AppsFlyerTrackerCallbacks\" takes the conversion data"));
}

TEST_F(AttributionTest, ReceiverNotesConversionDataWithoutItsContent) {
    SceneObject* o = SceneObject::Create("AppsFlyerTrackerCallbacks", nullptr, SceneManager::CreateScene("T"));
    o->AddComponent<ConversionDataReceiver>();
    ASSERT_TRUE(o->SendMessage(AttributionSdk::kConversionDataMessage, std::string("{\"campaign\":\"spring\"}")));
    EXPECT_TRUE(Logged("-- AppsFlyer conversion data received (21 bytes)"));
    EXPECT_FALSE(AnyLineHas("spring"));
}

}  // namespace
}  // namespace ps
