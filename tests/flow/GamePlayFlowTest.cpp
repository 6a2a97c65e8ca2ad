// The real "GamePlay" scene driven headless from stage set-up to the result panel and on,
// with a stand-in patient director (its own character scene) and a stand-in for the aim's
// player and the needle that make the calls the real ones make.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "aim/AimConMgr.h"
#include "flow/GameMgr.h"
#include "flow/StageLoader.h"
#include "patient/CharCon2Mgr.h"
#include "patient/CharDataMgr.h"
#include "platform/JsonRecord.h"
#include "platform/LaunchOptions.h"
#include "platform/LeaveHook.h"
#include "platform/Outbox.h"
#include "platform/Resources.h"
#include "progress/PlayData.h"
#include "support/OtherConnection.h"
#include "support/SceneTest.h"
#include "flow/GameLaunch.h"

namespace ps {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDoubleScene = "CharScene_FlowTest";

// What the stand-ins do and what they saw; reset for every test.
struct Script {
    float walkInSeconds = 1.5f;  // game time from set-up to the centre
    bool win = true;
    bool sky = false;
    Vec2 shot{0.25f, -0.5f};
    float shotDelaySeconds = 0.2f;     // after the aim starts
    float needleSeconds = 3.2f;        // ShotNeedleNew to FinNeedleAni
    // Observations.
    int directors = 0;
    double centreReal = -1, walkOutReal = -1;
    double finCharEnterGame = -1;
    long long finCharEnterFrame = -1;
    double aimReadyGame = -1;
    long long aimReadyFrame = -1;
    double needleDoneGame = -1;
    double zoomOutGame = -1;
    bool zoomOutWin = false;
    bool zoomOutFlag = false;
    int zoomOuts = 0;
};
Script g;

GameMgr* Gm() {
    SceneObject* o = SceneObject::Find("GameMgr");
    return o ? o->GetComponent<GameMgr>() : nullptr;
}

// The patient director: registers, "walks" for walkInSeconds of game time, reaches the
// centre (hides Skip, time scale 1) and hands over; after the shot it zooms out, shows Skip
// for the walk-out and reports 2.5 s of real time later.
class DirectorDouble : public CharCon2Mgr {
public:
    void InitData() override {
        ++g.directors;
        gameMgr = Gm();
        gameMgr->SetCharConMgr(this);
        StartSequence(CoWalkIn());
    }
    Co CoZoomOut(bool win) override {
        g.zoomOutGame = Time::time;
        g.zoomOutWin = win;
        g.zoomOutFlag = bWin;
        ++g.zoomOuts;
        co_await WaitForSeconds(0.5f);
        gameMgr->ShowSkipBtn();
        g.walkOutReal = Time::realtimeSinceStartup;
        co_await WaitForSecondsRealtime(2.5f);
        gameMgr->FinReaction();
    }

private:
    Co CoWalkIn() {
        co_await WaitForSeconds(g.walkInSeconds);
        if (SceneObject* skip = gameMgr->goBtnSkip.Get()) skip->SetActive(false);
        Time::timeScale = 1.0f;
        g.centreReal = Time::realtimeSinceStartup;
        g.finCharEnterGame = Time::time;
        g.finCharEnterFrame = Time::frameCount;
        gameMgr->FinCharEnter();
    }
};

// The player at the aim plus the needle: sees the aim start (in the same frame, from the late
// step), stops it, shoots after a moment and reports the needle done.
class AimDriver : public Behaviour {
public:
    Ref<GameMgr> gm;
    void OnLateFrame() override {
        AimConMgr* aim = gm ? gm->aimConMgr.Get() : nullptr;
        if (!aim || !aim->bMoveLine) return;
        aim->bMoveLine = false;
        g.aimReadyGame = Time::time;
        g.aimReadyFrame = Time::frameCount;
        StartSequence(CoShoot());
    }

private:
    Co CoShoot() {
        co_await WaitForSeconds(g.shotDelaySeconds);
        gm->ShowAcupunture(g.win, g.shot, g.sky);
        co_await WaitForSeconds(g.needleSeconds);
        g.needleDoneGame = Time::time;
        gm->FinNeedleAni();
    }
};

class GamePlayFlowTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        g = Script{};
        SceneManager::Register(kDoubleScene, [](Scene&) {
            SceneObject::Create("CharCon2Mgr")->AddComponent<DirectorDouble>();
        });
    }

    // Builds the real scene and swaps in the stand-ins before its first frame.
    GameMgr* Load() {
        EXPECT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
        gm = Gm();
        EXPECT_NE(gm, nullptr);
        if (!gm) return nullptr;
        gm->charSceneName = kDoubleScene;
        gm->needleCon = nullptr;  // the driver reports the needle itself
        if (!gm->aimConMgr) gm->aimConMgr = SceneObject::Create("AimStandIn")->AddComponent<AimConMgr>();
        SceneObject::Create("AimDriver")->AddComponent<AimDriver>()->gm = gm;
        return gm;
    }
    bool Active(const Ref<SceneObject>& o) const { return o && o->ActiveInHierarchy(); }
    bool PanelShown() const { return Active(gm->goPanBtn); }
    // Runs one stage from wherever it is to the result panel.
    bool PlayToResult(bool win, bool sky = false) {
        g.win = win;
        g.sky = sky;
        return RunUntil([&] { return PanelShown(); }, 30);
    }
    std::string Label() const { return gm->txtLevel ? gm->txtLevel->text : "?"; }
    // Next or Retry, then on until the new stage's record is in.
    bool Press(const std::string& button) {
        if (!Click(button)) return false;
        const int before = g.directors;
        return RunUntil([&] { return g.directors > before; }, 5);
    }
    int Index(const std::string& line) const {
        const auto& all = Log::Captured();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == line) return static_cast<int>(i);
        return -1;
    }

    GameMgr* gm = nullptr;
};

TEST_F(GamePlayFlowTest, FirstRunOnEmptyStorePlaysStageOneAndSavesFirst) {
    ASSERT_TRUE(Load());
    EXPECT_EQ(gm->maxStage, 60);
    EXPECT_EQ(gm->beginStage, 11);
    Step();
    EXPECT_EQ(gm->nowStage, 1);
    EXPECT_EQ(Label(), "1");
    EXPECT_EQ(Prefs::GetInt("stage", -1), 1);
    EXPECT_EQ(Prefs::GetInt("maxstage", -1), 0);
    EXPECT_EQ(Prefs::GetString("winstring"), std::string(60, '0'));
    // Loaded, then saved, then the stage file read.
    const int load = Index(" -- Load playe data --"), save = Index(" --- Save player data --"),
              fin = Index(" --- Fin Load Stage Data");
    ASSERT_GE(load, 0);
    EXPECT_LT(load, save);
    EXPECT_LT(save, fin);
    SwDataFormat::Data4StageFile one;
    ASSERT_TRUE(StageLoader::ReadStageFile(1, one, nullptr));
    EXPECT_EQ(gm->nowStageData, one);
    EXPECT_EQ(gm->nowTargetPos, one.targetPosition);
    // The character scene comes a frame or two later and registers its director.
    ASSERT_TRUE(RunUntil([&] { return gm->charCon2Mgr.Get() != nullptr; }, 1));
    EXPECT_TRUE(Active(gm->goBtnSkip));
    EXPECT_FALSE(PanelShown());
    EXPECT_FALSE(gm->trTargetPos->gameObject()->ActiveSelf());
}

// The browser fetches later patients after the start: a stage whose patient has not come yet
// waits at its set-up (the page's bar up) and goes on, with the patient built, once it lands.
TEST_F(GamePlayFlowTest, AStageWaitsForItsPatientStillOnItsWayAndGoesOnWhenItLands) {
    struct Restore {
        ~Restore() { Resources::SetFeed({}); }
    } restore;
    bool coming = true;
    std::vector<bool> waits;
    int settled = 0;
    Resources::SetFeed({[&](const std::string& full) { return coming && full == Resources::PathOf("Models/ChubbyMan.glb"); },
                        [&](bool on) { waits.push_back(on); }, [&] { ++settled; }});
    ASSERT_TRUE(Load());
    CharDataMgr* catalogue = CharDataMgr::Instance();
    ASSERT_NE(catalogue, nullptr);
    EXPECT_EQ(catalogue->GetCharModel("ChubbyMan"), nullptr) << "built before its file came";
    EXPECT_NE(catalogue->GetCharModel("TallWoman"), nullptr);
    RunFor(3);
    EXPECT_EQ(gm->nowStage, 1);
    EXPECT_EQ(g.directors, 0) << "the stage went on without its patient";
    EXPECT_TRUE(Logged(" GameMgr: waiting for ChubbyMan to arrive"));
    EXPECT_FALSE(Logged("ModelLibrary: Models/ChubbyMan.gltf is missing"));
    EXPECT_EQ(catalogue->GetController("ChubbyMan_Controller"), nullptr) << "made without its model's clips";
    EXPECT_EQ(waits, std::vector<bool>{true});
    EXPECT_EQ(settled, 0) << "nothing is set up yet";

    coming = false;
    ASSERT_TRUE(RunUntil([&] { return g.directors == 1; }, 1));
    EXPECT_EQ(waits, (std::vector<bool>{true, false}));
    EXPECT_EQ(settled, 1);
    EXPECT_NE(catalogue->GetCharModel("ChubbyMan"), nullptr);
    EXPECT_NE(catalogue->GetController("ChubbyMan_Controller"), nullptr);
    for (const std::string& line : Log::Captured()) EXPECT_EQ(line.find("ChubbyMan_Controller.json"), std::string::npos) << line;
    ASSERT_TRUE(PlayToResult(true));
    EXPECT_EQ(LoggedCount(" GameMgr: waiting for ChubbyMan to arrive"), 1);
}

TEST_F(GamePlayFlowTest, ASetUpReadsItsStageFileOnce) {
    std::vector<std::string> reads;
    Resources::SetReadObserver([&](const std::string& path) {
        if (path.starts_with("StageFile/")) reads.push_back(path);
    });
    struct Restore {
        ~Restore() { Resources::SetReadObserver(nullptr); }
    } restore;
    ASSERT_TRUE(Load());
    Step();
    EXPECT_EQ(reads, (std::vector<std::string>{"StageFile/Stage_00000001"}));
}

TEST_F(GamePlayFlowTest, StageFlagWinsOverTheStoredStage) {
    struct Restore {
        ~Restore() { GameLaunch::startStage = 0; }
    } restore;
    Prefs::SetInt("stage", 5);
    GameLaunch::startStage = 23;
    ASSERT_TRUE(Load());
    Step();
    EXPECT_EQ(gm->nowStage, 23);
    EXPECT_EQ(Label(), "23");
    EXPECT_EQ(Prefs::GetInt("stage"), 23);
    EXPECT_EQ(gm->nowStageData.stage, 23);
}

TEST_F(GamePlayFlowTest, ShippedFilesCoverEveryStage) {
    ASSERT_TRUE(Load());
    for (int stage = 1; stage <= gm->maxStage; ++stage) {
        SwDataFormat::Data4StageFile d;
        std::string problem;
        EXPECT_TRUE(StageLoader::ReadStageFile(stage, d, &problem)) << stage << ": " << problem;
    }
}

TEST_F(GamePlayFlowTest, ResultPanelOffersRetryOnlyAfterALoss) {
    struct Case {
        const char* what;
        bool win, sky;
    };
    for (const Case& c : {Case{"win", true, false}, Case{"pain", false, false}, Case{"beside the body", false, true}}) {
        SCOPED_TRACE(c.what);
        Engine::Reset();
        Prefs::DeleteAll();
        g = Script{};
        Log::StartCapture();
        ASSERT_TRUE(Load());
        ASSERT_TRUE(PlayToResult(c.win, c.sky));
        EXPECT_EQ(LoggedCount(" -- Show Acupunture"), 1);
        EXPECT_EQ(gm->bNowWin, c.win);
        EXPECT_TRUE(Active(gm->goBtnNext));
        EXPECT_EQ(Active(gm->goBtnRetry), !c.win);
        EXPECT_FALSE(Active(gm->goBtnSkip));
        EXPECT_EQ(Time::timeScale, 1.0f);
        PlayData* pd = PlayData::Peek();
        ASSERT_NE(pd, nullptr);
        EXPECT_EQ(pd->GetWinResult(1), c.win);
        EXPECT_EQ(Prefs::GetString("winstring").substr(0, 2), c.win ? "10" : "00");
        EXPECT_EQ(Prefs::GetInt("maxstage", -1), c.win ? 1 : 0);
    }
}

TEST_F(GamePlayFlowTest, NextAndRetryWrapAfterTheLastStage) {
    struct Case {
        const char* what;
        int stored;      // stage in the store at start-up
        bool win;
        int setStage;    // nowStage written before the button (a test panel's jump), 0: none
        const char* button;
        int expected;
    };
    const Case cases[] = {
        {"Next after a win of the last stage", 60, true, 0, "Next", 11},
        {"Next after a loss of the last stage", 60, false, 0, "Next", 11},
        {"Retry after a loss of the last stage", 60, false, 0, "Retry", 60},
        {"Next below the last stage", 59, true, 0, "Next", 60},
        {"Retry above the last stage", 60, false, 70, "Retry", 11},
        {"Next above the last stage", 60, false, 70, "Next", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Reset();
        Prefs::DeleteAll();
        Prefs::SetInt("stage", c.stored);
        g = Script{};
        Log::StartCapture();
        ASSERT_TRUE(Load());
        ASSERT_TRUE(PlayToResult(c.win));
        if (c.setStage) gm->nowStage = c.setStage;
        ASSERT_TRUE(Press(c.button));
        EXPECT_TRUE(Logged(c.button));
        EXPECT_EQ(gm->nowStage, c.expected);
        EXPECT_EQ(Label(), std::to_string(c.expected));
        EXPECT_EQ(Prefs::GetInt("stage", -1), c.expected);
        EXPECT_FALSE(PanelShown());
        EXPECT_EQ(gm->nowStageData.stage, c.expected);
        EXPECT_EQ(g.directors, 2);  // a fresh character scene for the new stage
        // The wrap itself chose the stage, not the fall-back for unplayable files.
        for (const std::string& line : Log::Captured()) EXPECT_EQ(line.find("cannot be played"), std::string::npos) << line;
    }
}

// A win and its level event are one write: when the event cannot go in (here another
// program's trigger refuses it) the win is not kept either, so a kill between them can never
// keep the one without the other; the next win keeps both.
TEST_F(GamePlayFlowTest, AWinAndItsLevelEventAreKeptTogetherOrNotAtAll) {
    Prefs::SetInt("stage", 5);
    Prefs::SetInt("maxstage", 4);
    ASSERT_TRUE(Outbox::Append("test", "made", nullptr, {}));  // the outbox table exists
    Outbox::Remove({Outbox::Oldest(1)[0].id});
    ASSERT_TRUE(test::OtherConnection(PrefsPath()).Exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON outbox BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    ASSERT_TRUE(Load());
    ASSERT_TRUE(PlayToResult(true));
    EXPECT_EQ(LoggedCount("-- FB AchievedLevel:5"), 1);
    EXPECT_EQ(Prefs::GetInt("maxstage"), 4);
    EXPECT_EQ(Outbox::Count(), 0);
    EXPECT_EQ(LoggedCount("Preferences store: could not write 4 value(s) at event \"fb_mobile_level_achieved\", none kept: "
                          "constraint failed"),
              1);

    ASSERT_TRUE(test::OtherConnection(PrefsPath()).Exec("DROP TRIGGER refuse"));
    gm->nowStage = 4;  // Next plays 5 again
    ASSERT_TRUE(Press("Next"));
    const long long commits = Prefs::CommitCount();
    ASSERT_TRUE(PlayToResult(true));
    EXPECT_EQ(Prefs::CommitCount() - commits, 1);
    EXPECT_EQ(Prefs::GetInt("maxstage"), 5);
    ASSERT_EQ(Outbox::Count(), 1);
    EXPECT_EQ(Outbox::Oldest(1)[0].name, "fb_mobile_level_achieved");
}

TEST_F(GamePlayFlowTest, LevelEventOnlyForWinsOfTheHighestStageWon) {
    Prefs::SetInt("stage", 5);
    Prefs::SetInt("maxstage", 7);
    ASSERT_TRUE(Load());
    ASSERT_TRUE(PlayToResult(true));
    EXPECT_EQ(gm->nowStage, 5);
    EXPECT_FALSE(Logged(" clear Event"));
    EXPECT_EQ(PlayData::Peek()->iMaxStage, 7);
    EXPECT_EQ(Prefs::GetInt("maxstage"), 7);

    // Jump to 8 (as the stage test panel does) and win it: raised with 8.
    gm->nowStage = 7;
    ASSERT_TRUE(Press("Next"));
    ASSERT_TRUE(PlayToResult(true));
    EXPECT_EQ(gm->nowStage, 8);
    EXPECT_EQ(LoggedCount(" clear Event"), 1);
    EXPECT_EQ(LoggedCount("-- FB AchievedLevel:8"), 1);
    EXPECT_GT(Index("-- FB AchievedLevel:8"), Index(" clear Event"));
    EXPECT_EQ(Prefs::GetInt("maxstage"), 8);

    // A loss of 8 raises nothing; winning 8 again raises it again.
    gm->nowStage = 7;
    ASSERT_TRUE(Press("Next"));
    ASSERT_TRUE(PlayToResult(false));
    EXPECT_EQ(LoggedCount(" clear Event"), 1);
    ASSERT_TRUE(Press("Retry"));
    ASSERT_TRUE(PlayToResult(true));
    EXPECT_EQ(LoggedCount(" clear Event"), 2);
    EXPECT_EQ(LoggedCount("-- FB AchievedLevel:8"), 2);
}

// The page may close at any moment: a result the shot has decided is recorded when the
// player leaves, once, and the result panel later records nothing more.
TEST_F(GamePlayFlowTest, LeavingRecordsADecidedResultOnce) {
    struct Case {
        const char* what;
        bool win;
        float leaveAfterAimSeconds;  // game time after the aim starts; the shot is at 0.2 s
        bool recordedOnLeave;
    };
    const Case cases[] = {
        {"leaving before the shot records nothing", true, 0.1f, false},
        {"leaving during the celebration records the win", true, 2.0f, true},
        {"leaving after a loss records the loss", false, 2.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Reset();
        Prefs::DeleteAll();
        g = Script{};
        g.win = c.win;
        Log::StartCapture();
        ASSERT_TRUE(Load());
        ASSERT_TRUE(RunUntil([&] { return g.aimReadyGame >= 0; }, 30));
        RunFor(c.leaveAfterAimSeconds);
        ASSERT_FALSE(PanelShown());
        LeaveHook::Run();
        LeaveHook::Run();  // hidden, then closed: both ask
        EXPECT_EQ(Prefs::GetString("winstring").substr(0, 2), c.recordedOnLeave && c.win ? "10" : "00");
        EXPECT_EQ(Prefs::GetInt("maxstage", -1), c.recordedOnLeave && c.win ? 1 : 0);
        EXPECT_EQ(LoggedCount(" clear Event"), c.recordedOnLeave && c.win ? 1 : 0);

        ASSERT_TRUE(RunUntil([&] { return PanelShown(); }, 30));
        LeaveHook::Run();
        EXPECT_EQ(Prefs::GetString("winstring").substr(0, 2), c.win ? "10" : "00");
        EXPECT_EQ(LoggedCount(" clear Event"), c.win ? 1 : 0);
        EXPECT_EQ(LoggedCount("-- FB AchievedLevel:1"), c.win ? 1 : 0);
        EXPECT_EQ(Active(gm->goBtnRetry), !c.win);
    }
    // After the scene is gone nothing is left to run.
    Engine::Reset();
    LeaveHook::Run();
}

TEST_F(GamePlayFlowTest, SkipSpeedsUpTheWalkInUntilTheCentre) {
    g.walkInSeconds = 3.0f;
    ASSERT_TRUE(Load());
    ASSERT_TRUE(RunUntil([&] { return Active(gm->goBtnSkip); }, 2));
    const double start = Time::realtimeSinceStartup;
    ASSERT_TRUE(Click("Skip"));
    EXPECT_TRUE(Logged("Skip"));
    EXPECT_EQ(Time::timeScale, 3.0f);
    EXPECT_FALSE(Active(gm->goBtnSkip));
    ASSERT_TRUE(RunUntil([&] { return g.centreReal >= 0; }, 5));
    EXPECT_EQ(Time::timeScale, 1.0f);
    // 3 s of game time at scale 3 is about 1 s of real time.
    EXPECT_NEAR(g.centreReal - start, 1.0, 0.1);
}

TEST_F(GamePlayFlowTest, SkipDuringTheWalkOutHoldsUntilFinReaction) {
    ASSERT_TRUE(Load());
    ASSERT_TRUE(RunUntil([&] { return g.walkOutReal >= 0 && Active(gm->goBtnSkip); }, 20));
    ASSERT_TRUE(Click("Skip"));
    EXPECT_EQ(Time::timeScale, 3.0f);
    ASSERT_TRUE(RunUntil([&] { return PanelShown(); }, 5));
    // FinReaction comes 2.5 s of real time into the walk-out, whatever the scale.
    EXPECT_NEAR(Time::realtimeSinceStartup - g.walkOutReal, 2.5, 0.05);
    EXPECT_EQ(Time::timeScale, 1.0f);
    EXPECT_FALSE(Active(gm->goBtnSkip));
    EXPECT_FALSE(InputScript::ClickButton("Skip"));  // hidden buttons cannot be clicked
}

TEST_F(GamePlayFlowTest, SkinFadesEndTransparentAndStayThatWay) {
    ASSERT_TRUE(Load());
    ASSERT_TRUE(RunUntil([&] { return g.needleDoneGame >= 0; }, 15));
    const double done = g.needleDoneGame;
    // The cover fades in alone over the first 0.5 s...
    ASSERT_TRUE(RunUntil([&] { return Time::time >= done + 0.25; }, 1));
    EXPECT_NEAR(gm->imgCoverSkin->color.a, 0.5f, 0.06f);
    EXPECT_EQ(gm->imgBgSkin->color.a, 0.0f);
    ASSERT_TRUE(RunUntil([&] { return Time::time >= done + 0.5 - 1e-6; }, 1));
    EXPECT_NEAR(gm->imgCoverSkin->color.a, 1.0f, 0.05f);  // give or take a frame of 1/30
    // ...then both fade out together, and the director zooms out with the outcome.
    ASSERT_TRUE(RunUntil([&] { return Time::time >= done + 0.75; }, 1));
    EXPECT_NEAR(gm->imgCoverSkin->color.a, 0.5f, 0.06f);
    EXPECT_NEAR(gm->imgBgSkin->color.a, gm->imgCoverSkin->color.a, 0.011f);
    ASSERT_TRUE(RunUntil([&] { return g.zoomOuts == 1; }, 2));
    EXPECT_NEAR(g.zoomOutGame - done, 1.0, 1.5 * Engine::kFixedStep);
    EXPECT_TRUE(g.zoomOutWin);
    EXPECT_TRUE(g.zoomOutFlag);
    Step();
    EXPECT_EQ(gm->imgBgSkin->color.a, 0.0f);
    EXPECT_EQ(gm->imgCoverSkin->color.a, 0.0f);
    EXPECT_GT(gm->imgCoverSkin->color.r, 0.5f);  // only alpha changes

    // The next stage's target and aim leave them transparent.
    ASSERT_TRUE(PlayToResult(true));
    ASSERT_TRUE(Press("Next"));
    g.aimReadyGame = -1;
    ASSERT_TRUE(RunUntil([&] { return g.aimReadyGame >= 0; }, 15));
    RunFor(0.1);
    EXPECT_EQ(gm->imgBgSkin->color.a, 0.0f);
    EXPECT_EQ(gm->imgCoverSkin->color.a, 0.0f);
}

// Watches the marker from the late step, after sequences and before end-of-frame waits.
class MarkerProbe : public Behaviour {
public:
    Ref<Transform> marker;
    long long lateInactiveFrame = -1;  // last frame whose late step saw the marker hidden
    long long firstSeenFrame = -1;     // first frame whose step began with it shown
    void OnFrame() override {
        if (firstSeenFrame < 0 && marker && marker->gameObject()->ActiveSelf()) firstSeenFrame = Time::frameCount;
    }
    void OnLateFrame() override {
        if (marker && !marker->gameObject()->ActiveSelf()) lateInactiveFrame = Time::frameCount;
    }
};

TEST_F(GamePlayFlowTest, MarkerAfterTheEndOfTheFrameAndAimATenthLater) {
    ASSERT_TRUE(Load());
    auto* probe = SceneObject::Create("MarkerProbe")->AddComponent<MarkerProbe>();
    probe->marker = gm->trTargetPos;
    ASSERT_TRUE(RunUntil([&] { return g.aimReadyGame >= 0; }, 10));
    EXPECT_TRUE(Logged("---FinCharEnter"));
    // The wait of 1.0 s ends in frame F; the marker is still hidden in F's late step and
    // shown from F + 1 on: it was placed at the end of frame F.
    const long long f = probe->firstSeenFrame - 1;
    EXPECT_EQ(probe->lateInactiveFrame, f);
    const double perFrame = Engine::kFixedStep;
    const double frameTime = g.finCharEnterGame + static_cast<double>(f - g.finCharEnterFrame) * perFrame;
    EXPECT_GE(frameTime, g.finCharEnterGame + 1.0 - 1e-6);
    EXPECT_LT(frameTime, g.finCharEnterGame + 1.0 + perFrame);
    const Vec3 p = gm->trTargetPos->Position();
    EXPECT_EQ(p.x, gm->nowTargetPos.x);
    EXPECT_EQ(p.y, gm->nowTargetPos.y);
    EXPECT_EQ(p.z, gm->targetZ);
    // The aim starts in the first frame at least 0.1 s of game time after that.
    EXPECT_GE(g.aimReadyGame, frameTime + 0.1 - 1e-6);
    EXPECT_LT(g.aimReadyGame, frameTime + 0.1 + perFrame);
}

// Stage files from a folder of the test's own, for the broken-store cases.
class GamePlayDataTest : public GamePlayFlowTest {
protected:
    void SetUp() override {
        GamePlayFlowTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        data_ = fs::path(::testing::TempDir()) / (std::string("pinsmith_play_") + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(data_);
        fs::create_directories(data_ / "Resources" / "StageFile");
        Resources::SetDataFolder(data_.string());
    }
    void TearDown() override {
        GamePlayFlowTest::TearDown();
        fs::remove_all(data_);
    }
    void Ship(int stage) {
        SwDataFormat::Data4StageFile d;
        d.SetData(stage, 0, Vec2(0.1f * static_cast<float>(stage % 10), 0.5f));
        d.SetCharData("Kid", "Kid_Controller", 3);
        Put(stage, ToJson(d));
    }
    void Put(int stage, const std::string& text) {
        std::ofstream(data_ / "Resources" / "StageFile" / (SwDataFormat::StageFileName(stage) + ".json"), std::ios::binary)
            << text;
    }
    // A new run on an empty store and an empty stage folder.
    void StartOver() {
        Engine::Reset();
        Prefs::DeleteAll();
        fs::remove_all(data_ / "Resources" / "StageFile");
        fs::create_directories(data_ / "Resources" / "StageFile");
    }
    fs::path data_;
};

// The stand-in stage is played, but nothing was played of the stored one: the resume point
// stays in the store until the stand-in reaches its result.
TEST_F(GamePlayDataTest, UnplayableStoredStageFallsBackToBeginStageKeepingTheStoredStage) {
    struct Case {
        const char* what;
        int stored;
        bool removeFile;       // the stored stage's file is taken away (a gap: fewer stages)
        const char* fileText;  // written for the stored stage when set
        int begin;             // where the flow goes on
    };
    const Case cases[] = {
        {"stage 0", 0, false, nullptr, 11},
        {"negative stage", -3, false, nullptr, 11},
        {"beyond the last stage, no file", 999, false, nullptr, 11},
        {"inside the range, file missing", 5, true, nullptr, 1},
        {"inside the range, file broken", 5, false, "{\"stage\":\"five\"}", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartOver();
        for (int n = 1; n <= 12; ++n)
            if (!(c.removeFile && n == c.stored)) Ship(n);
        if (c.fileText) Put(c.stored, c.fileText);
        Prefs::SetInt("stage", c.stored);
        g = Script{};
        Log::StartCapture();
        ASSERT_TRUE(Load());
        Step();
        EXPECT_EQ(gm->nowStage, c.begin);
        EXPECT_EQ(Label(), std::to_string(c.begin));
        EXPECT_EQ(Prefs::GetInt("stage", -1), c.stored);
        EXPECT_FALSE(Logged(" --- Save player data --"));
        EXPECT_EQ(LoggedCount(" --- Fin Load Stage Data"), 1);
        EXPECT_TRUE(Logged(" GameMgr: stage " + std::to_string(c.stored) + " cannot be played; going on at stage " +
                           std::to_string(c.begin)));
        EXPECT_TRUE(RunUntil([&] { return g.directors == 1; }, 1));
        EXPECT_FALSE(Active(gm->goNoStage));
    }
}

TEST_F(GamePlayDataTest, NoPlayableStageShowsTheFailureAndStops) {
    Put(1, "not json");
    Prefs::SetInt("stage", 3);
    ASSERT_TRUE(Load());
    Step();
    // A message of its own over the whole screen, not squeezed into the level badge.
    EXPECT_TRUE(Active(gm->goNoStage));
    ASSERT_TRUE(gm->txtNoStage);
    EXPECT_EQ(gm->txtNoStage->text, "No stage can be played\n\nStage 3 and stage 1 failed to load.\nThe log says why.");
    EXPECT_EQ(Label(), "1");
    EXPECT_TRUE(Logged(" GameMgr: no playable stage (3 / 1); the flow stops here"));
    EXPECT_FALSE(Logged(" --- Fin Load Stage Data"));
    EXPECT_EQ(Prefs::GetInt("stage", -1), 3);  // a wrong data folder costs no progress
    EXPECT_FALSE(Logged(" --- Save player data --"));
    RunFor(2);
    EXPECT_EQ(g.directors, 0);
    EXPECT_FALSE(Active(gm->goBtnSkip));
    EXPECT_FALSE(PanelShown());
}

// The stages are the files from 1 up to the first gap; one after the gap can be started
// (a stored stage, --stage) but is beyond the list: its win records nothing and raises no
// highest stage, and Next wraps as after the last stage.
TEST_F(GamePlayDataTest, StageBeyondTheListPlaysButRecordsNoResultAndRaisesNoMaxStage) {
    for (int n = 1; n <= 12; ++n) Ship(n);
    Ship(61);
    Prefs::SetInt("stage", 61);
    ASSERT_TRUE(Load());
    EXPECT_EQ(gm->maxStage, 12);
    ASSERT_TRUE(PlayToResult(true));
    EXPECT_EQ(gm->nowStage, 61);
    EXPECT_TRUE(Logged(" PlayData: stage 61 is outside 1..12; result not recorded"));
    EXPECT_TRUE(Logged(" PlayData: stage 61 is outside 1..12; the highest stage won stays 0"));
    EXPECT_EQ(Prefs::GetString("winstring"), std::string(12, '0'));
    EXPECT_EQ(Prefs::GetInt("maxstage", -1), 0);
    EXPECT_FALSE(Logged(" clear Event"));
    ASSERT_TRUE(Press("Next"));
    EXPECT_EQ(gm->nowStage, 11);
}

TEST_F(GamePlayDataTest, TheStageCountFollowsTheFilesAndNextWrapsAtTheLastOne) {
    struct Case {
        const char* what;
        std::vector<int> files;
        int maxStage, beginStage;
    };
    const Case cases[] = {
        {"one to sixty-one", [] { std::vector<int> v; for (int n = 1; n <= 61; ++n) v.push_back(n); return v; }(), 61, 11},
        {"a gap after three", {1, 2, 3, 5, 6}, 3, 1},
        {"no stage 1", {2, 3}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartOver();
        for (int n : c.files) Ship(n);
        g = Script{};
        Log::StartCapture();
        Prefs::SetInt("stage", c.maxStage);
        ASSERT_TRUE(Load());
        EXPECT_EQ(gm->maxStage, c.maxStage);
        EXPECT_EQ(gm->beginStage, c.beginStage);
        if (c.files.front() != 1) continue;
        EXPECT_EQ(PlayData::Instance()->winList.size(), static_cast<size_t>(c.maxStage));
        ASSERT_TRUE(PlayToResult(false));
        ASSERT_TRUE(Press("Retry"));
        EXPECT_EQ(gm->nowStage, c.maxStage) << "Retry replays the last stage";
        ASSERT_TRUE(PlayToResult(false));
        ASSERT_TRUE(Press("Next"));
        EXPECT_EQ(gm->nowStage, c.beginStage) << "Next wraps at the last file";
    }
}

}  // namespace
}  // namespace ps
