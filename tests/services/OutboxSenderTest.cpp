// The outbox's sender against a transport the test answers: events leave only after a 2xx,
// failures wait longer each time (with jitter, up to a ceiling), batches carry their events'
// ids, quitting flushes what it can; where the collector address comes from; and that the
// social token and the attribution key reach neither a batch nor the log.
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/Outbox.h"
#include "platform/services/OutboxSender.h"
#include "services/AppsFlyerObject.h"
#include "services/AttributionSettings.h"
#include "services/FacebookMgr.h"
#include "services/ServicesBuilder.h"
#include "support/FakeAttributionSdk.h"
#include "support/FakeSocialSdk.h"
#include "support/FakeTransport.h"
#include "support/SceneTest.h"

namespace ps {
namespace {

using test::FakeTransport;

class OutboxSenderTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        unsetenv(CollectorSettings::kUrlEnv);
    }
    void TearDown() override {
        unsetenv(CollectorSettings::kUrlEnv);
        SceneTest::TearDown();
    }
    std::unique_ptr<OutboxSender> Sender(SenderOptions o = {}) {
        o.jitterSeed = 7;
        return std::make_unique<OutboxSender>(kUrl, std::make_unique<FakeTransport>(net), o);
    }
    static void Level(int n) { ASSERT_TRUE(Outbox::Append("social", "fb_mobile_level_achieved", static_cast<float>(n), {})); }
    nlohmann::json Batch(std::size_t i) const { return nlohmann::json::parse(net.bodies.at(i)); }
    std::vector<double> BatchValues(std::size_t i) const {
        std::vector<double> out;
        const nlohmann::json b = Batch(i);
        for (const auto& e : b["events"]) out.push_back(e["value"]);
        return out;
    }

    static constexpr const char* kUrl = "http://127.0.0.1:9/events";
    FakeTransport::Shared net;
};

TEST_F(OutboxSenderTest, AnEventLeavesTheOutboxOnlyAfterTheCollectorAnswered2xx) {
    auto s = Sender();
    s->Pump(0);
    EXPECT_TRUE(net.bodies.empty()) << "nothing queued, nothing sent";
    Level(1);
    Level(2);
    s->Pump(0.1);
    ASSERT_EQ(net.bodies.size(), 1u);
    EXPECT_EQ(net.urls[0], kUrl);
    const nlohmann::json b = Batch(0);
    ASSERT_EQ(b["events"].size(), 2u);
    EXPECT_EQ(b["ids"], (nlohmann::json{b["events"][0]["id"], b["events"][1]["id"]}));
    EXPECT_EQ(BatchValues(0), (std::vector<double>{1, 2}));

    s->Pump(0.2);
    EXPECT_EQ(net.bodies.size(), 1u) << "one batch at a time";
    EXPECT_EQ(Outbox::Count(), 2) << "still queued while the collector has not answered";
    FakeTransport::Answer(net, PostResult{204, ""});
    s->Pump(0.3);
    EXPECT_EQ(Outbox::Count(), 0);
    EXPECT_EQ(s->Delivered(), 2);
    EXPECT_TRUE(Logged("Outbox: the collector took 2 events"));
    s->Pump(0.4);
    EXPECT_EQ(net.bodies.size(), 1u) << "nothing left to send";
}

TEST_F(OutboxSenderTest, AFailureKeepsTheBatchAndTheNextTryWaitsLongerEachTime) {
    struct Case {
        const char* what;
        PostResult answer;
        const char* line;
    };
    const Case cases[] = {
        {"the collector answers 500", {500, ""}, "Outbox: the collector did not take 1 event (HTTP 500); next try in "},
        {"the collector is down", {0, "Failed to connect to 127.0.0.1 port 9"},
         "Outbox: the collector did not take 1 event (Failed to connect to 127.0.0.1 port 9); next try in "},
        {"a redirect is no success", {302, ""}, "Outbox: the collector did not take 1 event (HTTP 302); next try in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();  // a fresh store, log and network per case
        SetUp();
        net = {};
        SenderOptions o;
        o.firstRetrySeconds = 2;
        o.maxRetrySeconds = 20;
        auto s = Sender(o);
        Level(1);
        double now = 0;
        s->Pump(now);
        std::string firstIds = Batch(0)["ids"].dump();
        for (int failure = 1; failure <= 6; ++failure) {
            FakeTransport::Answer(net, c.answer);
            s->Pump(now);
            ASSERT_EQ(Outbox::Count(), 1) << "after failure " << failure;
            EXPECT_EQ(s->Failures(), failure);
            // Twice as long each time, jittered into the upper half, never past the ceiling.
            const double base = std::min(20.0, 2.0 * (1 << (failure - 1)));
            const double wait = s->NextTry() - now;
            EXPECT_GE(wait, base * 0.5);
            EXPECT_LE(wait, base);
            const std::size_t posts = net.bodies.size();
            s->Pump(s->NextTry() - 0.01);
            EXPECT_EQ(net.bodies.size(), posts) << "too early";
            now = s->NextTry();
            s->Pump(now);
            ASSERT_EQ(net.bodies.size(), posts + 1);
            EXPECT_EQ(Batch(posts)["ids"].dump(), firstIds) << "the same events again, with the same ids";
        }
        int lines = 0;
        for (const std::string& l : Log::Captured()) lines += l.rfind(c.line, 0) == 0;
        EXPECT_EQ(lines, 6);
        FakeTransport::Answer(net, PostResult{200, ""});
        s->Pump(now);
        EXPECT_EQ(Outbox::Count(), 0);
        EXPECT_EQ(s->Failures(), 0);
    }
}

TEST_F(OutboxSenderTest, BatchesGoOldestFirstAndEventsRaisedMeanwhileFollow) {
    SenderOptions o;
    o.batchSize = 2;
    auto s = Sender(o);
    for (int n = 1; n <= 3; ++n) Level(n);
    s->Pump(0);
    Level(4);  // raised while the first batch is on its way
    FakeTransport::Answer(net, PostResult{200, ""});
    s->Pump(0);
    s->Pump(0);
    FakeTransport::Answer(net, PostResult{200, ""});
    s->Pump(0);
    s->Pump(0);
    ASSERT_EQ(net.bodies.size(), 2u);
    EXPECT_EQ(BatchValues(0), (std::vector<double>{1, 2}));
    EXPECT_EQ(BatchValues(1), (std::vector<double>{3, 4}));
    EXPECT_EQ(Outbox::Count(), 0);
}

TEST_F(OutboxSenderTest, QuittingSendsWhatTheCollectorTakesAndStopsAtTheFirstFailure) {
    SenderOptions o;
    o.batchSize = 1;
    for (int n = 1; n <= 3; ++n) Level(n);
    net.always = PostResult{200, ""};
    Sender(o)->Flush(1.0);
    EXPECT_EQ(net.bodies.size(), 3u);
    EXPECT_EQ(Outbox::Count(), 0);

    for (int n = 1; n <= 3; ++n) Level(n);
    net.bodies.clear();
    net.always = PostResult{503, ""};
    Sender(o)->Flush(1.0);
    EXPECT_EQ(net.bodies.size(), 1u);
    EXPECT_EQ(Outbox::Count(), 3);
}

TEST_F(OutboxSenderTest, TheCollectorAddressComesFromTheEnvironmentElseThePreference) {
    struct Case {
        const char* env;   // null: unset
        const char* pref;  // null: unset
        const char* url;   // expected; null: no sender
        const char* line;  // expected log line; null: none
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr},
        {nullptr, "http://127.0.0.1:8765/events", "http://127.0.0.1:8765/events", nullptr},
        {"https://collect.example/e", "http://127.0.0.1:8765/events", "https://collect.example/e", nullptr},
        {nullptr, "ftp://127.0.0.1/e", nullptr,
         "Outbox: the collector address in the preference \"collector_url\" is not an http:// or https:// URL; events stay queued"},
        {"http://", nullptr, nullptr,
         "Outbox: the collector address in the environment variable PINSMITH_COLLECTOR_URL is not an http:// or https:// URL; events stay queued"},
        {nullptr, "http://127.0.0.1/ e", nullptr,
         "Outbox: the collector address in the preference \"collector_url\" is not an http:// or https:// URL; events stay queued"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.env ? c.env : "-") + " / " + (c.pref ? c.pref : "-"));
        Log::StartCapture();
        unsetenv(CollectorSettings::kUrlEnv);
        Prefs::DeleteKey(CollectorSettings::kUrlPref);
        if (c.env) setenv(CollectorSettings::kUrlEnv, c.env, 1);
        if (c.pref) Prefs::SetString(CollectorSettings::kUrlPref, c.pref);
        const std::optional<std::string> url = CollectorSettings::Url();
        EXPECT_EQ(url.value_or("-"), c.url ? c.url : "-");
        std::unique_ptr<OutboxSender> s = OutboxSender::FromSettings();
        EXPECT_EQ(s != nullptr, c.url != nullptr);
        if (c.line) {
            EXPECT_TRUE(Logged(c.line));
        }
        if (!c.url && !c.line) {
            EXPECT_TRUE(Log::Captured().empty()) << "no collector: not a word about sending";
        }
    }
}

TEST_F(OutboxSenderTest, TheLoggedAddressHasNoCredentialsQueryOrFragment) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8765/events", "http://127.0.0.1:8765/events"},
        {"https://user:pa55@collect.example/e?token=abc#x", "https://collect.example/e"},
        {"http://user@host", "http://host"},
        {"http://host/p@th?k=v", "http://host/p@th"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(CollectorSettings::ForLog(url), shown) << url;
}

TEST_F(OutboxSenderTest, NeitherTheLoginTokenNorTheDeveloperKeyLeavesTheGame) {
    constexpr const char* kToken = "EAAGsecretTOKEN123";
    constexpr const char* kDevKey = "Ab3dEf6hIj9kLm2nOp5qRs";
    auto& social = SocialSdk::Install(std::make_unique<FakeSocialSdk>());
    AttributionSdk::Install(std::make_unique<FakeAttributionSdk>());
    Prefs::SetString(AttributionSettings::kDevKeyPref, kDevKey);
    ServiceParts parts = BuildServices(*SceneManager::CreateScene("T"));
    Step();  // attribution starts on its first frame
    parts.fbMgr->OnClickFacebookLogin();
    social.FinishLogin(LoginResult{}, AccessToken{kToken, "10203", {"public_profile"}});
    parts.fbMgr->ClearLevel(3);
    parts.appsFlyer->Purchase();
    SceneObject::Find(AppsFlyerBase::kCallbackObjectName)
        ->SendMessage(AttributionSdk::kConversionDataMessage, std::string(R"({"af_status":"Organic"})"));

    net.always = PostResult{200, ""};
    Sender()->Flush(1.0);
    ASSERT_EQ(Outbox::Count(), 0);
    std::string sent;
    std::vector<std::string> names;
    for (const std::string& b : net.bodies) {
        sent += b;
        const nlohmann::json batch = nlohmann::json::parse(b);
        for (const auto& e : batch["events"]) names.push_back(e["name"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"attribution_start", "fb_mobile_level_achieved", "af_purchase",
                                               "attribution_conversion_data"}));
    for (const char* secret : {kToken, kDevKey}) {
        EXPECT_EQ(sent.find(secret), std::string::npos) << secret;
        for (const std::string& line : Log::Captured()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace ps
