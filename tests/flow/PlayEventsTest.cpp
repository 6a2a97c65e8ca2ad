// Play statistics: the aimed taps timed from their window's middle, an event per finished
// attempt with its outcome, Skip and Retry, one at the session's end, nothing without a
// collector or with sharing off, and nothing in any field that could name the player.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "aim/AimConMgr.h"
#include "flow/GameMgr.h"
#include "flow/PlayEvents.h"
#include "platform/LaunchOptions.h"
#include "platform/Outbox.h"
#include "platform/services/OfflineAttributionSdk.h"
#include "platform/services/OutboxSender.h"
#include "progress/SettingsMgr.h"
#include "progress/UIToggleOnOff.h"
#include "support/SceneTest.h"
#include "tools/check/CheckStages.h"
#include "flow/GameLaunch.h"

namespace ps::test {
namespace {

constexpr const char* kCollector = "http://127.0.0.1:9/events";

// Reads back what is waiting in the outbox, oldest first, so tests can index events in the order
// they were raised. The source filter matters because a won stage also puts a level event from
// another source in the same outbox. Text that isn't valid JSON makes parse throw, which fails the
// test.
std::vector<nlohmann::json> PlayEventsKept() {
    std::vector<nlohmann::json> out;
    for (const OutboxEvent& e : Outbox::Oldest(1000)) {
        nlohmann::json j = nlohmann::json::parse(e.json);
        if (j.value("source", "") == PlayEvents::kSource) out.push_back(j);
    }
    return out;
}

// Drives the real play scene and then looks at the events kept in the outbox; no test here needs a
// server to answer. The collector variable belongs to the whole process and startStage is static,
// so both are cleared before and after each test. Otherwise a value from the shell or an earlier
// test would decide whether events are kept.
class PlayEventsTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        unsetenv(CollectorSettings::kUrlEnv);
        GameLaunch::startStage = 0;
    }
    void TearDown() override {
        unsetenv(CollectorSettings::kUrlEnv);
        GameLaunch::startStage = 0;
        SceneTest::TearDown();
    }

    // The play scene at `stage` with the patient walked in and the lines ready.
    GameMgr* PlayTo(int stage) {
        // Picks the stage directly, while Quick leaves startStage at 0 and goes by the "stage"
        // preference. Null comes back only when the scene has no GameMgr. If the line never starts
        // moving, the test is marked failed but gm is still returned.
        GameLaunch::startStage = stage;
        EXPECT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
        GameMgr* gm = FindGameMgr();
        if (!gm) return nullptr;
        Ref<AimConMgr> aim = gm->aimConMgr;
        EXPECT_TRUE(RunUntil([&] { return aim && aim->bMoveLine; }, 40)) << "stage " << stage;
        return gm;
    }
    // The three taps, the second `vFrames` frames of sweep after the first, the third `hFrames`
    // after that; then on to the result panel.
    // The play scene at the stored stage with a character scene that never registers a
    // director, so a shot goes straight to the result.
    GameMgr* Quick() {
        EXPECT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
        GameMgr* gm = FindGameMgr();
        // Replaced after the load and before the first Step, so it is in place by the time frames
        // run. A null gm is passed on, so callers must check it.
        if (gm) gm->charSceneName = "Empty";
        Step();
        return gm;
    }
    // Frame counts set the timing: vFrames run between the first and second tap, hFrames between
    // the second and third. At 1/60 s a frame, 87 frames are 1450 ms of vertical sweep.
    void Aim(GameMgr* gm, int vFrames, int hFrames) {
        Tap();
        for (int i = 0; i < vFrames; ++i) Step();
        Tap();
        for (int i = 0; i < hFrames; ++i) Step();
        Tap();
        EXPECT_TRUE(RunUntil([&] { return gm->goPanBtn && gm->goPanBtn->ActiveSelf(); }, 60)) << "no result panel";
    }
};

// Stage 1's windows, from the difficulty report: vertical 1300.2-1603.8 ms (back 4296.2-4599.8,
// sweep of 2.95 s a leg), horizontal 2043.5-2311.7 ms; a frame is 1/60 s.
TEST_F(PlayEventsTest, AimedTapsAreTimedFromTheMiddleOfTheirLinesWindow) {
    setenv(CollectorSettings::kUrlEnv, kCollector, 1);
    struct Case {
        const char* what;
        int vFrames, hFrames;
        const char* outcome;
        // Signed distance from the window's middle, rounded to whole milliseconds: negative is
        // early, positive is late.
        int tap1, tap2;  // ms
    };
    // The vertical middle is 1452.0 ms on the way out, 4448.0 on the way back and 7352.0 on the
    // third pass; the horizontal one is 2177.6. So 87 frames (1450 ms) give -2, 60 (1000 ms) give
    // -452, 270 (4500 ms) give 52 against the way back, and 441 (7350 ms) give -2 again.
    // Horizontally 131 frames (2183.3 ms) give 6, and 120 (2000 ms) give -178, just before the
    // window opens at 2043.5.
    const Case cases[] = {
        {"both in the middle", 87, 131, "win", -2, 6},
        {"first tap far too early", 60, 131, "pain", -452, 6},
        {"first tap on the way back, late", 270, 131, "win", 52, 6},
        {"first tap on the third pass", 441, 131, "win", -2, 6},
        {"second tap before its window", 87, 120, "pain", -2, -178},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, not once per row, so each row resets the engine
        // itself.
        Engine::Reset();
        Log::StartCapture();
        // Empties the outbox by collecting every id and removing them. Without it the events of
        // earlier rows would still be there, and the check for exactly one event would fail from
        // the second row on.
        Outbox::Remove([] {
            std::vector<std::string> ids;
            for (const OutboxEvent& e : Outbox::Oldest(1000)) ids.push_back(e.id);
            return ids;
        }());
        GameMgr* gm = PlayTo(1);
        ASSERT_NE(gm, nullptr);
        Aim(gm, c.vFrames, c.hFrames);
        const std::vector<nlohmann::json> events = PlayEventsKept();
        // An ASSERT, because events[0] is read next and must exist.
        ASSERT_EQ(events.size(), 1u);
        const nlohmann::json& v = events[0]["values"];
        EXPECT_EQ(events[0]["name"], "play_attempt");
        EXPECT_EQ(v["stage"], 1);
        EXPECT_EQ(v["outcome"], c.outcome);
        EXPECT_EQ(v["tap1_ms"], c.tap1);
        EXPECT_EQ(v["tap2_ms"], c.tap2);
        EXPECT_EQ(v["skipped"], false);
        EXPECT_EQ(v["retry"], false);
    }
}

TEST_F(PlayEventsTest, EachAttemptSaysHowItEndedAndWhetherSkipOrRetryCame) {
    setenv(CollectorSettings::kUrlEnv, kCollector, 1);
    Prefs::SetInt("stage", 4);
    GameMgr* gm = Quick();
    ASSERT_NE(gm, nullptr);
    // Within this test the local type hides the Step() function, so time is advanced with RunFor.
    struct Step {
        bool skip;
        // Passed to ShowAcupunture as its first and third arguments. Win alone gives "win", sky
        // alone gives "miss", and neither gives "pain".
        bool win, sky;
        const char* then;  // the button after the result: "Retry" or "Next"
        int stage;         // expected in the event
        const char* outcome;
        // True when the row before ended with Retry, so it describes how this attempt began, not
        // the button pressed after it.
        bool retry;
    };
    // The rows are one continuous run, so their order counts. Two Retries keep stage 4 and mark
    // rows two and three as retries; Next then moves to stage 5 and clears the mark. Skip in row
    // two but not in row three shows that the flag doesn't carry over to the next attempt.
    const Step steps[] = {
        {false, false, true, "Retry", 4, "miss", false},
        {true, false, false, "Retry", 4, "pain", true},
        {false, true, false, "Next", 4, "win", true},
        {true, true, false, "Next", 5, "win", false},
    };
    for (const Step& s : steps) {
        if (s.skip) gm->BtnOnSkip();
        gm->ShowAcupunture(s.win, Vec2(0.0f), s.sky);
        gm->FinReaction();
        // Compared through std::string because == on two char pointers would compare addresses,
        // not text.
        std::string(s.then) == "Retry" ? gm->BtnOnRetry() : gm->BtnOnNext();
        // Gives the button's effect time to finish before the next row shoots. The same gm is used
        // throughout.
        RunFor(0.5);
    }
    const std::vector<nlohmann::json> events = PlayEventsKept();
    ASSERT_EQ(events.size(), std::size(steps));
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE("attempt " + std::to_string(i + 1));
        const nlohmann::json& v = events[i]["values"];
        EXPECT_EQ(v["stage"], steps[i].stage);
        EXPECT_EQ(v["outcome"], steps[i].outcome);
        EXPECT_EQ(v["skipped"], steps[i].skip);
        EXPECT_EQ(v["retry"], steps[i].retry);
        // No line was tapped: no offsets.
        EXPECT_TRUE(v["tap1_ms"].is_null());
        EXPECT_TRUE(v["tap2_ms"].is_null());
    }
}

TEST_F(PlayEventsTest, NothingIsKeptWithoutACollectorOrWhileSharingIsOff) {
    struct Case {
        const char* env;   // the collector in the environment; null: unset
        const char* pref;  // the collector in the preferences; null: unset
        int share;         // the stored choice; -1: never chosen
        bool kept;
    };
    // Three rules are covered. Without a usable http collector nothing is kept, even with sharing
    // chosen, and an ftp address counts as none. With one, from either the environment or the
    // preferences, a player who never chose is treated as sharing. A stored 0 stops events
    // wherever the collector came from.
    const Case cases[] = {
        {nullptr, nullptr, -1, false},
        {nullptr, nullptr, 1, false},
        {"ftp://127.0.0.1/e", nullptr, 1, false},
        {kCollector, nullptr, -1, true},
        {nullptr, kCollector, -1, true},
        {kCollector, nullptr, 1, true},
        {kCollector, nullptr, 0, false},
        {nullptr, kCollector, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.env ? c.env : "-") + " / " + (c.pref ? c.pref : "-") + " / " + std::to_string(c.share));
        // Clears the collector, the choice and the install id of the row before; a leftover id
        // would break the HasKey check in rows that keep nothing.
        ASSERT_TRUE(Prefs::DeleteAll());
        Outbox::Remove([] {
            std::vector<std::string> ids;
            for (const OutboxEvent& e : Outbox::Oldest(1000)) ids.push_back(e.id);
            return ids;
        }());
        // Needed before the conditional setenv, since a row with a null env would otherwise
        // inherit the previous row's collector.
        unsetenv(CollectorSettings::kUrlEnv);
        if (c.env) setenv(CollectorSettings::kUrlEnv, c.env, 1);
        if (c.pref) Prefs::SetString(CollectorSettings::kUrlPref, c.pref);
        if (c.share >= 0) Prefs::SetInt(PlayEvents::kSharePref, c.share);
        EXPECT_EQ(PlayEvents::RaiseAttempt(PlayAttempt{3, AttemptOutcome::Win, {12.0, -7.0}, false, false}), c.kept);
        // A session end is refused while no stage has been noted, so without this the kept rows
        // would fail for the wrong reason.
        PlayEvents::NoteStage(3);
        EXPECT_EQ(PlayEvents::EndSession(), c.kept);
        // Two events when kept: the attempt and the session end.
        EXPECT_EQ(PlayEventsKept().size(), c.kept ? 2u : 0u);
        // No id is made for a player who shares nothing.
        EXPECT_EQ(Prefs::HasKey(PlayEvents::kInstallIdPref), c.kept);
    }
}

TEST_F(PlayEventsTest, TheChoiceCountsFromTheNextEventOnAndTheInstallIdStays) {
    setenv(CollectorSettings::kUrlEnv, kCollector, 1);
    const PlayAttempt a{2, AttemptOutcome::Pain, {-30.0, 4.0}, false, true};
    EXPECT_TRUE(PlayEvents::RaiseAttempt(a));
    PlayEvents::SetSharing(false);
    // Events raised while sharing is off are dropped, not held back: of four raised, only the
    // first and last are found below, even after sharing is on again.
    EXPECT_FALSE(PlayEvents::RaiseAttempt(a));
    EXPECT_FALSE(PlayEvents::RaiseAttempt(a));
    PlayEvents::SetSharing(true);
    EXPECT_TRUE(PlayEvents::RaiseAttempt(a));
    const std::vector<nlohmann::json> events = PlayEventsKept();
    ASSERT_EQ(events.size(), 2u);
    const std::string install = Prefs::GetString(PlayEvents::kInstallIdPref);
    EXPECT_EQ(events[0]["values"]["install"], install);
    EXPECT_EQ(events[1]["values"]["install"], install);
    EXPECT_NE(events[0]["id"], events[1]["id"]);
}

TEST_F(PlayEventsTest, TheSessionEndsOnceOnTheStageItWasOn) {
    setenv(CollectorSettings::kUrlEnv, kCollector, 1);
    EXPECT_FALSE(PlayEvents::EndSession()) << "no stage was played";
    Prefs::SetInt("stage", 6);
    // Entering the play scene is enough to note the stage; no shot is taken, so the session end is
    // the only event.
    ASSERT_NE(Quick(), nullptr);
    EXPECT_TRUE(PlayEvents::EndSession());
    EXPECT_FALSE(PlayEvents::EndSession());
    const std::vector<nlohmann::json> events = PlayEventsKept();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["name"], "play_session_end");
    EXPECT_EQ(events[0]["values"]["stage"], 6);
}

// Every field of both events, each checked against what it may hold; and nothing that names
// the player, the account, the machine or another service's install appears anywhere.
TEST_F(PlayEventsTest, EveryFieldSentIsAnonymous) {
    setenv(CollectorSettings::kUrlEnv, kCollector, 1);
    // Planted before any event is raised, so the search at the end would find them if either
    // leaked into an event.
    Prefs::SetString(OfflineAttributionSdk::kInstallIdKey, "af-install-5f3c2e");
    Prefs::SetString("player_name", "Jane Example");
    // One missing offset and one with a fraction, to check that the first is stored as null and
    // the second as an integer.
    PlayEvents::RaiseAttempt(PlayAttempt{9, AttemptOutcome::Miss, {std::nullopt, 250.4}, true, false});
    PlayEvents::NoteStage(9);
    PlayEvents::EndSession();

    // A random (version 4) UUID in lower case: the third group starts with 4 and the fourth with
    // 8, 9, a or b.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    auto isUuid = [&](const nlohmann::json& j) { return j.is_string() && std::regex_match(j.get<std::string>(), uuid); };
    auto isMs = [](const nlohmann::json& j) { return j.is_null() || j.is_number_integer(); };
    using Check = std::function<bool(const nlohmann::json&)>;
    // What each field may hold. A field added to an event needs an entry here and in the list
    // below, or the test fails.
    const std::map<std::string, Check> allowed = {
        {"install", isUuid},
        {"version", [](const nlohmann::json& j) { return j == "1.0.0"; }},
        {"stage", [](const nlohmann::json& j) { return j == 9; }},
        {"outcome", [](const nlohmann::json& j) { return j == "miss"; }},
        {"tap1_ms", isMs},
        {"tap2_ms", isMs},
        {"skipped", [](const nlohmann::json& j) { return j.is_boolean(); }},
        {"retry", [](const nlohmann::json& j) { return j.is_boolean(); }},
    };
    const std::map<std::string, std::set<std::string>> fields = {
        {"play_attempt", {"install", "version", "stage", "outcome", "tap1_ms", "tap2_ms", "skipped", "retry"}},
        {"play_session_end", {"install", "version", "stage"}},
    };

    std::vector<std::string> secrets = {"af-install-5f3c2e", "Jane Example", PlayEvents::kInstallIdPref};
    // Unset and empty variables are skipped, because an empty string is found in every text and
    // would fail each search.
    for (const char* var : {"USER", "LOGNAME", "HOME", "HOSTNAME"})
        if (const char* v = std::getenv(var); v && *v) secrets.push_back(v);
    // Zero-filled and filled one byte short, so the name is terminated even if gethostname cuts it
    // off.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) secrets.push_back(host);

    // Taken without the source filter, so an unexpected event from elsewhere is caught by the
    // count too.
    const std::vector<OutboxEvent> sent = Outbox::Oldest(1000);
    ASSERT_EQ(sent.size(), 2u);
    for (const OutboxEvent& e : sent) {
        const nlohmann::json j = nlohmann::json::parse(e.json);
        SCOPED_TRACE(e.json);
        std::set<std::string> top;
        for (const auto& [k, _] : j.items()) top.insert(k);
        EXPECT_EQ(top, (std::set<std::string>{"id", "time", "source", "name", "values"}));
        EXPECT_TRUE(isUuid(j["id"]));
        EXPECT_TRUE(std::regex_match(j["time"].get<std::string>(), utc));
        EXPECT_EQ(j["source"], "play");
        ASSERT_TRUE(fields.count(j["name"]));
        std::set<std::string> keys;
        for (const auto& [k, v] : j["values"].items()) {
            keys.insert(k);
            // Stops the test before at() would throw on an unknown field.
            ASSERT_TRUE(allowed.count(k)) << k;
            EXPECT_TRUE(allowed.at(k)(v)) << k << " = " << v.dump();
        }
        EXPECT_EQ(keys, fields.at(j["name"]));
        EXPECT_NE(j["values"]["install"], j["id"]);
        // Searches the raw stored text, so field names are covered as well as values.
        for (const std::string& s : secrets) EXPECT_EQ(e.json.find(s), std::string::npos) << s;
    }
    // The two events come from one install.
    EXPECT_EQ(nlohmann::json::parse(sent[0].json)["values"]["install"], nlohmann::json::parse(sent[1].json)["values"]["install"]);
}

// The settings row: there only with a collector, showing the stored choice, and a switch
// counts for the very next event.
TEST_F(PlayEventsTest, TheSettingsRowShowsOnlyWithACollectorAndSwitchesAtOnce) {
    // Looked up afresh on each call, because Engine::Reset and a new scene leave earlier pointers
    // stale.
    auto panel = [] {
        SceneObject* o = SceneObject::Find("SettingsMgr");
        return o ? o->GetComponent<SettingsMgr>() : nullptr;
    };
    // Reads what the row displays, which is checked separately from the toggle's own IsOn value.
    auto showsOn = [](UIToggle* t) { return t->gameObject()->GetComponent<UIToggleOnOff>()->goOn->ActiveSelf(); };
    const PlayAttempt a{1, AttemptOutcome::Win, {0.0, 0.0}, false, false};

    ASSERT_NE(Quick(), nullptr);
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->tglShare.Get(), nullptr) << "no collector, no row";

    struct Case {
        int stored;  // -1: never chosen
        bool shown;
    };
    for (const Case c : {Case{-1, true}, Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.stored);
        Engine::Reset();
        // Removed first so that -1 really means no stored choice, not the previous row's value.
        Prefs::DeleteKey(PlayEvents::kSharePref);
        if (c.stored >= 0) Prefs::SetInt(PlayEvents::kSharePref, c.stored);
        setenv(CollectorSettings::kUrlEnv, kCollector, 1);
        ASSERT_NE(Quick(), nullptr);
        UIToggle* share = panel()->tglShare.Get();
        ASSERT_NE(share, nullptr);
        EXPECT_EQ(share->IsOn(), c.shown);
        EXPECT_EQ(showsOn(share), c.shown);
        EXPECT_EQ(Prefs::GetInt(PlayEvents::kSharePref, -1), c.stored) << "showing the row writes nothing";
    }

    // The last row left sharing stored as 0, so the first click below turns it on and the second
    // turns it off again.
    const std::size_t before = PlayEventsKept().size();
    ASSERT_TRUE(Click("BtnSettings"));
    ASSERT_TRUE(Click("TglShare"));  // on
    EXPECT_TRUE(PlayEvents::RaiseAttempt(a));
    ASSERT_TRUE(Click("TglShare"));  // off
    EXPECT_EQ(Prefs::GetInt(PlayEvents::kSharePref, -1), 0);
    EXPECT_FALSE(showsOn(panel()->tglShare.Get()));
    EXPECT_FALSE(PlayEvents::RaiseAttempt(a));
    // Only the event raised between the two clicks was added.
    EXPECT_EQ(PlayEventsKept().size(), before + 1);
}

// A won stage's progress, its level event and its play event reach the file in one commit,
// so a kill leaves all three or none.
TEST_F(PlayEventsTest, AWinItsLevelEventAndItsPlayEventAreOneWrite) {
    setenv(CollectorSettings::kUrlEnv, kCollector, 1);
    PlayEvents::InstallId();  // made beforehand, so only the result's writes are counted
    Prefs::SetInt("stage", 2);
    Prefs::SetInt("maxstage", 1);
    GameMgr* gm = Quick();
    ASSERT_NE(gm, nullptr);
    // Counted from after the scene has loaded, so writes made on loading are left out.
    const long long before = Prefs::CommitCount();
    gm->ShowAcupunture(true, Vec2(0.0f), false);
    gm->FinReaction();
    EXPECT_EQ(Prefs::CommitCount() - before, 1);
    std::map<std::string, PrefsValue> stored;
    // Reads the stored copy, so the new maxstage is checked where it would be found after a kill.
    // It rises from 1 to 2 because stage 2 was won.
    ASSERT_EQ(Prefs::ReadStoredKeys({"maxstage"}, stored), PrefsRead::Found);
    EXPECT_EQ(stored["maxstage"].i, 2);
    std::vector<std::string> names;
    // Names are taken from all sources here, since the level event doesn't come from PlayEvents.
    // The level event must be first.
    for (const OutboxEvent& e : Outbox::Oldest(10)) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"fb_mobile_level_achieved", "play_attempt"}));
}

}  // namespace
}  // namespace ps::test
