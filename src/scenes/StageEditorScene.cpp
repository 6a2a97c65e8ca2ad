// The stage editor scene "StageEditor" (`pinsmith --editor`): the patient stands where the
// close-up finds it in play, seen by the overview camera or by a zoom camera built like the
// character scene's; the UI camera, target area and marker follow the aim panel's layout, so a
// target placed here lands where the game draws it. Panels at the top and bottom hold the
// values the author sets and one button per editor operation, named after it ("Ready",
// "Save", ...) so input scripts can click them.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "aim/AimConMgr.h"
#include "flow/Data4StageFile.h"
#include "flow/ExitMgr.h"
#include "flow/StageLoader.h"
#include "patient/CharCamCon.h"
#include "patient/CharDataMgr.h"
#include "platform/Camera.h"
#include "platform/Layers.h"
#include "platform/LaunchOptions.h"
#include "platform/Mesh.h"
#include "platform/Resources.h"
#include "platform/Scene.h"
#include "platform/SceneManager.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"
#include "platform/physics/BoxCollider2D.h"
#include "scenes/ButtonClick.h"
#include "scenes/UiBuild.h"
#include "scenes/AimPanelBuilder.h"
#include "scenes/CharCatalogueBuilder.h"
#include "scenes/FeedbackBuilder.h"
#include "tools/editor/MoveHelper4Edit.h"
#include "tools/editor/StageEditor.h"
#include "tools/editor/UIItem4TargetList.h"
#include "tools/editor/UITargetList4Edit.h"
#include "scenes/GameRegistry.h"
#include "flow/GameLaunch.h"

namespace ps {
namespace {

// --- Tuning --------------------------------------------------------------------------------

// Where the patient stands at the close-up in play: x = 0 on the walk line, turned to the front.
const Vec3 kPatientPos{0.0f, 0.0f, -0.5f};
const Vec3 kPatientTurn{0.0f, 180.0f, 0.0f};
// The character scene's zoom camera position (a stage without its own uses it).
const Vec3 kZoomCamDefault{0.0f, 1.1f, -1.7f};
// The zoom camera lines up with the aim panel's UI camera (see AimPanelBuilder.h).
const float kCamFov = 2.0f * std::atan(kAimCamSize / AimConMgr::kPanelDepth) * 180.0f / 3.14159265f;
// The aim's sweep limits: a target outside them could never be hit.
constexpr float kAreaHalfWidth = kAimLimitX;  // the target area is what the lines can reach
constexpr float kAreaHalfHeight = kAimLimitY;
constexpr float kMarkerRadius = 0.25f;
constexpr float kZoomNudge = 0.02f;  // metres per key press

// Authoring steps of the panel buttons.
constexpr float kMoveTimeStep = 0.5f;
constexpr float kScaleStep = 0.1f;
constexpr float kRotStep = 5.0f;
constexpr float kDefaultMoveTime = 3.5f;

constexpr int kCanvasOrder = 20;
constexpr float kCanvasHeight = 1280.0f;  // the canvas's reference height
constexpr float kGameAspect = 720.0f / 1280.0f;
constexpr float kFrameWidth = 0.04f;        // aim panel units
constexpr Vec4 kFrameColor{1.0f, 1.0f, 1.0f, 0.7f};
constexpr float kTopPanelHeight = 336.0f;
constexpr float kBottomPanelHeight = 354.0f;
constexpr float kRowHeight = 50.0f;

constexpr Vec4 kFloor{0.78f, 0.64f, 0.48f, 1};
constexpr Vec4 kWall{0.83f, 0.92f, 0.88f, 1};
constexpr Vec4 kWallTrim{0.62f, 0.78f, 0.74f, 1};
constexpr Vec4 kAreaColor{0.3f, 0.6f, 1.0f, 0.12f};
constexpr Vec4 kMarkerColor{0.95f, 0.1f, 0.1f, 0.55f};
constexpr Vec4 kMarkerRing{0.95f, 0.15f, 0.15f, 0.95f};
constexpr Vec4 kMarkerCross{1.0f, 0.9f, 0.2f, 1.0f};
constexpr Color kPanel{0.09f, 0.1f, 0.13f, 0.95f};
constexpr Color kStatusBack{0.0f, 0.0f, 0.0f, 0.45f};
constexpr Color kButton{0.24f, 0.45f, 0.74f, 1};
constexpr Color kButtonPose{0.55f, 0.33f, 0.62f, 1};
constexpr Color kButtonSave{0.22f, 0.62f, 0.4f, 1};
constexpr Color kToggleOff{0.42f, 0.42f, 0.46f, 1};
constexpr Color kInk{1, 1, 1, 1};
constexpr Color kDim{0.75f, 0.8f, 0.85f, 1};
constexpr Color kListMark{1.0f, 0.9f, 0.2f, 1};

// --- Pieces --------------------------------------------------------------------------------

UIText* Label(const std::string& name, Transform* parent, Vec2 anchor, Vec2 pos, Vec2 size, const std::string& text,
              float fontSize, Color color) {
    return AddText(UiObject(name, parent, anchor, pos, size), {.text = text, .fontSize = fontSize, .color = color});
}

// The editor's buttons: `onClick` runs while the editor lives; wide buttons take a smaller caption.
SceneObject* Button(const std::string& name, Transform* parent, Vec2 anchor, Vec2 pos, Vec2 size, const std::string& caption,
                    Color face, StageEditor* editor, std::function<void(StageEditor&)> onClick) {
    return MakeButton(parent, {.name = name,
                               .anchor = anchor,
                               .pos = pos,
                               .size = size,
                               .caption = caption,
                               .face = face,
                               .ink = kInk,
                               .fontSize = std::min(size.x > 120.0f ? 24.0f : 26.0f, size.y * 0.5f),
                               .onClick = [target = Ref<StageEditor>(editor), onClick] {
                                   if (StageEditor* e = target.Get()) onClick(*e);
                               }})
        ->gameObject();
}

// A value shown between two buttons: "<" name ">" or "-" value "+".
UIText* Stepper(const std::string& prev, const std::string& next, const std::string& valueName, Transform* parent, Vec2 anchor,
                float y, float x0, float valueWidth, const char* prevCaption, const char* nextCaption, StageEditor* editor,
                std::function<void(StageEditor&)> onPrev, std::function<void(StageEditor&)> onNext) {
    constexpr float kStepWidth = 60.0f;
    Button(prev, parent, anchor, {x0 + kStepWidth * 0.5f, y}, {kStepWidth, kRowHeight}, prevCaption, kButton, editor, onPrev);
    const float vx = x0 + kStepWidth + 6.0f + valueWidth * 0.5f;
    UIText* value = Label(valueName, parent, anchor, {vx, y}, {valueWidth, kRowHeight}, "", 26, kInk);
    value->bestFit = true;  // whole names ("Spot_Shoulder_L", "ChubbyMan_Controller"), shrunk to the slot
    Button(next, parent, anchor, {x0 + kStepWidth + 12.0f + valueWidth + kStepWidth * 0.5f, y}, {kStepWidth, kRowHeight},
           nextCaption, kButton, editor, onNext);
    return value;
}

Camera* RoomCamera(Scene& scene, const std::string& name, const Vec3& pos) {
    SceneObject* o = SceneObject::Create(name, nullptr, &scene);
    o->transform().SetPosition(pos);
    auto* cam = o->AddComponent<Camera>();
    cam->orthographic = false;
    cam->fieldOfView = kCamFov;
    cam->nearClip = 0.05f;
    cam->farClip = 30.0f;
    cam->backgroundColor = {0.93f, 0.96f, 0.95f, 1};
    cam->cullingMask = Layers::kAll & ~(1u << Layers::kUI);
    return cam;
}

void Room(Scene& scene) {
    Transform* room = &SceneObject::Create("Room", nullptr, &scene)->transform();
    auto box = [room](const char* name, const Vec3& pos, const Vec3& size, const Vec4& color) {
        SceneObject* o = SceneObject::Create(name, room);
        o->transform().SetLocalPosition(pos);
        o->AddComponent<MeshRenderer>()->mesh = MakeBoxMesh(size, color);
    };
    box("Floor", {-0.5f, -0.05f, -0.95f}, {9.0f, 0.1f, 5.1f}, kFloor);
    box("BackWall", {-0.5f, 1.6f, 1.65f}, {9.0f, 3.2f, 0.1f}, kWall);
    box("Skirting", {-0.5f, 0.06f, 1.58f}, {9.0f, 0.12f, 0.04f}, kWallTrim);
    box("DadoRail", {-0.5f, 0.95f, 1.59f}, {9.0f, 0.05f, 0.03f}, kWallTrim);
}

SceneObject* Flat(const std::string& name, Transform* parent, Scene* scene, const Vec3& pos, std::shared_ptr<Mesh> mesh) {
    SceneObject* o = SceneObject::Create(name, parent, scene);
    o->layer = Layers::kUI;
    o->transform().SetLocalPosition(pos);
    auto* r = o->AddComponent<MeshRenderer>();
    r->mesh = std::move(mesh);
    r->lit = false;
    r->transparent = true;
    return o;
}

// The first stage number without a file, so a fresh editor never starts on an existing stage.
int FirstFreeStage() {
    namespace fs = std::filesystem;
    const std::string folder = Resources::DataFolder() + "/Resources/StageFile";
    std::error_code ec;
    for (int n = StageEditor::kMinStageNumber; n < StageEditor::kMaxStageNumber; ++n)
        if (!fs::exists(folder + "/" + SwDataFormat::StageFileName(n) + ".json", ec)) return n;
    return StageEditor::kMaxStageNumber;
}

// --- Panels --------------------------------------------------------------------------------

// A bar across the canvas at its top (edge 1) or bottom (edge 0); a press that starts on it
// works the panel, not the marker.
Transform* PanelBar(const std::string& name, Transform* canvas, float edge, float height, StageEditor* ed) {
    SceneObject* panel = UiObject(name, canvas, {0.5f, edge}, {0, 0}, {0, height});
    auto* rect = panel->GetComponent<UIRect>();
    rect->anchorMin = {0, edge};
    rect->anchorMax = {1, edge};
    rect->pivot = {0.5f, edge};
    AddImage(panel, kPanel, ImageShape::Rect, true);
    ed->rcPanels.emplace_back(rect);
    return &panel->transform();
}

void TopPanel(Transform* canvas, StageEditor* ed) {
    Transform* p = PanelBar("PanTop", canvas, 1.0f, kTopPanelHeight, ed);
    const Vec2 top{0.5f, 1.0f};

    // Two lines at most: long messages (the start hint) wrap and shrink to the box.
    SceneObject* status = UiObject("StatusBack", p, top, {0, -36}, {704, 62});
    AddImage(status, kStatusBack, ImageShape::RoundedRect, false);
    ed->txtMsg = Label("txtMsg", p, top, {0, -36}, {690, 58}, StageEditor::kMsgStartHint, 24, kInk);
    ed->txtMsg->wrap = true;
    ed->txtMsg->bestFit = true;
    ed->txtMsg->minFontSize = 14;
    ed->txtStageRange = Label("txtStageRange", p, top, {0, -86}, {700, 30}, "", 20, kListMark);
    ed->txtStageRange->bestFit = true;

    float y = -130;
    Label("StageCaption", p, top, {-300, y}, {110, kRowHeight}, "Stage", 24, kDim);
    Button("StageDown10", p, top, {-205, y}, {70, kRowHeight}, "-10", kButton, ed, [](StageEditor& e) { e.StepStage(-10); });
    Button("StageDown", p, top, {-130, y}, {64, kRowHeight}, "-", kButton, ed, [](StageEditor& e) { e.StepStage(-1); });
    ed->txtStage = Label("txtStage", p, top, {-30, y}, {136, kRowHeight}, "", 24, kInk);
    ed->txtStage->bestFit = true;
    Button("StageUp", p, top, {70, y}, {64, kRowHeight}, "+", kButton, ed, [](StageEditor& e) { e.StepStage(1); });
    Button("StageUp10", p, top, {145, y}, {70, kRowHeight}, "+10", kButton, ed, [](StageEditor& e) { e.StepStage(10); });
    Button("Load", p, top, {280, y}, {140, kRowHeight}, "Load", kButtonSave, ed, [](StageEditor& e) { e.BtnOn_Load(); });

    y -= 58;
    Label("ModelCaption", p, top, {-300, y}, {110, kRowHeight}, "Model", 24, kDim);
    ed->txtModel = Stepper("ModelPrev", "ModelNext", "txtModel", p, top, y, -240, 330, "<", ">", ed,
                           [](StageEditor& e) { e.CycleModel(-1); }, [](StageEditor& e) { e.CycleModel(1); });

    y -= 58;
    Label("ControllerCaption", p, top, {-300, y}, {110, kRowHeight}, "Control", 24, kDim);
    ed->txtController = Stepper("ControllerPrev", "ControllerNext", "txtController", p, top, y, -240, 330, "<", ">", ed,
                                [](StageEditor& e) { e.CycleController(-1); }, [](StageEditor& e) { e.CycleController(1); });

    y -= 58;
    Label("MoveTimeCaption", p, top, {-300, y}, {110, kRowHeight}, "Time", 24, kDim);
    ed->txtMoveTime = Stepper("MoveTimeDown", "MoveTimeUp", "txtMoveTime", p, top, y, -240, 120, "-", "+", ed,
                              [](StageEditor& e) { e.StepMoveTime(-kMoveTimeStep); },
                              [](StageEditor& e) { e.StepMoveTime(kMoveTimeStep); });

    // Sick motion: the "on" face covers the "off" face while the toggle is on.
    SceneObject* tglObj = UiObject("SickMotion", p, top, {220, y}, {220, kRowHeight});
    auto* tgl = tglObj->AddComponent<UIToggle>();
    tgl->targetGraphic = AddImage(tglObj, kToggleOff, ImageShape::RoundedRect, true);
    Label("SickMotionOffText", &tglObj->transform(), {0.5f, 0.5f}, {0, 0}, {220, kRowHeight}, "Sick motion: off", 24, kInk);
    SceneObject* on = UiObject("SickMotionOn", &tglObj->transform(), {0.5f, 0.5f}, {0, 0}, {220, kRowHeight});
    AddImage(on, kButtonSave, ImageShape::RoundedRect, false);
    Label("SickMotionOnText", &on->transform(), {0.5f, 0.5f}, {0, 0}, {220, kRowHeight}, "Sick motion: on", 24, kInk);
    tgl->graphic = on;
    tgl->SetIsOnWithoutNotify(ed->bSickMotion);
    Ref<StageEditor> target(ed);
    tgl->onValueChanged.push_back([target](bool isOn) {
        if (StageEditor* e = target.Get()) e->SetSickMotion(isOn);
    });
    AddClick(tgl);
    ed->tglSickMotion = tgl;
}

void BottomPanel(Transform* canvas, StageEditor* ed) {
    Transform* p = PanelBar("PanBottom", canvas, 0.0f, kBottomPanelHeight, ed);
    const Vec2 bottom{0.5f, 0.0f};

    float y = 320;
    Label("PartCaption", p, bottom, {-322, y}, {60, kRowHeight}, "Part", 24, kDim);
    ed->txtPart = Stepper("PartPrev", "PartNext", "txtPart", p, bottom, y, -290, 170, "<", ">", ed,
                          [](StageEditor& e) { e.CyclePart(-1); }, [](StageEditor& e) { e.CyclePart(1); });
    Button("ScaleDown", p, bottom, {50, y}, {74, kRowHeight}, "S-", kButtonPose, ed, [](StageEditor& e) { e.NudgePartScale(-kScaleStep); });
    Button("ScaleUp", p, bottom, {130, y}, {74, kRowHeight}, "S+", kButtonPose, ed, [](StageEditor& e) { e.NudgePartScale(kScaleStep); });
    Button("RotDown", p, bottom, {210, y}, {74, kRowHeight}, "R-", kButtonPose, ed, [](StageEditor& e) { e.NudgePartRotZ(-kRotStep); });
    Button("RotUp", p, bottom, {290, y}, {74, kRowHeight}, "R+", kButtonPose, ed, [](StageEditor& e) { e.NudgePartRotZ(kRotStep); });

    y -= 64;
    const Vec2 wide{165, 54};
    Button("ReadyGood", p, bottom, {-270, y}, wide, "Take Good", kButtonPose, ed, [](StageEditor& e) { e.BtnOn_ReadyGood(); });
    Button("ReadySick", p, bottom, {-90, y}, wide, "Take Sick", kButtonPose, ed, [](StageEditor& e) { e.BtnOn_ReadySick(); });
    Button("ReadyMiss", p, bottom, {90, y}, wide, "Take Miss", kButtonPose, ed, [](StageEditor& e) { e.BtnOn_ReadyMiss(); });

    y -= 64;
    Button("ShowGood", p, bottom, {-270, y}, wide, "Show Good", kButtonPose, ed, [](StageEditor& e) { e.BtnOn_ShowGood(); });
    Button("ShowSick", p, bottom, {-90, y}, wide, "Show Sick", kButtonPose, ed, [](StageEditor& e) { e.BtnOn_ShowSick(); });

    y -= 64;
    Button("MakeCharacter", p, bottom, {-270, y}, wide, "Make", kButton, ed, [](StageEditor& e) { e.BtnOn_MakeCharacter(); });
    Button("Ready", p, bottom, {-90, y}, wide, "Ready", kButton, ed, [](StageEditor& e) { e.BtnOn_Ready(); });
    Button("CamToggle", p, bottom, {90, y}, wide, "Camera", kButton, ed, [](StageEditor& e) { e.BtnOn_CamToggle(); });
    Button("Save", p, bottom, {270, y}, wide, "Save", kButtonSave, ed, [](StageEditor& e) { e.BtnOn_Save(); });

    ed->txtInfo = Label("txtInfo", p, bottom, {0, 60}, {700, 34}, "", 19, kDim);
    Label("KeyHint", p, bottom, {0, 24}, {700, 30}, "Zoom camera: I K J L up down left right, U O forward back; P: preview", 18, kDim);
}

// The numbered markers of a multi-target stage: a ring with its number, kept over its point.
UITargetList4Edit* TargetList(Scene& scene, Transform* canvas, StageEditor* ed, Camera* uiCam) {
    SceneObject* root = UiFill("TargetListRoot", canvas);
    root->transform().SetPosition(Vec3(0.0f, 0.0f, kAimMarkerZ));
    root->transform().SetAsFirstSibling();  // under the panels

    SceneObject* tmpl = UiObject("TargetItem", &root->transform(), {0, 0}, {0, 0}, {48, 48});
    AddImage(tmpl, kListMark, ImageShape::Ring, false);
    UIText* num = Label("TargetItemIndex", &tmpl->transform(), {0.5f, 0.5f}, {0, 0}, {48, 48}, "0", 24, kListMark);
    num->bold = true;
    auto* item = tmpl->AddComponent<UIItem4TargetList>();
    item->txtIndex = num;
    item->uiCam = uiCam;
    tmpl->SetActive(false);

    auto* list = SceneObject::Create("UITargetList4Edit", nullptr, &scene)->AddComponent<UITargetList4Edit>();
    list->stageEditor = ed;
    list->trTargetRoot = &root->transform();
    list->prfTarget = tmpl;
    return list;
}

// --- Scene ---------------------------------------------------------------------------------

void BuildStageEditor(Scene& scene) {
    CharDataMgr* catalogue = BuildCharCatalogue(scene);
    BuildSoundSwitch(scene);  // the buttons click as in play, following the user's sound switch
    // Started without the boot scene: Escape leaves the editor as it leaves the game.
    SceneObject::Create("ExitMgr", nullptr, &scene)->AddComponent<ExitMgr>();
    Room(scene);

    Camera* mainCam = RoomCamera(scene, "Main Camera", CharCamCon::kPosCenter);
    mainCam->gameObject()->tag = "MainCamera";
    Camera* zoomCam = RoomCamera(scene, "CharZoomCam", kZoomCamDefault);
    zoomCam->SetEnabled(false);
    Camera* uiCam = MakeUiCamera(scene);
    // The views keep to the band between the panels: the aim panel's whole height (its size
    // is its half-height) shows there, the sweep's reach included; wider than the game's screen,
    // whose edges a frame marks.
    const Rect band{0.0f, kBottomPanelHeight / kCanvasHeight, 1.0f,
                    (kCanvasHeight - kTopPanelHeight - kBottomPanelHeight) / kCanvasHeight};
    for (Camera* cam : {mainCam, zoomCam, uiCam}) cam->viewport = band;

    SceneObject* charRoot = SceneObject::Create("CharRoot", nullptr, &scene);
    charRoot->transform().SetPosition(kPatientPos);
    charRoot->transform().SetLocalEulerAngles(kPatientTurn);

    // Target area and marker in the UI camera's world plane, as the aim panel places them.
    SceneObject* aimRoot = SceneObject::Create("EditAim", nullptr, &scene);
    aimRoot->layer = Layers::kUI;
    SceneObject* area = Flat("TargetArea", &aimRoot->transform(), nullptr, {0, 0, kAimMarkerZ + 0.1f},
                             MakeQuadMesh({2 * kAreaHalfWidth, 2 * kAreaHalfHeight}, kAreaColor));
    auto* areaCol = area->AddComponent<BoxCollider2D>();
    areaCol->size = {2 * kAreaHalfWidth, 2 * kAreaHalfHeight};
    SceneObject* marker = SceneObject::Create("TargetPos", &aimRoot->transform());
    marker->layer = Layers::kUI;
    marker->transform().SetLocalPosition({0, 0, kAimMarkerZ});
    Flat("TargetCircle", &marker->transform(), nullptr, {0, 0, 0}, MakeDiscMesh(kMarkerRadius, 0.0f, 40, kMarkerColor));
    Flat("TargetRing", &marker->transform(), nullptr, {0, 0, -0.01f},
         MakeDiscMesh(kMarkerRadius * 1.25f, kMarkerRadius * 1.1f, 40, kMarkerRing));
    Flat("TargetCrossV", &marker->transform(), nullptr, {0, 0, -0.02f}, MakeQuadMesh({0.02f, 0.3f}, kMarkerCross));
    Flat("TargetCrossH", &marker->transform(), nullptr, {0, 0, -0.02f}, MakeQuadMesh({0.3f, 0.02f}, kMarkerCross));
    // What the player's screen holds of the close-up: the game's 9:16 view at the aim's size.
    const Vec2 screenHalf{kAimCamSize * kGameAspect, kAimCamSize};
    SceneObject* frame = SceneObject::Create("GameScreenFrame", &aimRoot->transform());
    frame->layer = Layers::kUI;
    for (int side = 0; side < 4; ++side) {
        const bool vertical = side < 2;
        const float sign = side % 2 ? 1.0f : -1.0f;
        const Vec3 at = vertical ? Vec3(sign * screenHalf.x, 0, kAimMarkerZ + 0.05f) : Vec3(0, sign * screenHalf.y, kAimMarkerZ + 0.05f);
        const Vec2 size = vertical ? Vec2(kFrameWidth, 2 * screenHalf.y) : Vec2(2 * screenHalf.x, kFrameWidth);
        Flat("FrameEdge", &frame->transform(), nullptr, at, MakeQuadMesh(size, kFrameColor));
    }

    SceneObject* edObj = SceneObject::Create("StageEditor", nullptr, &scene);
    auto* ed = edObj->AddComponent<StageEditor>();

    SceneObject* loaderObj = SceneObject::Create("StageLoader", nullptr, &scene);
    auto* loader = loaderObj->AddComponent<StageLoader>();
    loader->bEdit = true;
    loader->stageEditor = ed;

    auto* helper = SceneObject::Create("MoveHelper4Edit", nullptr, &scene)->AddComponent<MoveHelper4Edit>();
    helper->goNowSelected2 = zoomCam->gameObject();
    helper->zoomCam = zoomCam;
    helper->moveAmount = kZoomNudge;

    ed->stageLoader = loader;
    ed->targetArea = areaCol;
    ed->uiCam = uiCam;
    ed->mainCam = mainCam;
    ed->zoomCam = zoomCam;
    ed->moveHelper = helper;
    ed->trTarget = &marker->transform();
    ed->trCharRootNew = &charRoot->transform();

    // Starting values: a new stage number, the first patient with its own controller.
    ed->iStage = GameLaunch::startStage > 0 ? GameLaunch::startStage : FirstFreeStage();
    ed->bSickMotion = true;
    ed->moveTimeSetting = kDefaultMoveTime;
    if (SceneObject* first = catalogue->charList.empty() ? nullptr : catalogue->charList.front().Get()) {
        ed->charModel = first;
        ed->charController = catalogue->GetController(first->name + "_Controller");
    }
    if (!ed->charController && !catalogue->conList.empty()) ed->charController = catalogue->conList.front();

    SceneObject* canvasObj = UiCanvasRoot("EditorCanvas", scene, kCanvasOrder);
    TopPanel(&canvasObj->transform(), ed);
    BottomPanel(&canvasObj->transform(), ed);
    TargetList(scene, &canvasObj->transform(), ed, uiCam);
}

}  // namespace

void RegisterStageEditorScene() {
    SceneManager::Register("StageEditor", BuildStageEditor);
}

}  // namespace ps
