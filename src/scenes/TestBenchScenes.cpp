// Test bench scenes, started with `pinsmith --bench <Name>`: "Bench_TestChar" (make and remove
// patient models), "Bench_TestFind" (look a name up in a hierarchy), "Bench_TestIK" (a hand
// reaching for a moving cube) and "Bench_TestCode2" (a behaviour holding a model template).
// Each has a camera, a floor and a help line naming its keys; results go to the debug log.
// "Bench_CharConMgr" is the play scene whose stages use the earlier patient director's
// character scene.
#include <string>
#include <vector>

#include "flow/ExitMgr.h"
#include "flow/GameMgr.h"
#include "patient/CharDataMgr.h"
#include "platform/Camera.h"
#include "platform/Layers.h"
#include "platform/Log.h"
#include "platform/Mesh.h"
#include "platform/Scene.h"
#include "platform/SceneManager.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"
#include "platform/anim/Animator.h"
#include "platform/anim/ModelLibrary.h"
#include "platform/ik/AimChain.h"
#include "platform/ik/BipedLimbs.h"
#include "scenes/CharCatalogueBuilder.h"
#include "scenes/CharScene.h"
#include "scenes/GamePlayScene.h"
#include "scenes/UiBuild.h"
#include "tools/testers/TestCharMgr.h"
#include "tools/testers/TestCode2.h"
#include "tools/testers/TestFind.h"
#include "tools/testers/TestIK.h"
#include "tween/Tween.h"
#include "scenes/GameRegistry.h"
#include "patient/PatientTemplate.h"

namespace ps {
namespace {

constexpr Vec4 kFloor{0.82f, 0.8f, 0.76f, 1};
constexpr Vec4 kBoxColor{0.45f, 0.6f, 0.85f, 1};
constexpr Vec4 kMatchColor{0.9f, 0.55f, 0.3f, 1};
constexpr Vec4 kCubeColor{0.9f, 0.3f, 0.35f, 1};

// Patients face +z in their own space; turned half round they face the camera at negative z.
const Vec3 kFaceCamera{0, 180, 0};

// A bench starts without the boot scene, so it has its own way out: Escape, as in the game.
void ExitOnEscape(Scene& scene) { SceneObject::Create("ExitMgr", nullptr, &scene)->AddComponent<ExitMgr>(); }

Camera* BenchCamera(Scene& scene, const Vec3& pos, const Vec3& lookAt) {
    ExitOnEscape(scene);
    SceneObject* o = SceneObject::Create("Main Camera", nullptr, &scene);
    o->tag = "MainCamera";
    o->transform().SetPosition(pos);
    o->transform().LookAt(lookAt);
    auto* cam = o->AddComponent<Camera>();
    cam->fieldOfView = 40;
    cam->nearClip = 0.05f;
    cam->farClip = 40;
    cam->backgroundColor = {0.9f, 0.92f, 0.95f, 1};
    cam->cullingMask = Layers::kAll & ~(1u << Layers::kUI);
    return cam;
}

void Floor(Scene& scene) {
    SceneObject* o = SceneObject::Create("Floor", nullptr, &scene);
    o->transform().SetPosition({0, -0.05f, 0});
    o->AddComponent<MeshRenderer>()->mesh = MakeBoxMesh({6, 0.1f, 6}, kFloor);
}

// One line of help along the top of the screen.
void Help(Scene& scene, const std::string& text) {
    SceneObject* canvasObj = UiCanvasRoot("HelpCanvas", scene, 0);
    SceneObject* o = UiObject("HelpText", &canvasObj->transform(), {0, 1}, {0, -40}, {-40, 120});
    auto* r = o->GetComponent<UIRect>();
    r->anchorMax = {1, 1};
    r->pivot = {0.5f, 1};
    AddText(o, {.text = text, .fontSize = 30, .color = {0.15f, 0.17f, 0.22f, 1}, .wrap = true});
}

SceneObject* Cube(const std::string& name, Transform* parent, Scene* scene, const Vec3& localPos, float size, const Vec4& color) {
    SceneObject* o = SceneObject::Create(name, parent, scene);
    o->transform().SetLocalPosition(localPos);
    o->AddComponent<MeshRenderer>()->mesh = MakeBoxMesh(Vec3(size), color);
    return o;
}

Transform* FindBelow(Transform& root, const std::string& name) {
    if (root.gameObject()->name == name) return &root;
    for (Transform* c : root.Children())
        if (Transform* t = FindBelow(*c, name)) return t;
    return nullptr;
}

// The catalogue's first patient, or nothing (logged) when the catalogue came out empty.
bool HasPatients(const CharDataMgr* cat) {
    if (cat && !cat->charList.empty() && !cat->conList.empty()) return true;
    Log::Write(" Bench: the character catalogue is empty; no patient to show");
    return false;
}

// --- TestChar: M makes a model, D removes the last one --------------------------------------
void BuildTestChar(Scene& scene) {
    BenchCamera(scene, {0, 1.2f, -4.2f}, {0, 0.85f, 0});
    Floor(scene);
    Help(scene, "M: make a patient (sick pose)   D: remove the last one made");
    CharDataMgr* cat = BuildCharCatalogue(scene);
    SceneObject* root = SceneObject::Create("CharRoot", nullptr, &scene);
    root->transform().SetLocalEulerAngles(kFaceCamera);

    auto* mgr = SceneObject::Create("TestCharMgr", nullptr, &scene)->AddComponent<TestCharMgr>();
    mgr->trCharRoot = &root->transform();
    if (cat) {
        mgr->modelList = cat->charList;
        mgr->conList = cat->conList;
    }
    // The catalogue lists each model with its own controller at the same index.
    mgr->iModel = 0;
    mgr->iCon = 0;
}

// --- TestFind: O looks up the name of trTargetName ------------------------------------------
void BuildTestFind(Scene& scene) {
    // Far enough back that the portrait view holds all three shelves, 2.4 m wide.
    BenchCamera(scene, {0, 1.4f, -8.5f}, {0, 0.6f, 0});
    Floor(scene);
    Help(scene, "O: look up \"Box\" under Shelves (the orange one is the object named)");

    SceneObject* shelves = SceneObject::Create("Shelves", nullptr, &scene);
    Transform* top = &shelves->transform();
    SceneObject* left = Cube("Left", top, nullptr, {-1.2f, 0.3f, 0}, 0.5f, kBoxColor);
    Cube("Box", &left->transform(), nullptr, {0, 0.5f, 0}, 0.3f, kBoxColor);
    SceneObject* hidden = Cube("Hidden", top, nullptr, {0, 0.3f, 0}, 0.5f, kBoxColor);
    Cube("Box", &hidden->transform(), nullptr, {0, 0.5f, 0}, 0.3f, kBoxColor);
    hidden->SetActive(false);  // skipped by the look-up, children and all
    SceneObject* right = Cube("Right", top, nullptr, {1.2f, 0.3f, 0}, 0.5f, kBoxColor);
    Cube("Lid", &right->transform(), nullptr, {0, 0.4f, 0}, 0.2f, kBoxColor);
    SceneObject* named = Cube("Box", &right->transform(), nullptr, {0, 0.8f, 0}, 0.3f, kMatchColor);

    auto* find = SceneObject::Create("TestFind", nullptr, &scene)->AddComponent<TestFind>();
    find->trParent = top;
    find->trTargetName = &named->transform();
}

// --- TestIK: P sends the right hand to the cube, W switches its weight ----------------------
void BuildTestIK(Scene& scene) {
    BenchCamera(scene, {0, 1.3f, -3.4f}, {0, 0.9f, 0});
    Floor(scene);
    Help(scene, "P: right hand reaches for where the cube is now   W: switch the reach on / off");
    CharDataMgr* cat = BuildCharCatalogue(scene);
    if (!HasPatients(cat)) return;

    SceneObject* holder = SceneObject::Create("PatientRoot", nullptr, &scene);
    holder->transform().SetLocalEulerAngles(kFaceCamera);
    SceneObject* model = SceneObject::Instantiate(*cat->charList.front(), &holder->transform());
    auto* anim = model->GetComponent<Animator>();
    if (anim) anim->runtimeController = cat->conList.front();

    // The head keeps looking ahead unless someone calls ChangeAimWeight. Added before the
    // limbs, so the spine is settled when the hand reaches.
    auto* aim = model->AddComponent<AimChain>();
    for (const char* bone : {"Spine", "Chest", "Neck", "Head"})
        if (Transform* t = FindBelow(model->transform(), bone)) aim->bones.push_back(t);
    if (Transform* head = FindBelow(model->transform(), "Head"))
        aim->targetPosition = head->Position() + head->TransformDirection({0, 0, 1}) * 2.0f;
    aim->weight = 1.0f;

    auto* bik = model->AddComponent<BipedLimbs>();
    if (!bik->FindBones(model->transform())) Log::Write(" Bench: the patient lacks some limb bones");

    // The cube drifts in front of the patient's right shoulder, always within the arm's reach.
    Vec3 from{0.35f, 0.9f, -0.3f}, to{0.45f, 0.6f, -0.25f};
    if (bik->rightHand.IsValid()) {
        const Vec3 shoulder = bik->rightHand.bone1->Position();
        const float reach = glm::length(bik->rightHand.bone2->Position() - shoulder) +
                            glm::length(bik->rightHand.bone3->Position() - bik->rightHand.bone2->Position());
        from = shoulder + glm::normalize(Vec3(0.3f, -0.6f, -0.7f)) * (0.8f * reach);
        to = shoulder + glm::normalize(Vec3(0.7f, -0.4f, -0.5f)) * (0.8f * reach);
    }
    SceneObject* cube = Cube("Cube", nullptr, &scene, from, 0.06f, kCubeColor);
    Tween::MoveTo(cube, TweenArgs{{"position", to}, {"time", 2.5f}, {"easeType", "easeInOutSine"}, {"loopType", "pingPong"}});

    auto* test = SceneObject::Create("TestIK", nullptr, &scene)->AddComponent<TestIK>();
    test->bik = bik;
    test->charAnimator = anim;
    test->trCube = &cube->transform();
    test->aimIk = aim;
}

// --- TestCode2: holds a model template ------------------------------------------------------
void BuildTestCode2(Scene& scene) {
    BenchCamera(scene, {0, 1.2f, -4.0f}, {0, 0.8f, 0});
    Floor(scene);
    Help(scene, "TestCode2 holds a patient model template (nothing to press)");
    SceneObject* holder = SceneObject::Create("TestCode2", nullptr, &scene);
    auto* code = holder->AddComponent<TestCode2>();
    code->prfModel = BuildPatientTemplate("Kid", &holder->transform(), &scene);
}

// --- CharConMgr: whole stages with the earlier director's patient ----------------------------
void BuildCharConBench(Scene& scene) {
    ExitOnEscape(scene);
    BuildGamePlay(scene);
    for (SceneObject* o : scene.AllObjects())
        if (auto* gm = o->GetComponent<GameMgr>()) gm->charSceneName = kCharSceneConName;
}

}  // namespace

void RegisterTestBenchScenes() {
    SceneManager::Register("Bench_CharConMgr", BuildCharConBench);
    SceneManager::Register("Bench_TestChar", BuildTestChar);
    SceneManager::Register("Bench_TestFind", BuildTestFind);
    SceneManager::Register("Bench_TestIK", BuildTestIK);
    SceneManager::Register("Bench_TestCode2", BuildTestCode2);
}

}  // namespace ps
