// The play scene "GamePlay": the stage flow, the progress store, the social glue and the UI
// around a stage (level badge, skin overlays, Skip, the result panel with Next and Retry).
// The aim panel and the feedback objects come from their own builders (AimPart, FeedbackPart).
#include <string>

#include "aim/AimConMgr.h"
#include "aim/NeedleCon.h"
#include "flow/GameMgr.h"
#include "flow/ResultCard.h"
#include "flow/StageLoader.h"
#include "flow/UIModify4Notch.h"
#include "platform/Camera.h"
#include "platform/Layers.h"
#include "platform/LaunchOptions.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Scene.h"
#include "platform/SceneManager.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"
#include "progress/PlayData.h"
#include "progress/SaveNotice.h"
#include "scenes/GamePlayScene.h"
#include "scenes/UiBuild.h"
#include "scenes/AimPanelBuilder.h"
#include "scenes/CharCatalogueBuilder.h"
#include "scenes/FeedbackBuilder.h"
#include "scenes/TestPanelBuilder.h"
#include "tools/testers/TestMgr.h"
#include "services/FacebookMgr.h"
#include "services/ServicesBuilder.h"
#include "scenes/GameRegistry.h"

namespace ps {
namespace {

// After the last stage play resumes here: stages 1-10 teach the taps with big, slow targets,
// so a returning player skips them and meets the ramp towards the floors at 30, 40 and 50.
constexpr int kBeginStage = 11;

constexpr int kPlayCanvasOrder = 20;  // over the aim hint, under captions and settings

// Palette: warm clinic paper, coral accents, dark cocoa text.
constexpr Color kPaper{0.99f, 0.96f, 0.92f, 1};
constexpr Color kCoral{0.89f, 0.36f, 0.33f, 1};
constexpr Color kCocoa{0.27f, 0.2f, 0.2f, 1};
constexpr Color kMint{0.3f, 0.7f, 0.58f, 1};
constexpr Color kShadow{0.2f, 0.12f, 0.1f, 0.18f};
constexpr Color kCard{1, 1, 1, 1};
constexpr Color kSkin{0.96f, 0.8f, 0.69f, 0};       // alpha 0: shown only while fading
constexpr Color kSkinCover{0.98f, 0.86f, 0.77f, 0};

// A full-screen image that never takes the pointer.
UIImage* Overlay(const std::string& name, Transform* parent, Color color) {
    return AddImage(UiFill(name, parent), color, ImageShape::Rect, false);
}

// The play scene's buttons: rounded, with a soft drop shadow; the handler runs on the GameMgr
// while it lives.
SceneObject* PlayButton(Transform* parent, ButtonDef def, GameMgr* gm, void (GameMgr::*onClick)()) {
    def.ink = kPaper;
    def.shadow = true;
    def.shadowColor = kShadow;
    def.onClick = [target = Ref<GameMgr>(gm), onClick] {
        if (GameMgr* g = target.Get()) (g->*onClick)();
    };
    return MakeButton(parent, def)->gameObject();
}

// The aim panel (UI camera, lines, target marker, needle) and the feedback objects
// (effects, captions, sound, music, settings) come from their own builders.
void AimPart(Scene& scene, GameMgr* gm, SettingsMgr* settings) {
    const AimPanelParts aim = BuildAimPanel(scene, gm, settings);
    gm->aimConMgr = aim.aimConMgr;
    gm->needleCon = aim.needleCon;
    gm->trTargetPos = aim.trTargetPos;
}


}  // namespace

void BuildGamePlay(Scene& scene) {
    // Behind everything: a soft backdrop while no character scene draws.
    SceneObject* backObj = SceneObject::Create("PlayBackCam", nullptr, &scene);
    auto* back = backObj->AddComponent<Camera>();
    back->orthographic = true;
    back->depth = -100;
    back->cullingMask = 0;
    back->backgroundColor = kPaper;

    SceneObject* gmObj = SceneObject::Create("GameMgr", nullptr, &scene);
    auto* gm = gmObj->AddComponent<GameMgr>();
    // The stages are the files present, numbered from 1 up to the first gap: a stage the
    // editor adds is played after the last one without a change to the code.
    gm->maxStage = StageLoader::CountStageFiles();
    if (gm->maxStage < 1) {
        Log::Write(" GamePlay: no stage files (Stage_00000001.json, ...) in " + Resources::PathOf("Resources/StageFile"));
        gm->maxStage = 1;
    }
    // After the last stage the game goes on at an early one, or at 1 with fewer stages.
    gm->beginStage = kBeginStage <= gm->maxStage ? kBeginStage : 1;

    SceneObject* loaderObj = SceneObject::Create("StageLoader", nullptr, &scene);
    auto* loader = loaderObj->AddComponent<StageLoader>();
    loader->gameMgr = gm;
    loader->bEdit = false;
    gm->stageLoader = loader;

    SceneObject* pdObj = SceneObject::Create("PlayData", nullptr, &scene);
    pdObj->AddComponent<PlayData>()->maxStage = 0;  // 0: take GameMgr's

    FacebookMgr* fb = BuildServices(scene).fbMgr;
    gm->fbMgr = fb;

    const FeedbackParts feedback = BuildFeedback(scene);
    fb->goUserProfile = feedback.goUserProfile;
    fb->txtUserName = feedback.txtUserName;
    fb->imgUserPic = feedback.imgUserPic;
    AimPart(scene, gm, feedback.settingsMgr);
    BuildCharCatalogue(scene);

    // --- UI ----------------------------------------------------------------------------
    SceneObject* canvasObj = UiCanvasRoot("PlayCanvas", scene, kPlayCanvasOrder);
    canvasObj->GetComponent<UICanvas>()->referenceResolution = {720, 1280};
    Transform* root = &canvasObj->transform();

    // The skins cover the whole screen, notch included; the cover lies above the backdrop
    // so the backdrop's jump to full alpha under it never shows.
    gm->imgBgSkin = Overlay("BgSkin", root, kSkin);
    gm->imgCoverSkin = Overlay("CoverSkin", root, kSkinCover);

    SceneObject* safe = UiFill("SafeArea", root);
    safe->AddComponent<UIModify4Notch>();
    Transform* area = &safe->transform();

    // Level badge, top centre: a small caption over the stage number.
    SceneObject* badgeShadow = UiObject("LevelShadow", area, {0.5f, 1}, {0, -92}, {200, 112});
    AddImage(badgeShadow, kShadow, ImageShape::RoundedRect, false);
    SceneObject* badge = UiObject("LevelBadge", area, {0.5f, 1}, {0, -86}, {200, 112});
    AddImage(badge, kCard, ImageShape::RoundedRect, false);
    SceneObject* caption = UiObject("LevelCaption", &badge->transform(), {0.5f, 1}, {0, -22}, {200, 30});
    AddText(caption, {.text = "STAGE", .fontSize = 22, .color = kCoral, .bold = true, .wrap = true});
    SceneObject* level = UiObject("txtLevel", &badge->transform(), {0.5f, 0}, {0, 38}, {200, 64});
    gm->txtLevel = AddText(level, {.text = "1", .fontSize = 54, .color = kCocoa, .bold = true});

    // Skip, bottom right, out of the aim's way.
    SceneObject* skip = PlayButton(area, {.name = "Skip", .anchor = {1, 0}, .pos = {-110, 96}, .size = {170, 78}, .caption = "Skip",
                                    .face = kCocoa},
                                   gm, &GameMgr::BtnOnSkip);
    skip->SetActive(false);
    gm->goBtnSkip = skip;

    // Result panel: a dim veil that holds the pointer and a card with a title over Next (and
    // Retry after a loss); the card lays itself out each time the panel shows.
    SceneObject* panel = UiFill("PanBtn", area);
    AddImage(panel, Color{0.15f, 0.1f, 0.1f, 0.35f}, ImageShape::Rect, true);
    const Vec2 cardSize{ResultCard::kWidth, ResultCard::kLossHeight};
    SceneObject* cardShadow = UiObject("CardShadow", &panel->transform(), {0.5f, 0.42f}, {0, -8}, cardSize);
    AddImage(cardShadow, kShadow, ImageShape::RoundedRect, false);
    SceneObject* card = UiObject("Card", &panel->transform(), {0.5f, 0.42f}, {0, 0}, cardSize);
    AddImage(card, kCard, ImageShape::RoundedRect, false);
    SceneObject* title = UiObject("ResultTitle", &card->transform(), {0.5f, 0.5f}, {0, 0}, {420, 64});
    UIText* titleText = AddText(title, {.text = "", .fontSize = 46, .color = kCocoa, .bold = true});
    SceneObject* next = PlayButton(&card->transform(), {.name = "Next", .size = {360, ResultCard::kButtonHeight}, .caption = "Next", .face = kMint},
                                   gm, &GameMgr::BtnOnNext);
    SceneObject* retry = PlayButton(&card->transform(),
                                    {.name = "Retry", .size = {360, ResultCard::kButtonHeight}, .caption = "Retry", .face = kCoral},
                                    gm, &GameMgr::BtnOnRetry);
    auto* layout = panel->AddComponent<ResultCard>();
    layout->gameMgr = gm;
    layout->rcCard = card->GetComponent<UIRect>();
    layout->rcCardShadow = cardShadow->GetComponent<UIRect>();
    layout->txtTitle = titleText;
    layout->rcNext = next->GetComponent<UIRect>();
    layout->rcRetry = retry->GetComponent<UIRect>();
    layout->lossInk = kCoral;
    layout->Layout(false);
    panel->transform().SetAsFirstSibling();  // the level badge stays bright over the veil
    gm->goPanBtn = panel;
    gm->goBtnNext = next;
    gm->goBtnRetry = retry;
    panel->SetActive(false);

    // No stage can be played: a message over the whole play canvas, badge included.
    SceneObject* noStage = UiFill("NoStageMsg", root);
    AddImage(noStage, kPaper, ImageShape::Rect, true);
    SceneObject* noStageBox = UiFill("NoStageText", &noStage->transform());
    noStageBox->GetComponent<UIRect>()->sizeDelta = {-120, -400};
    gm->txtNoStage = AddText(noStageBox, {.text = "No stage can be played", .fontSize = 44, .color = kCocoa, .bold = true, .wrap = true});
    gm->txtNoStage->bestFit = true;
    gm->goNoStage = noStage;
    noStage->SetActive(false);

    // The cannot-save notice, top centre under the badge, over the result panel: shown while
    // the store cannot write, gone once a save goes through. It never takes the pointer.
    SceneObject* noticeMgr = UiFill("SaveNoticeMgr", area);
    auto* saveNotice = noticeMgr->AddComponent<SaveNotice>();
    SceneObject* notice = UiObject("SaveNotice", &noticeMgr->transform(), {0.5f, 1}, {0, -206}, {640, 84});
    AddImage(notice, Color{kCocoa.r, kCocoa.g, kCocoa.b, 0.92f}, ImageShape::RoundedRect, false);
    SceneObject* noticeText = UiObject("txtSaveNotice", &notice->transform(), {0.5f, 0.5f}, {0, 0}, {600, 76});
    saveNotice->txtNotice = AddText(noticeText, {.text = "", .fontSize = 26, .color = kPaper, .bold = true, .wrap = true});
    saveNotice->goNotice = notice;
    notice->SetActive(false);

    // Players never see the testers' panel, its "T" button or its service buttons.
    if (LaunchOptions::testers) {
        Ref<TestMgr> testMgr(BuildTestPanel(scene, gm));
        gm->AddInputBlocker([testMgr] { return testMgr && testMgr->bOpened; });
    }
}

void RegisterGamePlayScene() {
    SceneManager::Register("GamePlay", BuildGamePlay);
}

}  // namespace ps
