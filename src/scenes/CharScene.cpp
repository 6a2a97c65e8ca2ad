// The character scene "CharScene_F", loaded beside the play scene once per stage: a small
// treatment room with a walkable floor, the main and zoom cameras, the entry and centre
// markers, the camera link zone, the patient's parent and the patient director.
//
// Layout (metres; the cameras stand at negative z looking along +z): the patient is placed
// at the entry marker off-screen left, walks along z = -0.5 to the centre at x = 0 and back.
// The main camera starts at x = -2 and, linked at the zone, rides along for the 2 m to the
// centre, so the close-up starts square in front of the patient.
#include "scenes/CharScene.h"

#include <cmath>

#include "aim/AimConMgr.h"
#include "patient/CamLinkTiming.h"
#include "patient/CharCamCon.h"
#include "patient/CharCon2Mgr.h"
#include "patient/CharConMgr.h"
#include "patient/HideInPlay.h"
#include "platform/Camera.h"
#include "platform/Layers.h"
#include "platform/Log.h"
#include "platform/Mesh.h"
#include "platform/Scene.h"
#include "platform/SceneManager.h"
#include "platform/SceneObject.h"
#include "platform/anim/Animator.h"
#include "platform/anim/ControllerLibrary.h"
#include "platform/anim/ModelLibrary.h"
#include "platform/nav/NavMeshSurface.h"
#include "platform/physics/BoxCollider.h"
#include "scenes/AimPanelBuilder.h"
#include "scenes/GameRegistry.h"

namespace ps {
namespace {

constexpr float kWalkZ = -0.5f;            // the line the patient walks along
constexpr float kEnterX = -3.6f;           // off-screen left of the starting view
constexpr float kCenterMarkerX = 0.25f;    // off-centre so the patient stops close to x = 0
constexpr float kLinkX = -1.8f;            // the patient is 2 m short of the centre here
// Camera sizes (on these perspective cameras, fields of view: 2·atan(size / 7.9)). The close-up
// shows the main camera's size, which must line up with the aim panel's camera (see
// AimPanelBuilder.h). The zoom-out tweens from the zoom camera's size back to the main
// camera's, so both are the same: the view it starts from is the close-up's, with no jump.
constexpr float kMainCamSize = kAimCamSize;
constexpr float kZoomCamSize = kMainCamSize;
static_assert(Camera::kSizeDepth == AimConMgr::kPanelDepth, "a camera size must mean the aim panel's view");
const Vec3 kZoomCamDefault{0.0f, 1.1f, -1.7f};  // upper body of a grown-up patient
const Vec3 kFaceCamera{0, 180, 0};
const Vec3 kConCamStart{0.0f, 1.0f, -3.6f};
constexpr float kConEnterX = -1.5f;
constexpr const char* kConPatient = "ChubbyMan";  // the earlier director's own patient
constexpr const char* kConController = "ChubbyMan_Controller";

constexpr Vec4 kWall{0.83f, 0.92f, 0.88f, 1};
constexpr Vec4 kWallTrim{0.62f, 0.78f, 0.74f, 1};
constexpr Vec4 kFloor{0.78f, 0.64f, 0.48f, 1};
constexpr Vec4 kWood{0.55f, 0.38f, 0.24f, 1};
constexpr Vec4 kSheet{0.95f, 0.96f, 0.97f, 1};
constexpr Vec4 kMattress{0.25f, 0.6f, 0.62f, 1};
constexpr Vec4 kSteel{0.72f, 0.74f, 0.78f, 1};
constexpr Vec4 kSky{0.62f, 0.83f, 0.96f, 1};
constexpr Vec4 kLeaf{0.3f, 0.62f, 0.32f, 1};
constexpr Vec4 kPot{0.78f, 0.42f, 0.3f, 1};
constexpr Vec4 kPaper{0.98f, 0.97f, 0.93f, 1};
constexpr Vec4 kInk{0.85f, 0.3f, 0.3f, 1};
constexpr Vec4 kSkinTone{0.95f, 0.78f, 0.66f, 1};
constexpr Vec4 kMarkerGreen{0.2f, 0.8f, 0.3f, 1};
constexpr Vec4 kMarkerRed{0.9f, 0.2f, 0.2f, 1};

SceneObject* Box(const std::string& name, Transform* parent, const Vec3& pos, const Vec3& size, const Vec4& color) {
    SceneObject* o = SceneObject::Create(name, parent);
    o->transform().SetLocalPosition(pos);
    o->AddComponent<MeshRenderer>()->mesh = MakeBoxMesh(size, color);
    return o;
}

SceneObject* Ball(const std::string& name, Transform* parent, const Vec3& pos, float radius, const Vec4& color) {
    SceneObject* o = SceneObject::Create(name, parent);
    o->transform().SetLocalPosition(pos);
    o->AddComponent<MeshRenderer>()->mesh = MakeSphereMesh(radius, 10, 16, color);
    return o;
}

// Flat rectangle in the xz plane at y = 0, in the object's space.
std::shared_ptr<Mesh> FloorArea(float x0, float x1, float z0, float z1) {
    auto m = std::make_shared<Mesh>();
    m->name = "WalkArea";
    m->positions = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
    m->indices = {0, 2, 1, 0, 3, 2};
    return m;
}

void BuildRoom(Transform* room) {
    Box("Floor", room, {-0.5f, -0.05f, -0.95f}, {9.0f, 0.1f, 5.1f}, kFloor);
    // The walkable strip between the door and the bed; the furniture stands off it.
    SceneObject* walk = SceneObject::Create("WalkArea", room);
    walk->AddComponent<NavMeshSurface>()->sourceMesh = FloorArea(-4.2f, 2.0f, -1.4f, 0.6f);

    // Walls run well above head height: the wide starting view looks up to about 4.3 m.
    Box("BackWall", room, {-0.5f, 2.5f, 1.65f}, {9.0f, 5.0f, 0.1f}, kWall);
    Box("Cornice", room, {-0.5f, 3.3f, 1.59f}, {9.0f, 0.08f, 0.04f}, kWallTrim);
    Box("Skirting", room, {-0.5f, 0.06f, 1.58f}, {9.0f, 0.12f, 0.04f}, kWallTrim);
    Box("DadoRail", room, {-0.5f, 0.95f, 1.59f}, {9.0f, 0.05f, 0.03f}, kWallTrim);
    Box("RightWall", room, {3.0f, 2.5f, -0.95f}, {0.1f, 5.0f, 5.1f}, kWall);
    Box("LeftWallBack", room, {-4.5f, 2.5f, 0.9f}, {0.1f, 5.0f, 1.4f}, kWall);

    // Door the patients come through, on the back wall by the left corner.
    Box("Door", room, {-3.6f, 1.05f, 1.58f}, {0.95f, 2.1f, 0.05f}, kWood);
    Box("DoorKnob", room, {-3.25f, 1.0f, 1.54f}, {0.06f, 0.06f, 0.05f}, kSteel);

    // Treatment bed on the right.
    Transform* bed = &SceneObject::Create("Bed", room)->transform();
    bed->SetLocalPosition({1.75f, 0.0f, 0.75f});
    Box("Frame", bed, {0, 0.3f, 0}, {0.85f, 0.08f, 1.9f}, kSteel);
    for (float x : {-0.38f, 0.38f})
        for (float z : {-0.88f, 0.88f}) Box("Leg", bed, {x, 0.13f, z}, {0.05f, 0.26f, 0.05f}, kSteel);
    Box("Mattress", bed, {0, 0.41f, 0}, {0.85f, 0.14f, 1.9f}, kMattress);
    Box("Sheet", bed, {0, 0.485f, -0.2f}, {0.86f, 0.02f, 1.3f}, kSheet);
    Box("Pillow", bed, {0, 0.53f, 0.7f}, {0.6f, 0.1f, 0.35f}, kSheet);

    // Cabinet with needle boxes and a jar.
    Transform* cab = &SceneObject::Create("Cabinet", room)->transform();
    cab->SetLocalPosition({-1.4f, 0.0f, 1.32f});
    Box("Body", cab, {0, 0.45f, 0}, {0.9f, 0.9f, 0.45f}, kWood);
    Box("DoorLine", cab, {0, 0.45f, -0.23f}, {0.02f, 0.8f, 0.01f}, kWallTrim);
    Box("NeedleBox", cab, {-0.2f, 0.95f, 0}, {0.25f, 0.1f, 0.18f}, kSheet);
    Box("NeedleBox2", cab, {0.05f, 0.94f, 0}, {0.2f, 0.08f, 0.15f}, kMattress);
    Ball("Jar", cab, {0.28f, 0.98f, 0}, 0.08f, kSky);

    // Window with a sill, and the body chart beside the door.
    Box("WindowFrame", room, {0.9f, 1.9f, 1.59f}, {1.1f, 0.9f, 0.03f}, kSheet);
    Box("WindowGlass", room, {0.9f, 1.9f, 1.57f}, {0.98f, 0.78f, 0.02f}, kSky);
    Box("WindowBar", room, {0.9f, 1.9f, 1.555f}, {0.03f, 0.78f, 0.02f}, kSheet);
    Box("Sill", room, {0.9f, 1.43f, 1.5f}, {1.2f, 0.05f, 0.18f}, kSheet);
    Transform* chart = &SceneObject::Create("BodyChart", room)->transform();
    chart->SetLocalPosition({-2.35f, 1.7f, 1.58f});
    Box("Paper", chart, {0, 0, 0}, {0.6f, 0.85f, 0.02f}, kPaper);
    Ball("ChartHead", chart, {0, 0.27f, -0.02f}, 0.06f, kSkinTone);
    Box("ChartBody", chart, {0, 0.03f, -0.02f}, {0.14f, 0.34f, 0.01f}, kSkinTone);
    Box("ChartLegs", chart, {0, -0.25f, -0.02f}, {0.1f, 0.24f, 0.01f}, kSkinTone);
    for (const Vec3& p : {Vec3(0.03f, 0.1f, -0.03f), Vec3(-0.04f, -0.02f, -0.03f), Vec3(0.0f, 0.28f, -0.03f)})
        Ball("ChartPoint", chart, p, 0.012f, kInk);

    // Clock over the cabinet.
    SceneObject* clock = SceneObject::Create("Clock", room);
    clock->transform().SetLocalPosition({-1.4f, 2.45f, 1.58f});
    clock->AddComponent<MeshRenderer>()->mesh = MakeDiscMesh(0.2f, 0.0f, 32, kPaper);
    Box("HandHour", &clock->transform(), {0.04f, 0.03f, -0.01f}, {0.1f, 0.02f, 0.01f}, kWood);
    Box("HandMinute", &clock->transform(), {0, 0.07f, -0.01f}, {0.015f, 0.14f, 0.01f}, kWood);

    // Plant in the left corner.
    Box("Pot", room, {-2.9f, 0.18f, 1.25f}, {0.3f, 0.36f, 0.3f}, kPot);
    Ball("Leaves", room, {-2.9f, 0.62f, 1.25f}, 0.28f, kLeaf);
    Ball("Leaves2", room, {-2.78f, 0.85f, 1.2f}, 0.18f, kLeaf);
}

Camera* MakeCamera(const std::string& name, const Vec3& pos, float size) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetPosition(pos);
    auto* cam = o->AddComponent<Camera>();
    cam->orthographic = false;
    cam->SetSize(size);
    cam->nearClip = 0.05f;
    cam->farClip = 30.0f;
    cam->depth = 0;
    cam->backgroundColor = {0.93f, 0.96f, 0.95f, 1};
    cam->cullingMask = Layers::kAll & ~(1u << Layers::kUI);
    return cam;
}

// A marker or zone on the walk line: a low trigger box on the floor. It meets the patient's
// capsule at the ankles, and once the body is baked it overlaps only the feet of it, which
// keeps the trigger tests cheap while the patient stands in it.
BoxCollider* Trigger(SceneObject* o, float width) {
    auto* box = o->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->center = {0, 0.15f, 0};
    box->size = {width, 0.3f, 0.6f};
    return box;
}

SceneObject* Marker(const std::string& name, const Vec3& pos, float width, const Vec4& color) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetPosition(pos);
    o->AddComponent<MeshRenderer>()->mesh = MakeBoxMesh({width, 0.02f, 0.6f}, color);
    Trigger(o, width);
    o->AddComponent<HideInPlay>();
    return o;
}
}  // namespace

void BuildCharScene(Scene& scene) {
    BuildRoom(&SceneObject::Create("Room")->transform());

    Camera* mainCam = MakeCamera("Main Camera", CharCamCon::kPosEnter, kMainCamSize);
    mainCam->gameObject()->tag = "MainCamera";
    auto* camCon = mainCam->gameObject()->AddComponent<CharCamCon>();
    Camera* zoomCam = MakeCamera("CharZoomCam", kZoomCamDefault, kZoomCamSize);

    // The entry marker's trigger starts off: the patient is placed on it. The reaction arms it.
    SceneObject* enter = Marker("PosEnter", {kEnterX, 0, kWalkZ}, 0.4f, kMarkerGreen);
    enter->GetComponent<BoxCollider>()->SetEnabled(false);
    SceneObject* centre = Marker("PosCenter", {kCenterMarkerX, 0, kWalkZ}, 0.3f, kMarkerRed);
    centre->tag = "pos_center";

    SceneObject* link = SceneObject::Create("CamLinkZone");
    link->transform().SetPosition({kLinkX, 0, kWalkZ});
    Trigger(link, 0.2f);
    link->AddComponent<CamLinkTiming>()->mainCam = camCon;

    SceneObject* charRoot = SceneObject::Create("CharRoot");

    auto* director = SceneObject::Create("CharCon2Mgr")->AddComponent<CharCon2Mgr>();
    director->mainCam = mainCam;
    director->zoomCam = zoomCam;
    director->trCharRootNew = &charRoot->transform();
    director->trEnter = &enter->transform();
    director->trCenter = &centre->transform();
}

// The earlier director's room: the same treatment room with a patient already standing at
// the door, markers without triggers and one camera that the director pushes in. The patient
// walks by tweens, so no navigation or trigger takes part. Its model looks along +z, so it
// stands under its root turned half round: the root's (0, 0, 0), where the director turns it,
// faces the camera.
void BuildCharSceneCon(Scene& scene) {
    BuildRoom(&SceneObject::Create("Room")->transform());

    // Far enough back to see the last steps of the walk; pushed in, it frames the patient
    // from the knees up.
    Camera* mainCam = MakeCamera("Main Camera", kConCamStart, kMainCamSize);
    mainCam->gameObject()->tag = "MainCamera";

    auto marker = [](const std::string& name, const Vec3& pos, const Vec4& color) {
        SceneObject* o = SceneObject::Create(name);
        o->transform().SetPosition(pos);
        o->AddComponent<MeshRenderer>()->mesh = MakeBoxMesh({0.3f, 0.02f, 0.6f}, color);
        return o;
    };
    // The walk lasts 1.2 s whatever the distance, so the door is near: just out of the view.
    SceneObject* enter = marker("PosEnter", {kConEnterX, 0, kWalkZ}, kMarkerGreen);
    SceneObject* centre = marker("PosCenter", {0.0f, 0, kWalkZ}, kMarkerRed);

    // Turned to walk towards +x: the model inside faces its root's -z.
    SceneObject* charRoot = SceneObject::Create("CharRoot");
    charRoot->transform().SetPosition(enter->transform().Position());
    charRoot->transform().SetEulerAngles({0, -90, 0});
    Animator* anim = nullptr;
    if (SceneObject* model = ModelLibrary::BuildTemplate(kConPatient, &charRoot->transform(), &scene)) {
        model->transform().SetLocalEulerAngles(kFaceCamera);
        anim = model->GetComponent<Animator>();
        if (anim) anim->runtimeController = ControllerLibrary::Load(kConController);
        model->SetActive(true);
    } else {
        Log::Write(std::string(" CharScene: no model \"") + kConPatient + "\"; the earlier director walks an empty root");
    }

    auto* director = SceneObject::Create("CharConMgr")->AddComponent<CharConMgr>();
    director->trCharRoot = &charRoot->transform();
    director->charAnimator = anim;
    director->mainCam = mainCam;
    director->trEnter = &enter->transform();
    director->trCenter = &centre->transform();
}

void RegisterCharScene() {
    SceneManager::Register("CharScene_F", BuildCharScene);
    SceneManager::Register(kCharSceneConName, BuildCharSceneCon);
}

}  // namespace ps
