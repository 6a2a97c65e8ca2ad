// The play scene's feedback objects. Effects are fixed objects that FxMgr moves and replays;
// captions and the settings panel sit on overlay canvases above the rest of the UI.
#include "scenes/FeedbackBuilder.h"

#include <string>

#include "feedback/FxFaceCon.h"
#include "feedback/FxMgr.h"
#include "feedback/MusicMgr.h"
#include "feedback/SoundMgr.h"
#include "feedback/WordsDataMgr.h"
#include "feedback/XmlLoader.h"
#include "flow/PlayEvents.h"
#include "flow/UIModify4Notch.h"
#include "platform/Audio.h"
#include "platform/Layers.h"
#include "platform/Particles.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"
#include "progress/SettingsData.h"
#include "progress/SettingsMgr.h"
#include "progress/UIToggleOnOff.h"
#include "scenes/ButtonClick.h"
#include "scenes/UiBuild.h"

namespace ps {
namespace {

constexpr int kGradCanvasOrder = 5;  // under the play canvas: the result panel stays bright
constexpr int kCaptionCanvasOrder = 50;
constexpr int kSettingsCanvasOrder = 60;
// Between two rows of the settings panel.
constexpr float kSettingsRowStep = 130;
constexpr Vec2 kCaptionPad{24, 14};  // text inset from a caption's box
constexpr float kCaptionMinFont = 18;
constexpr Color kPanelInk{0.15f, 0.15f, 0.2f, 1};
// The help balloon sits under the level badge (its bottom is 148 px from the top) and the gear.
constexpr Vec2 kBalloonPos{0, 375};
constexpr Vec2 kBalloonSize{560, 170};

// Clips are looked up once here; a missing file is logged by the loader and stays silent.
std::shared_ptr<AudioClip> Clip(const std::string& name) { return AudioClip::Load("Sounds/" + name + ".wav"); }

// --- Effects ---------------------------------------------------------------------------

struct FxLook {
    const char* name;
    Vec3 position;
    Vec3 euler;  // the emitter sprays around its up axis
    int burst;
    float rate, lifetime, speed, spread, size, endSize, radius;
    Color start, end;
    Vec3 gravity;
};

FxFaceCon* MakeFx(Scene& scene, const FxLook& l) {
    SceneObject* o = SceneObject::Create(l.name, nullptr, &scene);
    o->layer = Layers::kUI;
    o->transform().SetPosition(l.position);
    o->transform().SetLocalEulerAngles(l.euler);
    auto* ps = o->AddComponent<ParticleEmitter>();
    // FxFaceCon decides when an effect ends, so the emitter itself never runs out.
    ps->loop = true;
    ps->playOnAwake = false;
    ps->burst = l.burst;
    ps->rate = l.rate;
    ps->lifetime = l.lifetime;
    ps->speed = l.speed;
    ps->spreadDegrees = l.spread;
    ps->startSize = l.size;
    ps->endSize = l.endSize;
    ps->shapeRadius = l.radius;
    ps->startColor = l.start;
    ps->endColor = l.end;
    ps->gravity = l.gravity;
    auto* con = o->AddComponent<FxFaceCon>();
    con->psMe = ps;
    return con;
}

// Stage effects in fx order, face effects in face order.
const FxLook kStageFx[] = {
    {"Fx_Ring", {0, 0, -1}, {-90, 0, 0}, 48, 0, 0.6f, 3.0f, 90, 0.18f, 0.02f, 0.05f, {1, 1, 1, 0.95f}, {0.6f, 0.9f, 1, 0}, {0, 0, 0}},
    {"Fx_Rain", {0, 4.5f, -1}, {0, 0, 0}, 0, 90, 1.6f, 0.4f, 180, 0.1f, 0.08f, 3.5f, {0.45f, 0.6f, 0.95f, 0.9f}, {0.3f, 0.4f, 0.8f, 0}, {0, -7, 0}},
    {"Fx_Success", {0, 3, -1}, {0, 0, 0}, 40, 25, 1.4f, 2.5f, 70, 0.22f, 0.0f, 0.6f, {1, 0.85f, 0.2f, 1}, {1, 1, 0.7f, 0}, {0, -1.5f, 0}},
    {"Fx_Blood", {0, 0, -1}, {0, 0, 0}, 36, 8, 0.9f, 2.2f, 60, 0.15f, 0.05f, 0.05f, {0.8f, 0.02f, 0.05f, 1}, {0.4f, 0, 0, 0}, {0, -6, 0}},
};
const FxLook kFaceFx[] = {
    {"FaceFx_Angry", {0.6f, 3.4f, -1}, {0, 0, -30}, 6, 6, 0.8f, 0.8f, 25, 0.35f, 0.1f, 0.1f, {0.95f, 0.1f, 0.1f, 1}, {0.6f, 0, 0, 0}, {0, 0, 0}},
    {"FaceFx_Sad", {0, 3.2f, -1}, {0, 0, 180}, 0, 10, 1.0f, 1.2f, 20, 0.12f, 0.08f, 0.3f, {0.3f, 0.5f, 1, 1}, {0.2f, 0.3f, 0.9f, 0}, {0, -3, 0}},
    {"FaceFx_Normal", {0, 3.6f, -1}, {0, 0, 0}, 4, 3, 1.2f, 0.5f, 30, 0.2f, 0.3f, 0.1f, {1, 1, 1, 0.8f}, {1, 1, 1, 0}, {0, 0, 0}},
    {"FaceFx_Smile", {0, 3.6f, -1}, {0, 0, 0}, 10, 8, 1.2f, 1.2f, 60, 0.2f, 0.0f, 0.2f, {1, 0.6f, 0.75f, 1}, {1, 0.9f, 0.3f, 0}, {0, 0.5f, 0}},
    {"FaceFx_Haha", {0, 3.6f, -1}, {0, 0, 0}, 16, 14, 1.0f, 2.0f, 80, 0.25f, 0.05f, 0.2f, {1, 0.8f, 0.1f, 1}, {1, 0.5f, 0, 0}, {0, -1, 0}},
};

// --- Captions --------------------------------------------------------------------------

SceneObject* Caption(const std::string& name, Transform* canvas, Vec2 pos, Vec2 size, Color back, Color ink, float fontSize,
                     UIText*& text) {
    SceneObject* o = UiObject(name, canvas, {0.5f, 0.5f}, pos, size);
    if (back.a > 0) AddImage(o, back, ImageShape::RoundedRect, false);
    // Lines of any length stay inside the box: wrapped, then shrunk until they fit.
    text = AddLabel(name + "_Text", &o->transform(), {.fontSize = fontSize, .color = ink, .bold = true, .wrap = true});
    text->bestFit = true;
    text->minFontSize = kCaptionMinFont;
    text->gameObject()->GetComponent<UIRect>()->sizeDelta = {-2 * kCaptionPad.x, -2 * kCaptionPad.y};
    text->outlineColor = back.a > 0 ? Color{0, 0, 0, 0} : Color{0, 0, 0, 0.85f};
    return o;
}

// A stack of bands standing in for a gradient: dark at the bottom, clear at the top.
SceneObject* BlackGrad(Transform* canvas) {
    SceneObject* o = UiFill("BlackGrad", canvas);
    constexpr int kBands = 40;
    for (int i = 0; i < kBands; ++i) {
        SceneObject* band = UiObject("Band" + std::to_string(i), &o->transform(), {0.5f, 0.5f}, {0, 0}, {0, 0});
        auto* r = band->GetComponent<UIRect>();
        r->anchorMin = {0, static_cast<float>(i) / kBands};
        r->anchorMax = {1, static_cast<float>(i + 1) / kBands};
        r->sizeDelta = {0, 0};
        AddImage(band, {0, 0, 0, 0.78f * (1.0f - static_cast<float>(i) / kBands)}, ImageShape::Rect, false);
    }
    return o;
}

// --- Settings panel --------------------------------------------------------------------

UIToggle* ToggleRow(const std::string& name, const std::string& caption, Transform* panel, float y) {
    constexpr Vec2 kMid{0.5f, 0.5f};
    SceneObject* row = UiObject(name + "_Row", panel, kMid, {0, y}, {520, 110});
    AddLabel(name + "_Label", &row->transform(),
             {.text = caption, .fontSize = 40, .color = kPanelInk, .wrap = true, .alignment = TextAnchor::MiddleLeft});

    SceneObject* t = UiObject(name, &row->transform(), kMid, {170, 0}, {170, 84});
    auto* tgl = t->AddComponent<UIToggle>();
    SceneObject* on = UiObject(name + "_On", &t->transform(), kMid, {0, 0}, {170, 84});
    AddImage(on, {0.25f, 0.72f, 0.4f, 1}, ImageShape::RoundedRect, true);
    AddLabel(name + "_OnText", &on->transform(), {.text = "ON", .fontSize = 36, .bold = true, .wrap = true});
    SceneObject* off = UiObject(name + "_Off", &t->transform(), kMid, {0, 0}, {170, 84});
    AddImage(off, {0.62f, 0.62f, 0.66f, 1}, ImageShape::RoundedRect, true);
    AddLabel(name + "_OffText", &off->transform(), {.text = "OFF", .fontSize = 36, .bold = true, .wrap = true});

    auto* view = t->AddComponent<UIToggleOnOff>();
    view->tglMe = tgl;
    view->goOn = on;
    view->goOff = off;
    Ref<UIToggleOnOff> v(view);
    tgl->onValueChanged.push_back([v](bool isOn) {
        if (v) v->ChangeValue(isOn);
    });
    return tgl;
}

}  // namespace

FeedbackParts BuildSoundSwitch(Scene& scene) {
    FeedbackParts out;
    // Settings store first, so the managers below find it registered.
    SceneObject* goSettings = SceneObject::Create("SettingsData", nullptr, &scene);
    out.settingsData = goSettings->AddComponent<SettingsData>();

    SceneObject* goSound = SceneObject::Create("SoundMgr", nullptr, &scene);
    auto* sfxSource = goSound->AddComponent<AudioSource>();
    out.soundMgr = goSound->AddComponent<SoundMgr>();
    out.soundMgr->myAs = sfxSource;
    out.soundMgr->acClick01 = Clip("click");
    return out;
}

FeedbackParts BuildFeedback(Scene& scene) {
    FeedbackParts out = BuildSoundSwitch(scene);
    out.soundMgr->acWin = Clip("win");
    out.soundMgr->acMiss = Clip("miss");

    // Music.
    SceneObject* goMusic = SceneObject::Create("MusicMgr", nullptr, &scene);
    auto* bgmSource = goMusic->AddComponent<AudioSource>();
    bgmSource->loop = true;
    // Silent until the switches are applied: the flow may start the track in an earlier
    // first-frame hook than the one that reads the settings.
    bgmSource->SetVolume(0.0f);
    out.musicMgr = goMusic->AddComponent<MusicMgr>();
    out.musicMgr->myAs = bgmSource;
    out.musicMgr->acBg01 = Clip("bgm_01");
    out.musicMgr->acBg02 = Clip("bgm_02");

    // Word lists.
    SceneObject* goWords = SceneObject::Create("WordsDataMgr", nullptr, &scene);
    out.wordsData = goWords->AddComponent<WordsDataMgr>();
    out.xmlLoader = goWords->AddComponent<XmlLoader>();
    out.xmlLoader->wordData = out.wordsData;

    // Effects.
    SceneObject* goFx = SceneObject::Create("FxMgr", nullptr, &scene);
    out.fxMgr = goFx->AddComponent<FxMgr>();
    FxMgr& fx = *out.fxMgr;
    fx.wordsData = out.wordsData;
    for (const FxLook& l : kStageFx) fx.fxList.push_back(MakeFx(scene, l));
    for (const FxLook& l : kFaceFx) fx.faceFxList.push_back(MakeFx(scene, l));

    // The gradient darkens the room, not the stage badge or the result panel.
    SceneObject* grad = UiCanvasRoot("FxGradCanvas", scene, kGradCanvasOrder);
    fx.goBlackGrad = BlackGrad(&grad->transform());
    SceneObject* captions = UiCanvasRoot("FxCanvas", scene, kCaptionCanvasOrder);
    Transform* cv = &captions->transform();
    UIText* text = nullptr;
    fx.goBalloonText = Caption("BalloonText", cv, kBalloonPos, kBalloonSize, {1, 1, 1, 0.96f}, {0.15f, 0.15f, 0.2f, 1}, 40, text);
    fx.txtHelp = text;
    fx.goSuccessText = Caption("SuccessText", cv, {0, 260}, {680, 200}, {0, 0, 0, 0}, {1, 0.84f, 0.2f, 1}, 56, text);
    fx.txtSuccess = text;
    fx.goOuchText = Caption("OuchText", cv, {0, 260}, {680, 200}, {0, 0, 0, 0}, {1, 0.25f, 0.2f, 1}, 56, text);
    fx.txtOuch = text;

    // Settings button and panel.
    SceneObject* settingsCanvas = UiCanvasRoot("SettingsCanvas", scene, kSettingsCanvasOrder);
    Transform* sc = &settingsCanvas->transform();
    SceneObject* goMgr = SceneObject::Create("SettingsMgr", nullptr, &scene);
    out.settingsMgr = goMgr->AddComponent<SettingsMgr>();
    SettingsMgr& sm = *out.settingsMgr;
    // No panel clip: the panel's buttons and toggles click through SoundMgr, once each.
    sm.acClick = nullptr;
    Ref<SettingsMgr> mgr(&sm);

    // The button keeps clear of a notch; the panel's veil covers the whole screen.
    SceneObject* safe = UiFill("SettingsSafeArea", sc);
    safe->AddComponent<UIModify4Notch>();
    MakeButton(&safe->transform(), {.name = "BtnSettings", .anchor = {1, 1}, .pos = {-70, -70}, .size = {110, 110},
                                    .caption = "\u2699", .face = {0.3f, 0.35f, 0.45f, 0.9f}, .fontShare = 0.5f,
                                    .onClick = [mgr] {
                                        if (mgr) mgr->OpenPanSettings();
                                    }});

    // The play statistics' row exists only when there is a collector to share them with; the
    // box grows by a row for it, the rows above moving up and the rest down.
    const bool shareRow = PlayEvents::Available();
    const float grow = shareRow ? kSettingsRowStep : 0.0f, up = grow / 2, down = -grow / 2;
    SceneObject* pan = UiFill("PanSettings", sc);
    AddImage(pan, {0, 0, 0, 0.55f}, ImageShape::Rect, true);  // blocks taps to what lies below
    SceneObject* box = UiObject("PanSettings_Box", &pan->transform(), {0.5f, 0.5f}, {0, 0}, {600, 760 + grow});
    AddImage(box, {0.97f, 0.96f, 0.93f, 1}, ImageShape::RoundedRect, true);
    SceneObject* title = UiObject("PanSettings_Title", &box->transform(), {0.5f, 0.5f}, {0, 305 + up}, {500, 80});
    AddText(title, {.text = "Settings", .fontSize = 52, .color = kPanelInk, .bold = true, .wrap = true});
    sm.goPanSettings = pan;
    sm.tglHaptic = ToggleRow("TglHaptic", "Vibration", &box->transform(), 210 + up);
    sm.tglSound = ToggleRow("TglSound", "Sound", &box->transform(), 80 + up);
    sm.tglBgm = ToggleRow("TglBgm", "Music", &box->transform(), -50 + up);
    if (shareRow) sm.tglShare = ToggleRow("TglShare", "Share play\nstatistics", &box->transform(), -50 + down);

    // The logged-in user's picture and first name; hidden until a login brings them.
    SceneObject* profile = UiObject("PanSettings_Profile", &box->transform(), {0.5f, 0.5f}, {0, -170 + down}, {520, 110});
    SceneObject* pic = UiObject("PanSettings_ProfilePic", &profile->transform(), {0.5f, 0.5f}, {-212, 0}, {96, 96});
    out.imgUserPic = AddImage(pic, {1, 1, 1, 1}, ImageShape::RoundedRect, false);
    pic->SetActive(false);
    out.txtUserName = AddLabel("PanSettings_ProfileName", &profile->transform(),
                               {.fontSize = 40, .color = kPanelInk, .bold = true, .wrap = true, .alignment = TextAnchor::MiddleLeft});
    // Right of the picture: the stretched rect loses 124 units on its left.
    UIRect* nameRect = out.txtUserName->gameObject()->GetComponent<UIRect>();
    nameRect->sizeDelta = {-124, 0};
    nameRect->anchoredPosition = {62, 0};
    profile->SetActive(false);
    out.goUserProfile = profile;
    sm.tglHaptic->onValueChanged.push_back([mgr](bool on) {
        if (mgr) mgr->OnChangeHaptic(on);
    });
    sm.tglSound->onValueChanged.push_back([mgr](bool on) {
        if (mgr) mgr->OnChangeSound(on);
    });
    sm.tglBgm->onValueChanged.push_back([mgr](bool on) {
        if (mgr) mgr->OnChangeMusic(on);
    });
    if (UIToggle* share = sm.tglShare.Get())
        share->onValueChanged.push_back([mgr](bool on) {
            if (mgr) mgr->OnChangeShare(on);
        });
    // Only the sound toggle clicks (heard when it switches sound on); the music toggle is heard
    // in the music itself and the vibration toggle in its vibration.
    AddClick(sm.tglSound.Get());
    MakeButton(&box->transform(), {.name = "BtnCloseSettings", .pos = {0, -300 + down}, .size = {260, 96}, .caption = "Close",
                                   .face = {0.85f, 0.4f, 0.35f, 1}, .fontShare = 0.5f, .onClick = [mgr] {
                                       if (mgr) mgr->ClosePanSettings();
                                   }});

    return out;
}

}  // namespace ps
