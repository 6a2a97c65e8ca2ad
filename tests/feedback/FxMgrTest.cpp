// Stage and face effects, the three captions and the black gradient.
#include <string>
#include <vector>

#include "feedback/FeedbackFixture.h"
#include "feedback/WordsDataMgr.h"

namespace ps {
namespace {

using test::FeedbackTest;
using fx = FxMgr::fx;
using face = FxMgr::face;

// Drives the FxMgr of the scene that Load builds and watches emitters and caption objects as
// simulated time passes. Emitter turns an effect value into the particle emitter behind its list
// entry, and Contains checks that a caption's text came from a word list. Timed checks step to
// just before and just after the moment something is due. Several tests pin the same rule: a stop
// or hide scheduled by an earlier call stays pending and also ends a later one.
class FxMgrTest : public FeedbackTest {
protected:
    FxMgr& Fx() { return *parts.fxMgr; }
    // Effect values start at 1 while the list starts at 0, so fx::ring reads fxList[0] and
    // fx::rain fxList[1]. fx::None is 0 and would wrap round to a huge index, so pass only values
    // that have an entry.
    ParticleEmitter& Emitter(fx f) { return *Fx().fxList[static_cast<size_t>(f) - 1]->psMe; }
    ParticleEmitter& Emitter(face f) { return *Fx().faceFxList[static_cast<size_t>(f) - 1]->psMe; }
    bool Contains(const std::vector<std::string>& list, const std::string& line) {
        for (const std::string& l : list)
            if (l == line) return true;
        return false;
    }
};

TEST_F(FxMgrTest, SceneSuppliesTheEffectsInEnumOrderAndHidesCaptionsAtFirstFrame) {
    Load();
    // The order matters because effects are looked up by enum value minus one; two swapped entries
    // would make a call play the wrong effect.
    const char* stage[] = {"Fx_Ring", "Fx_Rain", "Fx_Success", "Fx_Blood"};
    ASSERT_EQ(Fx().fxList.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Fx().fxList[i]->gameObject()->name, stage[i]);
    const char* faces[] = {"FaceFx_Angry", "FaceFx_Sad", "FaceFx_Normal", "FaceFx_Smile", "FaceFx_Haha"};
    ASSERT_EQ(Fx().faceFxList.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Fx().faceFxList[i]->gameObject()->name, faces[i]);
    for (SceneObject* go : {Fx().goBalloonText.Get(), Fx().goSuccessText.Get(), Fx().goOuchText.Get(), Fx().goBlackGrad.Get()})
        EXPECT_FALSE(go->ActiveSelf()) << go->name;
    EXPECT_EQ(FxMgr::Instance(), &Fx());
}

TEST_F(FxMgrTest, SecondRingIsCutShortByTheFirstStopAndJumps) {
    Load();
    const Vec3 p1(1, 2, 0), p2(-1, 0.5f, 0);
    Fx().CallFx(fx::ring, p1);
    EXPECT_TRUE(Emitter(fx::ring).IsEmitting());
    EXPECT_EQ(Emitter(fx::ring).transform().Position(), p1);
    RunFor(1.0);
    Fx().CallFx(fx::ring, p2);
    EXPECT_EQ(Emitter(fx::ring).transform().Position(), p2);
    EXPECT_FLOAT_EQ(Fx().fxList[0]->dur, 2.0f);
    // Counted from the first call this is 1.0 + 0.95 = 1.95 s, just short of the 2 s stop. The
    // next step reaches 2.05 s and emission ends, although the second ring is only 1.05 s old: the
    // second call moved the emitter but did not postpone the stop.
    RunFor(0.95);
    EXPECT_TRUE(Emitter(fx::ring).IsEmitting());
    RunFor(0.1);  // 2 s after the first call
    EXPECT_FALSE(Emitter(fx::ring).IsEmitting());
}

TEST_F(FxMgrTest, StopAllStopsAtOnceAndScheduledStopsStillComeDue) {
    Load();
    Fx().CallFx(fx::blood, Vec3(0, 1, 0));
    Fx().CallFaceFx(face::smile);
    // Gives both effects time to emit particles, so that finding none after StopAllFx proves they
    // were removed.
    RunFor(0.5);
    ASSERT_FALSE(Emitter(fx::blood).Particles().empty());
    ASSERT_FALSE(Emitter(face::smile).Particles().empty());
    Fx().StopAllFx();
    EXPECT_FALSE(Emitter(fx::blood).IsEmitting());
    EXPECT_FALSE(Emitter(face::smile).IsEmitting());
    // Gone at once, not left to finish their lives into the next stage.
    EXPECT_TRUE(Emitter(fx::blood).Particles().empty());
    EXPECT_TRUE(Emitter(face::smile).Particles().empty());
    // A replay after the stop is still ended by the stop scheduled at the first call.
    RunFor(0.5);
    // The replay starts 1.0 s after the first call. The checks then fall at 1.95 s, still
    // emitting, and at 2.05 s, stopped by the first call's schedule only 1.05 s into the replay.
    Fx().CallFaceFx(face::smile);
    RunFor(0.95);
    EXPECT_TRUE(Emitter(face::smile).IsEmitting());
    RunFor(0.1);
    EXPECT_FALSE(Emitter(face::smile).IsEmitting());
}

TEST_F(FxMgrTest, OuchCaptionHidesAfterTwoSecondsWhileRainRunsFiveAndGradientStays) {
    Load();
    const Vec3 home = Fx().goOuchText->transform().Position();
    Fx().ShowOuchText();
    EXPECT_TRUE(Logged("   Ouch !!"));
    EXPECT_TRUE(Contains(parts.wordsData->ouchList, Fx().txtOuch->text)) << Fx().txtOuch->text;
    EXPECT_TRUE(Fx().goOuchText->ActiveSelf());
    // No frame has run since the call, so the caption is already active but still at scale zero,
    // the start of its pop-in.
    EXPECT_EQ(Fx().goOuchText->transform().LocalScale(), Vec3(0.0f));
    EXPECT_TRUE(Fx().goBlackGrad->ActiveSelf());
    EXPECT_TRUE(Emitter(fx::rain).IsEmitting());
    EXPECT_FLOAT_EQ(Fx().fxList[1]->dur, 5.0f);

    RunFor(0.5);
    // Ease-out quad gives 1 - (1 - 0.5)² = 0.75 halfway through the one-second pop-in; the
    // tolerance allows for frame steps.
    EXPECT_NEAR(Fx().goOuchText->transform().LocalScale().x, 0.75f, 0.05f);  // ease-out quad at half time
    RunFor(0.55);
    EXPECT_EQ(Fx().goOuchText->transform().LocalScale(), Vec3(1.0f));  // popped in by 1 s
    // Brings the total to 2.05 s, just past the caption's two seconds, while the rain has almost
    // three left.
    RunFor(1.0);
    EXPECT_FALSE(Fx().goOuchText->ActiveSelf());
    EXPECT_EQ(Fx().goOuchText->transform().Position(), home);
    EXPECT_TRUE(Emitter(fx::rain).IsEmitting());
    RunFor(2.9);  // 4.95 s
    EXPECT_TRUE(Emitter(fx::rain).IsEmitting());
    RunFor(0.1);
    EXPECT_FALSE(Emitter(fx::rain).IsEmitting());
    EXPECT_TRUE(Fx().goBlackGrad->ActiveSelf());  // until the next stage
    RunFor(3.0);
    EXPECT_TRUE(Fx().goBlackGrad->ActiveSelf());
    Fx().HideBlackGrad();
    EXPECT_FALSE(Fx().goBlackGrad->ActiveSelf());
}

TEST_F(FxMgrTest, SuccessCaptionPlaysTheSuccessEffectWhereItStands) {
    Load();
    // Kept to show that the success effect plays at its own place, unlike the ring, which moves to
    // the position passed to CallFx.
    const Vec3 fxHome = Emitter(fx::success).transform().Position();
    Fx().ShowSuccessText();
    EXPECT_TRUE(Logged("   Success !!"));
    EXPECT_TRUE(Contains(parts.wordsData->thanksList, Fx().txtSuccess->text)) << Fx().txtSuccess->text;
    EXPECT_TRUE(Emitter(fx::success).IsEmitting());
    EXPECT_EQ(Emitter(fx::success).transform().Position(), fxHome);
    EXPECT_FALSE(Fx().goBlackGrad->ActiveSelf());
    RunFor(2.05);
    EXPECT_FALSE(Fx().goSuccessText->ActiveSelf());
    EXPECT_FALSE(Emitter(fx::success).IsEmitting());
}

TEST_F(FxMgrTest, CaptionsTakeTheirLinesOrTheFallbacks) {
    Load();
    struct Case {
        void (FxMgr::*show)();
        const char* logLine;
        std::vector<std::string> WordsDataMgr::*list;
        Ref<UIText> FxMgr::*label;
        const char* fallback;
    };
    // Each row ties a show method to its log line, word list, label and fallback through member
    // pointers, so one loop covers all three captions.
    const Case cases[] = {
        {&FxMgr::ShowBalloonText, " Show Balloon Text", &WordsDataMgr::helpList, &FxMgr::txtHelp, "Doctor, please help..."},
        {&FxMgr::ShowSuccessText, "   Success !!", &WordsDataMgr::thanksList, &FxMgr::txtSuccess, "Thank you."},
        {&FxMgr::ShowOuchText, "   Ouch !!", &WordsDataMgr::ouchList, &FxMgr::txtOuch, "Ouch"},
    };
    for (const Case& c : cases) {
        // If the list were empty from the start, the first show would already give the fallback
        // and the check against the list would fail for the wrong reason.
        ASSERT_FALSE((parts.wordsData->*c.list).empty()) << c.logLine;  // the shipped word files
        (Fx().*c.show)();
        EXPECT_TRUE(Contains(parts.wordsData->*c.list, (Fx().*c.label)->text)) << c.logLine;
        (parts.wordsData->*c.list).clear();
        (Fx().*c.show)();
        EXPECT_EQ((Fx().*c.label)->text, c.fallback);
        // Two shows, one with lines and one without, so the log line is written whether or not the
        // list has anything to offer.
        EXPECT_EQ(LoggedCount(c.logLine), 2);
    }
}

TEST_F(FxMgrTest, SecondBalloonIsHiddenByTheFirstSequenceEnd) {
    Load();
    // A list of one line leaves no choice of text, so the label shows which call set it last.
    parts.wordsData->helpList = {"one"};
    Fx().ShowBalloonText();
    RunFor(1.0);
    parts.wordsData->helpList = {"two"};
    Fx().ShowBalloonText();
    EXPECT_EQ(Fx().txtHelp->text, "two");
    // Now 2.05 s after the first show but only 1.05 s after the second: the first sequence hides
    // the balloon early.
    RunFor(1.05);
    EXPECT_FALSE(Fx().goBalloonText->ActiveSelf());
}

TEST_F(FxMgrTest, CaptionWaitsFollowGameTime) {
    Load();
    Fx().ShowBalloonText();
    Time::timeScale = 0.0f;
    RunFor(3.0);
    EXPECT_TRUE(Fx().goBalloonText->ActiveSelf());
    Time::timeScale = 3.0f;
    // At three times speed 0.7 s is 2.1 s of game time, enough for the two-second caption. The 3 s
    // spent at scale zero counted for nothing.
    RunFor(0.7);
    EXPECT_FALSE(Fx().goBalloonText->ActiveSelf());
}

TEST_F(FxMgrTest, EffectValueWithoutAnEntryIsLoggedAndIgnored) {
    Load();
    Fx().CallFx(fx::None, Vec3(0));
    // There are five face effects, so 9 lies past the end of the list, while None above lies
    // before its start. Both must be turned away before any list access.
    Fx().CallFaceFx(static_cast<face>(9));
    EXPECT_TRUE(Logged(" FxMgr: no effect 0 in fxList"));
    EXPECT_TRUE(Logged(" FxMgr: no effect 9 in faceFxList"));
    for (auto& f : Fx().fxList) EXPECT_FALSE(f->psMe->IsEmitting());
}

TEST_F(FxMgrTest, FaceEffectTakesTheEmitterOnItsOwnObjectWhenUnset) {
    SceneManager::CreateScene("T");
    SceneObject* o = SceneObject::Create("FaceFx");
    auto* ps = o->AddComponent<ParticleEmitter>();
    ps->loop = true;
    auto* con = o->AddComponent<FxFaceCon>();
    // psMe was never assigned, so PlayFx has to find the emitter on the same object. The 1.5 s
    // stop is due before the check at 1.55 s.
    con->PlayFx(1.5f, false);
    EXPECT_EQ(con->psMe.Get(), ps);
    EXPECT_TRUE(ps->IsEmitting());
    RunFor(1.55);
    EXPECT_FALSE(ps->IsEmitting());
    // The run below lasts ten times the 0.1 s duration, so a stop scheduled despite the loop flag
    // would show.
    con->PlayFx(0.1f, true);  // looping: no stop comes due
    RunFor(1.0);
    EXPECT_TRUE(ps->IsEmitting());
}

}  // namespace
}  // namespace ps
