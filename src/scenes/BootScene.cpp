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

void BuildBoot(Scene&) {
    SceneObject* camObj = SceneObject::Create("BootCam");
    auto* cam = camObj->AddComponent<Camera>();
    cam->orthographic = true;
    cam->backgroundColor = {0.98f, 0.93f, 0.88f, 1};

    SceneObject* canvasObj = SceneObject::Create("Canvas");
    canvasObj->layer = 5;
    canvasObj->AddComponent<UICanvas>();
    canvasObj->AddComponent<UIRect>()->Stretch();

    // Everything sits inside the safe area.
    SceneObject* safe = SceneObject::Create("SafeArea", &canvasObj->transform());
    safe->AddComponent<UIRect>()->Stretch();
    safe->AddComponent<UIModify4Notch>();

    SceneObject* title = UiObject("Title", &safe->transform(), {0.5f, 0.62f}, {0, 0}, {640, 160});
    auto* tt = title->AddComponent<UIText>();
    tt->text = "Pinsmith";
    tt->fontSize = 110;
    tt->bold = true;
    tt->color = {0.78f, 0.2f, 0.22f, 1};

    SceneObject* sub = UiObject("Subtitle", &safe->transform(), {0.5f, 0.54f}, {0, 0}, {640, 60});
    auto* st = sub->AddComponent<UIText>();
    st->text = "one tap, one needle, one happy patient";
    st->fontSize = 30;
    st->color = {0.35f, 0.3f, 0.3f, 1};

    SceneObject* barBack = UiObject("ProgressBack", &safe->transform(), {0.5f, 0.2f}, {0, 0}, {520, 36});
    auto* back = barBack->AddComponent<UIImage>();
    back->shape = ImageShape::RoundedRect;
    back->color = {0.85f, 0.8f, 0.76f, 1};
    SceneObject* bar = UiObject("ProgressBar", &barBack->transform(), {0.5f, 0.5f}, {0, 0}, {512, 28});
    auto* fill = bar->AddComponent<UIImage>();
    fill->shape = ImageShape::RoundedRect;
    fill->color = {0.86f, 0.3f, 0.3f, 1};
    fill->fillMethod = FillMethod::Horizontal;
    fill->fillAmount = 0.0f;

    SceneObject* caption = UiObject("LoadingText", &safe->transform(), {0.5f, 0.2f}, {0, -60}, {520, 50});
    auto* ct = caption->AddComponent<UIText>();
    ct->fontSize = 30;
    ct->color = {0.4f, 0.35f, 0.35f, 1};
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

void RegisterBootScene() {
    SceneManager::Register("Boot", BuildBoot);
}

}  // namespace ps
