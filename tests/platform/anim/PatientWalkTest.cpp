// Each shipped patient, end to end on the engine alone: it walks across a room on the
// navigation mesh with its walk clip's step events setting its agent's speed, and a ray cast
// finds its baked body where the body is. The same run twice gives the same numbers.
#include "platform/Layers.h"
#include "platform/anim/Animator.h"
#include "platform/anim/ControllerLibrary.h"
#include "platform/anim/ModelLibrary.h"
#include "platform/nav/NavAgent.h"
#include "platform/nav/NavMeshSurface.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "support/SceneTest.h"
#include "patient/PatientTemplate.h"

namespace ps {
namespace {

// Hands each step's speed to the agent on its object, as the game's step handler does.
class StepSpeed : public Behaviour {
public:
    std::vector<float> heard;
    StepSpeed() { Expose("OnStep", &StepSpeed::OnStep); }
    void OnStep(float speed) {
        heard.push_back(speed);
        if (auto* agent = gameObject()->GetComponent<NavAgent>()) agent->speed = speed;
    }
};

Transform* FindDeep(Transform& t, const std::string& name) {
    if (t.gameObject()->name == name) return &t;
    for (Transform* c : t.Children())
        if (Transform* f = FindDeep(*c, name)) return f;
    return nullptr;
}

struct Walk {
    SceneObject* patient = nullptr;
    StepSpeed* steps = nullptr;
    double arrivedAt = -1;
};

class PatientWalkTest : public test::SceneTest, public ::testing::WithParamInterface<std::string> {
protected:
    void TearDown() override {
        ModelLibrary::Clear();
        ControllerLibrary::Clear();
        SceneTest::TearDown();
    }

    // A 6 m by 10 m room; the patient walks from the door at (-2, 0, -4) to (0, 0, 1).
    Walk WalkIn(const std::string& model) {
        Walk w;
        SceneManager::CreateScene("Room");
        SceneObject* floor = SceneObject::Create("Floor");
        floor->AddComponent<MeshRenderer>()->mesh = MakeBoxMesh({6, 0.1f, 10});
        floor->transform().SetPosition({0, -0.05f, 0});
        floor->AddComponent<NavMeshSurface>();

        SceneObject* shelf = SceneObject::Create("Models");
        SceneObject* tpl = BuildPatientTemplate(model, &shelf->transform());
        if (!tpl) return w;
        SceneObject* root = SceneObject::Create("CharRoot");
        w.patient = SceneObject::Instantiate(*tpl, &root->transform());
        w.patient->transform().SetPosition({-2, 0, -4});
        w.steps = w.patient->AddComponent<StepSpeed>();
        auto* agent = w.patient->GetComponent<NavAgent>();
        agent->speed = 0.1f;  // only the step events make it walk at a proper pace
        auto* an = w.patient->GetComponent<Animator>();
        an->runtimeController = ControllerLibrary::Load(model + "_Controller");
        an->SetLayerWeight(1, 1.0f);
        an->SetTrigger("walk_enter");
        EXPECT_TRUE(agent->SetDestination({0, 0, 1}));
        if (RunUntil([&] { return !agent->HasPath(); }, 30.0)) w.arrivedAt = Time::time;
        return w;
    }

    // Faces the cameras, settles, and bakes every skinned mesh the way the body test needs it.
    static void StandAndBake(SceneObject* patient) {
        patient->transform().SetEulerAngles({0, 180, 0});
        patient->GetComponent<Animator>()->SetTrigger("walk_stop");
        for (SkinnedMeshRenderer* smr : patient->GetComponentsInChildren<SkinnedMeshRenderer>()) {
            SceneObject* o = smr->gameObject();
            auto* mc = o->AddComponent<MeshCollider>();
            o->tag = "char_mesh";
            o->layer = Layers::NameToLayer("char_mesh");
            auto baked = std::make_shared<Mesh>();
            smr->BakeMesh(*baked);
            mc->sharedMesh = baked;
        }
    }
};

TEST_P(PatientWalkTest, WalksInOnItsOwnStepsAndItsBakedBodyIsHitWhereItStands) {
    const std::string model = GetParam();
    Walk w = WalkIn(model);
    ASSERT_TRUE(w.patient);
    ASSERT_GT(w.arrivedAt, 0.0) << "never arrived";
    const Vec3 at = w.patient->transform().Position();
    EXPECT_LT(glm::length(Vec2(at.x, at.z - 1.0f)), 0.01f);

    // Every step set the speed the model's walk clip carries.
    const auto& events = ModelLibrary::Load(model)->Clip("walk_in")->events;
    ASSERT_FALSE(events.empty());
    ASSERT_GE(w.steps->heard.size(), 4u);
    for (float s : w.steps->heard) EXPECT_FLOAT_EQ(s, events[0].floatParameter);
    EXPECT_FLOAT_EQ(w.patient->GetComponent<NavAgent>()->speed, events[0].floatParameter);
    // 5.4 m at the step speed (the first fifth of a second at 0.1 m/s).
    EXPECT_NEAR(w.arrivedAt, 5.39 / events[0].floatParameter, 0.6);

    RunFor(0.5);
    StandAndBake(w.patient);
    const uint32_t mask = Layers::GetMask("char_mesh");
    const Vec3 chest = FindDeep(w.patient->transform(), "Chest")->Position();
    const Vec3 knee = FindDeep(w.patient->transform(), "L_LowerLeg")->Position();
    for (const Vec3& target : {chest, knee}) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({target.x, target.y, -5.0f}, {0, 0, 1}, hit, 20.0f, mask));
        EXPECT_EQ(hit.object->name, "Body");
        EXPECT_NEAR(hit.point.z, target.z, 0.35f);  // on the front of the body
        EXPECT_LT(hit.point.z, target.z);
    }
    RaycastHit miss;
    EXPECT_FALSE(Physics::Raycast({chest.x + 1.2f, chest.y, -5.0f}, {0, 0, 1}, miss, 20.0f, mask));
    EXPECT_FALSE(Physics::Raycast({chest.x, 2.3f, -5.0f}, {0, 0, 1}, miss, 20.0f, mask));

    // The bake is a snapshot: the body animating on does not move it.
    RaycastHit before, after;
    ASSERT_TRUE(Physics::Raycast({chest.x, chest.y, -5.0f}, {0, 0, 1}, before, 20.0f, mask));
    w.patient->GetComponent<Animator>()->SetBool("win", true);
    w.patient->GetComponent<Animator>()->SetTrigger("reaction");
    RunFor(0.7);
    ASSERT_TRUE(Physics::Raycast({chest.x, chest.y, -5.0f}, {0, 0, 1}, after, 20.0f, mask));
    EXPECT_EQ(before.point, after.point);
}

INSTANTIATE_TEST_SUITE_P(Patients, PatientWalkTest,
                         ::testing::Values("ChubbyMan", "Grandma", "Kid", "OldMan", "TallWoman"),
                         [](const auto& info) { return info.param; });

TEST_F(PatientWalkTest, TheSameWalkAndBakeComeOutTheSameEveryRun) {
    std::vector<Vec3> baked[2];
    Vec3 end[2];
    for (int run = 0; run < 2; ++run) {
        Engine::Reset();
        Walk w = WalkIn("Kid");
        ASSERT_TRUE(w.patient);
        RunFor(0.37);
        end[run] = w.patient->transform().Position();
        Mesh m;
        w.patient->GetComponentInChildren<SkinnedMeshRenderer>()->BakeMesh(m);
        baked[run] = m.positions;
    }
    EXPECT_EQ(end[0], end[1]);
    EXPECT_EQ(baked[0], baked[1]);
}

}  // namespace
}  // namespace ps
