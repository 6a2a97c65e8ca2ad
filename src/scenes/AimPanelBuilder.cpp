// The aim panel lives in the world space that "UI_Cam" looks at: lines, cross and marker are
// flat meshes in the plane z = 0 on the layer "UI", so the lines' world positions are the aim's
// coordinates. Only the hint panel is a screen-space overlay.
#include "scenes/AimPanelBuilder.h"
#include "scenes/UiBuild.h"

#include <cmath>
#include <memory>
#include <string>

#include <glm/gtc/constants.hpp>

#include "aim/AimConMgr.h"
#include "aim/NeedleCon.h"
#include "aim/TargetPosImage.h"
#include "flow/GameMgr.h"
#include "platform/Audio.h"
#include "platform/Camera.h"
#include "platform/Layers.h"
#include "platform/Log.h"
#include "platform/Mesh.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"
#include "platform/anim/Animator.h"
#include "platform/anim/ControllerLibrary.h"
#include "platform/anim/ModelLibrary.h"
#include "platform/physics/CircleCollider2D.h"
#include "progress/SettingsMgr.h"

namespace ps {
namespace {

// Panel layout in world units of the UI camera (half-height kAimCamSize, portrait aspect).
constexpr float kLimitX = kAimLimitX;  // the vertical line sweeps between -x and +x
constexpr float kLimitY = kAimLimitY;  // the horizontal line sweeps between +y and -y
constexpr float kRestX = -3.6f;      // resting places, just off screen
constexpr float kRestY = 5.6f;
constexpr float kLineWidth = 0.035f;
// The cross marks the fixed x just inside the top of the sweep, below the level badge and the
// settings gear (they end 142 px from the top): at the top limit itself they hid it.
constexpr float kCrossY = 3.55f;
constexpr float kCrossSize = 0.4f;
constexpr float kCircleRadius = 0.25f;  // at scale 1; stage 1 shows 1.95 times this
constexpr int kUiCanvasOrder = 10;

const Vec4 kLineColor{1.0f, 1.0f, 1.0f, 0.9f};
const Vec4 kCrossColor{1.0f, 0.9f, 0.2f, 1.0f};
const Vec4 kCircleColor{0.95f, 0.1f, 0.1f, 0.55f};
const Vec4 kRingColor{0.95f, 0.15f, 0.15f, 0.95f};

SceneObject* PanelObject(const std::string& name, Transform* parent, Scene& scene, const Vec3& pos) {
    SceneObject* o = SceneObject::Create(name, parent, &scene);
    o->layer = Layers::kUI;
    o->transform().SetLocalPosition(pos);
    return o;
}

MeshRenderer* Flat(SceneObject* o, std::shared_ptr<Mesh> mesh, const Vec4& color) {
    auto* r = o->AddComponent<MeshRenderer>();
    r->mesh = std::move(mesh);
    r->lit = false;
    r->transparent = color.w < 1.0f;
    return r;
}

// A ring of dashes, so its turning shows.
std::shared_ptr<Mesh> DashedRing(float outer, float inner, int dashes, const Vec4& color) {
    auto m = std::make_shared<Mesh>();
    m->name = "DashedRing";
    constexpr int kStepsPerDash = 4;
    const float span = glm::two_pi<float>() / static_cast<float>(dashes);
    for (int d = 0; d < dashes; ++d) {
        const float a0 = span * static_cast<float>(d);
        const float a1 = a0 + span * 0.6f;
        const uint32_t base = static_cast<uint32_t>(m->positions.size());
        for (int s = 0; s <= kStepsPerDash; ++s) {
            const float a = a0 + (a1 - a0) * static_cast<float>(s) / kStepsPerDash;
            const Vec3 dir(std::cos(a), std::sin(a), 0.0f);
            m->positions.push_back(dir * outer);
            m->positions.push_back(dir * inner);
        }
        for (int s = 0; s < kStepsPerDash; ++s) {
            const uint32_t o0 = base + 2 * s, i0 = o0 + 1, o1 = o0 + 2, i1 = o0 + 3;
            m->indices.insert(m->indices.end(), {o0, o1, i1, o0, i1, i0});
        }
    }
    m->normals.assign(m->positions.size(), Vec3(0, 0, -1));
    m->colors.assign(m->positions.size(), color);
    return m;
}

std::shared_ptr<AudioClip> Sound(const char* name) { return AudioClip::Load(std::string("Sounds/") + name + ".wav"); }

void SetLayerTree(SceneObject* o, int layer) {
    o->layer = layer;
    for (Transform* ch : o->transform().Children()) SetLayerTree(ch->gameObject(), layer);
}

// --- Parts --------------------------------------------------------------------------------

struct Lines {
    SceneObject* panLineCon;
    SceneObject* panLineMax;
    Transform *vLine, *hLine, *cross;
    Transform *vLeft, *vRight, *hTop, *hBottom, *vStart, *hStart;
};

Lines MakeLines(Scene& scene, Transform* panel) {
    Lines l{};
    // The limits as a faint frame; the aim hides it at every set-up.
    l.panLineMax = PanelObject("PanLineMax", panel, scene, Vec3(0.0f));
    const Vec4 frame{1, 1, 1, 0.25f};
    Flat(PanelObject("MaxTop", &l.panLineMax->transform(), scene, {0, kLimitY, 0}), MakeQuadMesh({2 * kLimitX, kLineWidth}, frame), frame);
    Flat(PanelObject("MaxBottom", &l.panLineMax->transform(), scene, {0, -kLimitY, 0}), MakeQuadMesh({2 * kLimitX, kLineWidth}, frame), frame);
    Flat(PanelObject("MaxLeft", &l.panLineMax->transform(), scene, {-kLimitX, 0, 0}), MakeQuadMesh({kLineWidth, 2 * kLimitY}, frame), frame);
    Flat(PanelObject("MaxRight", &l.panLineMax->transform(), scene, {kLimitX, 0, 0}), MakeQuadMesh({kLineWidth, 2 * kLimitY}, frame), frame);

    l.vLeft = &PanelObject("VLeft", panel, scene, {-kLimitX, 0, 0})->transform();
    l.vRight = &PanelObject("VRight", panel, scene, {kLimitX, 0, 0})->transform();
    l.hTop = &PanelObject("HTop", panel, scene, {0, kLimitY, 0})->transform();
    l.hBottom = &PanelObject("HBottom", panel, scene, {0, -kLimitY, 0})->transform();
    l.vStart = &PanelObject("VStart", panel, scene, {kRestX, 0, 0})->transform();
    l.hStart = &PanelObject("HStart", panel, scene, {0, kRestY, 0})->transform();

    // Hidden until the aim is ready.
    l.panLineCon = PanelObject("PanLineCon", panel, scene, Vec3(0.0f));
    Transform* con = &l.panLineCon->transform();
    SceneObject* v = PanelObject("VLine", con, scene, {kRestX, 0, 0});
    Flat(v, MakeQuadMesh({kLineWidth, 2 * kAimCamSize}, kLineColor), kLineColor);
    SceneObject* h = PanelObject("HLine", con, scene, {0, kRestY, 0});
    Flat(h, MakeQuadMesh({2 * kAimCamSize, kLineWidth}, kLineColor), kLineColor);
    SceneObject* cross = PanelObject("Cross", con, scene, {0, kCrossY, 0});
    Flat(PanelObject("CrossV", &cross->transform(), scene, Vec3(0.0f)), MakeQuadMesh({0.05f, kCrossSize}, kCrossColor), kCrossColor);
    Flat(PanelObject("CrossH", &cross->transform(), scene, Vec3(0.0f)), MakeQuadMesh({kCrossSize, 0.05f}, kCrossColor), kCrossColor);
    cross->SetActive(false);
    l.panLineCon->SetActive(false);
    l.vLine = &v->transform();
    l.hLine = &h->transform();
    l.cross = &cross->transform();
    return l;
}

struct Marker {
    TargetPosImage* image;
    CircleCollider2D* area;
};

Marker MakeMarker(Scene& scene, Transform* panel, GameMgr* gameMgr) {
    SceneObject* root = PanelObject("TargetPos", panel, scene, {0, 0, kAimMarkerZ});
    // Inactive until the stage flow places it; activation starts the shrink.
    root->SetActive(false);
    SceneObject* circle = PanelObject("TargetCircle", &root->transform(), scene, Vec3(0.0f));
    MeshRenderer* img = Flat(circle, MakeDiscMesh(kCircleRadius, 0.0f, 40, kCircleColor), kCircleColor);
    // The target area shrinks with the circle, so a tap is judged against what the player sees.
    auto* area = circle->AddComponent<CircleCollider2D>();
    area->radius = kCircleRadius;
    SceneObject* ring = PanelObject("LineOut", &circle->transform(), scene, {0, 0, -0.01f});
    Flat(ring, DashedRing(kCircleRadius * 1.25f, kCircleRadius * 1.1f, 12, kRingColor), kRingColor);

    auto* tpi = root->AddComponent<TargetPosImage>();
    tpi->gameMgr = gameMgr;
    tpi->imgMy = img;
    tpi->trLineOut = &ring->transform();
    return {tpi, area};
}

SceneObject* MakeHintPanel(Scene& scene, UIText*& text) {
    SceneObject* canvas = UiCanvasRoot("Canvas_Aim", scene, kUiCanvasOrder);
    SceneObject* msg = UiObject("TouchMsg", &canvas->transform(), {0.5f, 0.0f}, {0, 230}, {640, 150});
    AddImage(msg, {0, 0, 0, 0.6f}, ImageShape::RoundedRect, false);  // taps go to the aim, not to the hint
    text = AddLabel("TxtTouch", &msg->transform(), {.fontSize = 36, .bold = true, .wrap = true});
    msg->SetActive(false);
    return msg;
}

struct Needle {
    Transform* move;
    Transform* point;
    Animator* hand;
};

Needle MakeNeedleRig(Scene& scene, Transform* panel) {
    SceneObject* rig = PanelObject("NeedleRig", panel, scene, {0, 0, kAimMarkerZ});
    SceneObject* point = PanelObject("NeedlePoint", &rig->transform(), scene, Vec3(0.0f));
    Needle n{&rig->transform(), &point->transform(), nullptr};

    // The hand's tip sits on its root's origin, so the root goes on the point marker.
    SceneObject* hand = ModelLibrary::BuildTemplate("Hand", &point->transform(), &scene);
    if (!hand) {
        Log::Write(" AimPanel: no hand model, the needle shot plays without a hand");
        return n;
    }
    hand->SetActive(true);
    SetLayerTree(hand, Layers::kUI);
    n.hand = hand->GetComponent<Animator>();
    if (!n.hand) n.hand = hand->AddComponent<Animator>();
    n.hand->runtimeController = ControllerLibrary::Load("Hand_Controller");
    return n;
}

}  // namespace

Camera* MakeUiCamera(Scene& scene) {
    SceneObject* o = SceneObject::Create("UI_Cam", nullptr, &scene);
    o->layer = Layers::kUI;
    o->transform().SetPosition(Vec3(0.0f, 0.0f, kAimCamZ));
    auto* cam = o->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = kAimCamSize;
    cam->nearClip = 0.1f;
    cam->farClip = 30.0f;
    cam->depth = 10.0f;  // over the room cameras
    cam->clearFlags = ClearFlags::DepthOnly;
    cam->cullingMask = 1u << Layers::kUI;
    return cam;
}

AimPanelParts BuildAimPanel(Scene& scene, GameMgr* gameMgr, SettingsMgr* settingsMgr) {
    AimPanelParts out;
    out.uiCam = MakeUiCamera(scene);

    SceneObject* panel = SceneObject::Create("AimPanel", nullptr, &scene);
    panel->layer = Layers::kUI;
    Lines lines = MakeLines(scene, &panel->transform());
    Marker marker = MakeMarker(scene, &panel->transform(), gameMgr);
    UIText* txtTouch = nullptr;
    SceneObject* touchMsg = MakeHintPanel(scene, txtTouch);
    Needle needle = MakeNeedleRig(scene, &panel->transform());

    // Where the body test's ray struck, in the room. It carries the point for whoever inspects
    // the scene; nothing draws it, so no stray dot shows in the room.
    SceneObject::Create("TargetArea_Test", nullptr, &scene);

    SceneObject* goAim = SceneObject::Create("AimConMgr", nullptr, &scene);
    auto* aim = goAim->AddComponent<AimConMgr>();
    aim->gameMgr = gameMgr;
    aim->colTargetArea = marker.area;
    aim->targetArea = marker.image;
    aim->settingsMgr = settingsMgr;
    aim->acTouch = Sound("tap");
    aim->goPanLineCon = lines.panLineCon;
    aim->trVLine = lines.vLine;
    aim->trHLine = lines.hLine;
    aim->trCross = lines.cross;
    aim->goTouchMsg = touchMsg;
    aim->txtTouch = txtTouch;
    aim->goPanLineMax = lines.panLineMax;
    aim->trVLeft = lines.vLeft;
    aim->trVRight = lines.vRight;
    aim->trHTop = lines.hTop;
    aim->trHBottom = lines.hBottom;
    aim->trVStart = lines.vStart;
    aim->trHStart = lines.hStart;

    SceneObject* goNeedle = SceneObject::Create("NeedleCon", nullptr, &scene);
    auto* nc = goNeedle->AddComponent<NeedleCon>();
    nc->gameMgr = gameMgr;
    nc->acHit = Sound("hit");
    nc->acFx = Sound("effect");
    nc->acOuch = Sound("ouch");
    nc->trNeedleMove = needle.move;
    nc->trNeedlePoint = needle.point;
    nc->handAnimator = needle.hand;

    out.aimConMgr = aim;
    out.needleCon = nc;
    out.targetPosImage = marker.image;
    out.trTargetPos = &marker.image->transform();
    return out;
}

}  // namespace ps
