// The boot scene: title, loading bar and caption while "GamePlay" loads behind them.
#include "flow/DontDestroy.h"
#include "flow/ExitMgr.h"
#include "flow/IntroMgr.h"
#include "flow/UILoadingText.h"
#include "flow/UIModify4Notch.h"
#include "platform/Camera.h"
#include "platform/Scene.h"
#include "platform/SceneManager.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"
#include "scenes/UiBuild.h"
#include "scenes/GameRegistry.h"

namespace ps {
namespace {

// Builds back to front: camera, canvas, texts and bar, then IntroMgr, which is handed the fill
// image and so has to come after it.
void BuildBoot(Scene& scene) {
    SceneObject* camObj = SceneObject::Create("BootCam");
    auto* cam = camObj->AddComponent<Camera>();
    // No image covers the whole canvas, so this background colour is the backdrop of the screen.
    cam->orthographic = true;
    cam->backgroundColor = {0.98f, 0.93f, 0.88f, 1};

    SceneObject* canvasObj = UiCanvasRoot("Canvas", scene, 0);

    // Everything sits inside the safe area.
    SceneObject* safe = UiFill("SafeArea", &canvasObj->transform());
    safe->AddComponent<UIModify4Notch>();

    // Anchors are fractions of the safe area, counted from its bottom, so the texts and the bar
    // move with it.
    SceneObject* title = UiObject("Title", &safe->transform(), {0.5f, 0.62f}, {0, 0}, {640, 160});
    AddText(title, {.text = "Pinsmith", .fontSize = 110, .color = {0.78f, 0.2f, 0.22f, 1}, .bold = true, .wrap = true});

    SceneObject* sub = UiObject("Subtitle", &safe->transform(), {0.5f, 0.54f}, {0, 0}, {640, 60});
    AddText(sub, {.text = "one tap, one needle, one happy patient", .fontSize = 30, .color = {0.35f, 0.3f, 0.3f, 1}, .wrap = true});

    SceneObject* barBack = UiObject("ProgressBack", &safe->transform(), {0.5f, 0.2f}, {0, 0}, {520, 36});
    AddImage(barBack, {0.85f, 0.8f, 0.76f, 1}, ImageShape::RoundedRect, true);
    // The fill leaves a 4 unit rim of its back on each side: (520 - 512) / 2 across, (36 - 28) / 2
    // down.
    SceneObject* bar = UiObject("ProgressBar", &barBack->transform(), {0.5f, 0.5f}, {0, 0}, {512, 28});
    UIImage* fill = AddImage(bar, {0.86f, 0.3f, 0.3f, 1}, ImageShape::RoundedRect, true);
    fill->fillMethod = FillMethod::Horizontal;
    fill->fillAmount = 0.0f;

    // Shares the bar's anchor but sits 60 units lower; with half heights of 18 and 25 that leaves
    // a gap of 17.
    SceneObject* caption = UiObject("LoadingText", &safe->transform(), {0.5f, 0.2f}, {0, -60}, {520, 50});
    AddText(caption, {.fontSize = 30, .color = {0.4f, 0.35f, 0.35f, 1}, .wrap = true});
    // The label is created without text; its lines are listed here and differ only in their
    // trailing dots, zero to three.
    auto* loading = caption->AddComponent<UILoadingText>();
    loading->strList = {"Warming the needles", "Warming the needles.", "Warming the needles..", "Warming the needles..."};

    SceneObject* intro = SceneObject::Create("IntroMgr");
    intro->AddComponent<IntroMgr>()->imgProgressBar = Ref<UIImage>(fill);

    // The back key quits from every scene: this object outlives the boot scene.
    SceneObject* shell = SceneObject::Create("AppShell");
    shell->AddComponent<DontDestroy>();
    shell->AddComponent<ExitMgr>();
}

}  // namespace

// Has to run before "Boot" is loaded by name.
void RegisterBootScene() {
    SceneManager::Register("Boot", BuildBoot);
}

}  // namespace ps
