// The settings store and its panel: stored form, the three toggles, freezing game time.
#include <string>
#include <vector>

#include "feedback/FeedbackFixture.h"
#include "progress/UIToggleOnOff.h"
#include "platform/Haptics.h"

namespace ps {
namespace {

using test::FeedbackTest;

// Drives the settings store and its panel in a loaded scene, mostly through clicks on the real
// buttons, and checks the outcome in the stored preferences, the volumes, the haptic record and
// the game clock. A test that needs an old stored value for start-up writes it to Prefs before
// Load(); one that only exercises the stored form calls LoadSettings and SaveSettings directly.
// Store() and Panel() look their objects up through the fixture's parts at each call, so they are
// used the same way after Restart().
class SettingsTest : public FeedbackTest {
protected:
    SettingsData& Store() { return *parts.settingsData; }
    SettingsMgr& Panel() { return *parts.settingsMgr; }
    // Exactly one of the two pictures must be active. With both or neither active, Shows and
    // ShowsOff both return false, so a half-switched view fails whichever one a test expects. The
    // toggle's object must carry a UIToggleOnOff, as the pointer is used unchecked.
    static bool Shows(UIToggle* t) {
        auto* v = t->gameObject()->GetComponent<UIToggleOnOff>();
        return v->goOn->ActiveSelf() && !v->goOff->ActiveSelf();
    }
    static bool ShowsOff(UIToggle* t) {
        auto* v = t->gameObject()->GetComponent<UIToggleOnOff>();
        return !v->goOn->ActiveSelf() && v->goOff->ActiveSelf();
    }
};

TEST_F(SettingsTest, FirstRunIsAllOnAndLoadingWritesNothing) {
    Load();
    RunFor(0.5);
    EXPECT_TRUE(Store().bOnHaptic);
    EXPECT_TRUE(Store().bOnSound);
    EXPECT_TRUE(Store().bOnBgm);
    // Asks whether the key exists, not what it holds: a default written by loading would otherwise
    // look the same as no write at all.
    for (const char* k : {"haptic", "sound", "bgm"}) EXPECT_FALSE(Prefs::HasKey(k)) << k;
    for (UIToggle* t : {Panel().tglHaptic.Get(), Panel().tglSound.Get(), Panel().tglBgm.Get()}) EXPECT_TRUE(t->IsOn());
    EXPECT_EQ(SfxVolume(), 1.0f);
    EXPECT_EQ(BgmVolume(), 1.0f);
    EXPECT_TRUE(Haptics::Recorded().empty());  // setting up the toggles gives no feedback
    EXPECT_FALSE(Panel().goPanSettings->ActiveSelf());
    EXPECT_FALSE(Panel().bOpened);
}

TEST_F(SettingsTest, StoredFormReadsOnlyOneAsOnAndWritesOneOrZero) {
    struct Case {
        int stored;
        bool on;
    };
    Load();
    for (const Case& c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{-1, false}}) {
        Prefs::SetInt("sound", c.stored);
        Store().LoadSettings();
        EXPECT_EQ(Store().bOnSound, c.on) << c.stored;
    }
    // The 2 loads as off, so saving turns it into 0. The fallback of -9 is a value the store does
    // not write, so a missing key cannot pass for a stored 0.
    Prefs::SetInt("sound", 2);
    Store().LoadSettings();
    Store().SaveSettings();
    EXPECT_EQ(Prefs::GetInt("sound", -9), 0);
}

TEST_F(SettingsTest, StoredTwoShowsOffAndOneChangeWritesAllThreeKeys) {
    Prefs::SetInt("sound", 2);
    Load();
    EXPECT_FALSE(Panel().tglSound->IsOn());
    EXPECT_TRUE(ShowsOff(Panel().tglSound.Get()));
    EXPECT_EQ(SfxVolume(), 0.0f);
    // Still absent after loading, so the 1 found below can only come from the click on the music
    // toggle.
    EXPECT_FALSE(Prefs::HasKey("haptic"));

    ASSERT_TRUE(Click("BtnSettings"));
    ASSERT_TRUE(Click("TglBgm"));  // music off; nothing else touched
    EXPECT_EQ(Prefs::GetInt("haptic", -9), 1);
    EXPECT_EQ(Prefs::GetInt("sound", -9), 0);  // the 2 is written back as 0
    EXPECT_EQ(Prefs::GetInt("bgm", -9), 0);
    EXPECT_EQ(BgmVolume(), 0.0f);
    EXPECT_TRUE(ShowsOff(Panel().tglBgm.Get()));
}

TEST_F(SettingsTest, PanelFreezesGameTimeAndKeepsOpenedHalfASecondAfterClosing) {
    Load();
    ASSERT_TRUE(Click("BtnSettings"));
    EXPECT_TRUE(Panel().bOpened);
    EXPECT_TRUE(Panel().goPanSettings->ActiveSelf());
    EXPECT_EQ(Time::timeScale, 0.0f);
    const double frozenAt = Time::time;
    RunFor(2.0);
    EXPECT_EQ(Time::time, frozenAt);
    EXPECT_TRUE(Panel().bOpened);

    ASSERT_TRUE(Click("BtnCloseSettings"));
    EXPECT_EQ(Time::timeScale, 1.0f);
    EXPECT_FALSE(Panel().goPanSettings->ActiveSelf());
    EXPECT_TRUE(Panel().bOpened);  // the closing tap is not an aim tap
    // 0.45 s and then 0.1 s more make 0.55 s, which brackets the half second from both sides.
    RunFor(0.45);
    EXPECT_TRUE(Panel().bOpened);
    RunFor(0.1);
    EXPECT_FALSE(Panel().bOpened);
    EXPECT_EQ(Events("SoundMgr", AudioEvent::Kind::OneShot).size(), 2u);  // open and close clicks
}

TEST_F(SettingsTest, ClosingWhenClosedStillRestoresTimeClicksAndSchedulesClosePost) {
    Load();
    Panel().acClick = FakeClip("click");
    // Closing must set the scale to 1 rather than leave 3 in place.
    Time::timeScale = 3.0f;  // the Skip button's speed
    Panel().ClosePanSettings();
    EXPECT_EQ(Time::timeScale, 1.0f);
    EXPECT_EQ(Events("SoundMgr", AudioEvent::Kind::OneShot).size(), 1u);
    EXPECT_TRUE(Panel().IsInvoking("ClosePost"));
    // The panel was never opened, so the flag is raised by hand to give the scheduled ClosePost
    // something to clear.
    Panel().bOpened = true;
    RunFor(0.55);
    EXPECT_FALSE(Panel().bOpened);
}

TEST_F(SettingsTest, HapticToggleGivesOnePatternWhenSwitchedOnOnly) {
    Load();
    ASSERT_TRUE(Click("BtnSettings"));
    ASSERT_TRUE(Click("TglHaptic"));  // off
    EXPECT_TRUE(Haptics::Recorded().empty());
    EXPECT_EQ(Prefs::GetInt("haptic", -9), 0);
    ASSERT_TRUE(Click("TglHaptic"));  // on
    ASSERT_EQ(Haptics::Recorded().size(), 1u);
    EXPECT_EQ(Haptics::Recorded()[0].kind, HapticEvent::Kind::SuccessPattern);
}

TEST_F(SettingsTest, SoundToggleClicksOnlyAudiblyWhenSwitchedOn) {
    Load();  // the toggle clicks through SoundMgr after its handler has set the switch
    ASSERT_TRUE(Click("BtnSettings"));
    // Drops the click made by opening the panel, so the list below holds the two toggle clicks
    // alone.
    AudioSource::ClearRecord();
    ASSERT_TRUE(Click("TglSound"));  // off
    ASSERT_TRUE(Click("TglSound"));  // on
    std::vector<float> clicks;
    for (const AudioEvent& e : Events("SoundMgr", AudioEvent::Kind::OneShot)) clicks.push_back(e.volume);
    // The click of switching off is still played, but at volume 0, because the switch is already
    // off when it sounds.
    EXPECT_EQ(clicks, (std::vector<float>{0.0f, 1.0f}));
}

TEST_F(SettingsTest, SwitchesPersistAcrossARestart) {
    Load();
    ASSERT_TRUE(Click("BtnSettings"));
    ASSERT_TRUE(Click("TglSound"));
    ASSERT_TRUE(Click("TglBgm"));
    ASSERT_TRUE(Click("BtnCloseSettings"));
    Restart();
    EXPECT_TRUE(Panel().tglHaptic->IsOn());
    EXPECT_FALSE(Panel().tglSound->IsOn());
    EXPECT_FALSE(Panel().tglBgm->IsOn());
    EXPECT_EQ(SfxVolume(), 0.0f);
    EXPECT_EQ(BgmVolume(), 0.0f);
    ASSERT_TRUE(Click("BtnSettings"));
    EXPECT_TRUE(ShowsOff(Panel().tglSound.Get()));
    EXPECT_TRUE(Shows(Panel().tglHaptic.Get()));
}

TEST_F(SettingsTest, ToggleViewShowsOnOrOffAndFindsItsOwnToggle) {
    SceneManager::CreateScene("T");
    SceneObject* o = SceneObject::Create("Tgl");
    o->AddComponent<UIRect>();
    auto* tgl = o->AddComponent<UIToggle>();
    tgl->SetIsOnWithoutNotify(true);
    SceneObject* on = SceneObject::Create("On", &o->transform());
    SceneObject* off = SceneObject::Create("Off", &o->transform());
    // Inactive while the view is added and its two pictures are assigned, so the refresh on
    // activation finds them set.
    o->SetActive(false);
    auto* view = o->AddComponent<UIToggleOnOff>();
    view->goOn = on;
    view->goOff = off;
    o->SetActive(true);  // the first refresh already finds the toggle
    EXPECT_EQ(view->tglMe.Get(), tgl);
    EXPECT_TRUE(on->ActiveSelf());
    EXPECT_FALSE(off->ActiveSelf());
    view->ChangeValue(false);
    EXPECT_FALSE(on->ActiveSelf());
    EXPECT_TRUE(off->ActiveSelf());
    // ChangeValue(false) altered the pictures but not the toggle, which is still on; the refresh
    // reads the toggle and brings the on picture back.
    view->RefreshValue();
    EXPECT_TRUE(on->ActiveSelf());
}

}  // namespace
}  // namespace ps
