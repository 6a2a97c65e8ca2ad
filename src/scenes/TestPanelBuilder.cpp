// The stage-jump panel sits on its own overlay canvas above every other one, so while it is
// open its veil takes every tap. The "T" button is small and faint: testers know where it is,
// players should not notice it.
#include "scenes/UiBuild.h"
#include "scenes/TestPanelBuilder.h"

#include <functional>
#include <string>

#include "flow/GameMgr.h"
#include "flow/UIModify4Notch.h"
#include "platform/Layers.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"
#include "services/AppsFlyerBase.h"
#include "services/FacebookMgr.h"
#include "tools/testers/TestMgr.h"

namespace ps {
namespace {

constexpr int kTestCanvasOrder = 70;  // above captions (50) and settings (60)

// Alpha 0.6 leaves the scene visible but dimmed behind the open panel.
constexpr Color kVeil{0.08f, 0.08f, 0.12f, 0.6f};
constexpr Color kBox{0.95f, 0.96f, 0.98f, 1};
constexpr Color kInk{0.16f, 0.18f, 0.24f, 1};
constexpr Color kTrack{0.8f, 0.83f, 0.88f, 1};
constexpr Color kFill{0.33f, 0.52f, 0.86f, 1};
constexpr Color kGo{0.3f, 0.7f, 0.5f, 1};
constexpr Color kClose{0.55f, 0.58f, 0.65f, 1};
constexpr Color kService{0.4f, 0.45f, 0.6f, 1};
constexpr Color kPaper{1, 1, 1, 1};

// The named object is both the track and the owner of the UISlider, and it alone takes the
// pointer: the fill and the handle are added with raycast off, so neither catches a press meant
// for the track. Range, value and callback are left to the caller.
UISlider* MakeSlider(const std::string& name, Transform* parent, Vec2 pos, Vec2 size) {
    SceneObject* o = UiObject(name, parent, {0.5f, 0.5f}, pos, size);
    AddImage(o, kTrack, ImageShape::RoundedRect, true);
    SceneObject* fill = UiObject(name + "Fill", &o->transform(), {0, 0}, {0, 0}, {0, 0});
    AddImage(fill, kFill, ImageShape::RoundedRect, false);
    // A round knob standing out over the track.
    SceneObject* handle = UiObject(name + "Handle", &o->transform(), {0, 0}, {0, 0}, {size.y * 1.6f, size.y * 0.6f});
    AddImage(handle, kPaper, ImageShape::Circle, false);
    auto* s = o->AddComponent<UISlider>();
    s->fillRect = fill->GetComponent<UIRect>();
    s->handleRect = handle->GetComponent<UIRect>();
    return s;
}

// Service glue is looked up when a button is pressed: it may be built after this panel.
FacebookMgr* FindFacebook(const Ref<GameMgr>& gm) {
    // The game manager's own reference wins. The search by object name is the fallback for when gm
    // or its fbMgr gives null.
    if (GameMgr* g = gm.Get())
        if (FacebookMgr* fb = g->fbMgr.Get()) return fb;
    // The second name is tried only when no object bears the first. A null result is logged here,
    // and the callers still have to test for it.
    SceneObject* o = SceneObject::Find("FaceBookSdkMgr");
    if (!o) o = SceneObject::Find("FaceBookSdkMgr2");
    FacebookMgr* fb = o ? o->GetComponent<FacebookMgr>() : nullptr;
    if (!fb) Log::Write(" TestPanel: no FacebookMgr on FaceBookSdkMgr or FaceBookSdkMgr2");
    return fb;
}

// Searched by name on each press, like the fallback in FindFacebook, but with no game manager to
// ask first. A missing object and a missing behaviour both end as a log line and null, so callers
// must test the result.
AppsFlyerBase* FindAttribution() {
    SceneObject* o = SceneObject::Find(AppsFlyerBase::kCallbackObjectName);
    AppsFlyerBase* af = o ? o->GetComponent<AppsFlyerBase>() : nullptr;
    if (!af) Log::Write(std::string(" TestPanel: no attribution behaviour on ") + AppsFlyerBase::kCallbackObjectName);
    return af;
}

}  // namespace

// TestMgr is created first because the button and slider callbacks need a Ref to it, and its
// widget fields are filled last, once the widgets exist. Nothing that runs during the build may
// count on goPan4Test, sldStageNum or txtNextStageNum being set.
TestMgr* BuildTestPanel(Scene& scene, GameMgr* gameMgr) {
    SceneObject* mgrObj = SceneObject::Create("TestMgr", nullptr, &scene);
    auto* tm = mgrObj->AddComponent<TestMgr>();
    tm->gameMgr = gameMgr;
    // The callbacks outlive this call, so they capture Refs instead of raw pointers and test Get()
    // on each use. When mgr gives null, the press does nothing.
    Ref<TestMgr> mgr(tm);
    Ref<GameMgr> gm(gameMgr);

    Transform* root = &UiCanvasRoot("TestCanvas", scene, kTestCanvasOrder)->transform();

    // Only the "T" button goes under this notch-adjusted area. The panel hangs from the canvas
    // root, so its veil fills the whole canvas.
    SceneObject* safe = UiFill("TestSafeArea", root);
    safe->AddComponent<UIModify4Notch>();
    Transform* area = &safe->transform();

    // Top-left corner: the level badge is centred and the settings gear sits top right.
    MakeButton(area, {.name = "BtnTest", .anchor = {0, 1}, .pos = {44, -44}, .size = {56, 56}, .caption = "T",
                      .face = {0.2f, 0.22f, 0.3f, 0.28f}, .ink = kPaper, .shape = ImageShape::Circle, .onClick = [mgr] {
                          if (TestMgr* m = mgr.Get()) m->OpenPanel4Test();
                      }});

    // The panel: a veil that holds the pointer, and a card.
    SceneObject* pan = UiFill("Pan4Test", root);
    AddImage(pan, kVeil, ImageShape::Rect, true);
    SceneObject* box = UiObject("Pan4Test_Box", &pan->transform(), {0.5f, 0.5f}, {0, 0}, {600, 660});
    AddImage(box, kBox, ImageShape::RoundedRect, true);
    Transform* card = &box->transform();

    SceneObject* title = UiObject("Pan4Test_Title", card, {0.5f, 0.5f}, {0, 270}, {520, 60});
    AddLabel("Pan4Test_TitleText", &title->transform(), {.text = "Jump to stage", .fontSize = 40, .color = kInk, .bold = true});
    SceneObject* num = UiObject("TxtNextStageNum", card, {0.5f, 0.5f}, {0, 170}, {300, 110});
    UIText* numText = AddText(num, {.text = "1", .fontSize = 96, .color = kInk, .bold = true});

    UISlider* slider = MakeSlider("SldStageNum", card, {0, 70}, {480, 28});
    slider->minValue = 1;
    // Read once, at build time: a maxStage of 30 gives a slider from 1 to 30. With a null gameMgr
    // the range closes to 1 to 1, and this code does not widen it when the caller sets TestMgr's
    // reference later.
    slider->maxValue = gameMgr ? static_cast<float>(gameMgr->maxStage) : 1.0f;
    slider->wholeNumbers = true;
    // The start value is set before the callback is attached and without notifying, since TestMgr
    // has no txtNextStageNum yet. The number text therefore starts as a literal "1" to match;
    // change both together.
    slider->SetValueWithoutNotify(1);
    slider->onValueChanged.push_back([mgr](float v) {
        if (TestMgr* m = mgr.Get()) m->OnValueChanged(v);
    });

    // Play and Close are each 220 wide with centres 260 apart, which leaves a gap of 40 between
    // them.
    MakeButton(card, {.name = "BtnSkipToStage", .pos = {-130, -40}, .size = {220, 90}, .caption = "Play", .face = kGo,
                      .ink = kPaper, .onClick = [mgr] {
                          if (TestMgr* m = mgr.Get()) m->BtnOnSkipToNextStage();
                      }});
    MakeButton(card, {.name = "BtnCloseTest", .pos = {130, -40}, .size = {220, 90}, .caption = "Close", .face = kClose,
                      .ink = kPaper, .onClick = [mgr] {
                          if (TestMgr* m = mgr.Get()) m->ClosePanel4Test();
                      }});

    // Service buttons for testers: login and logout, the purchase event, the install id.
    SceneObject* sep = UiObject("Pan4Test_Services", card, {0.5f, 0.5f}, {0, -140}, {520, 40});
    AddLabel("Pan4Test_ServicesText", &sep->transform(), {.text = "Services", .fontSize = 26, .color = kClose, .bold = true});
    // Entries hold only what differs between the buttons. Centres are 130 apart and the loop below
    // makes each 120 wide, leaving gaps of 10.
    const ButtonDef services[] = {
        {.name = "BtnFbLogin", .pos = {-195, -210}, .caption = "Login", .onClick = [gm] {
             if (FacebookMgr* fb = FindFacebook(gm)) fb->OnClickFacebookLogin();
         }},
        {.name = "BtnFbLogout", .pos = {-65, -210}, .caption = "Logout", .onClick = [gm] {
             if (FacebookMgr* fb = FindFacebook(gm)) fb->OnClickFacebookLogout();
         }},
        {.name = "BtnAfPurchase", .pos = {65, -210}, .caption = "Buy", .onClick = [] {
             if (AppsFlyerBase* af = FindAttribution()) af->Purchase();
         }},
        {.name = "BtnAfDeviceId", .pos = {195, -210}, .caption = "ID", .onClick = [] {
             if (AppsFlyerBase* af = FindAttribution()) af->GetUserDeviceID();
         }},
    };
    // The array is const, so each def is taken by value and the shared look is written to the
    // copy. With no positive fontSize, MakeButton derives the caption size from the height: 70 *
    // 0.34 = 23.8.
    for (ButtonDef def : services) {
        def.size = {120, 70};
        def.face = kService;
        def.ink = kPaper;
        def.fontShare = 0.34f;
        MakeButton(card, def);
    }

    tm->goPan4Test = pan;
    tm->sldStageNum = slider;
    tm->txtNextStageNum = numText;
    return tm;
}

}  // namespace ps
