// The limb and aim solvers on small hand-made chains, then the IK bench: P hands the cube's
// position to the right hand, W switches its weight, and the animated hand really reaches.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/anim/SkinnedMeshRenderer.h"
#include "platform/ik/AimChain.h"
#include "platform/ik/BipedLimbs.h"
#include "platform/ik/IKMath.h"
#include "platform/ik/LimbSolver.h"
#include "support/SceneTest.h"
#include "tools/testers/TestIK.h"

namespace ps {
namespace {

// Poses bones by hand, sets a target and a weight, calls Solve and judges the result by the world
// positions or angles that come out. A new Limb or Spine is built for each case, so no case
// inherits a pose from another. The bench tests then run the same kind of solver on an animated
// patient, where keys change target and weight between frames and the skinned mesh must follow.
// Most position checks on the small chains share this tolerance, a thousandth of a bone length.
constexpr float kTol = 1e-3f;

// Upper and lower bone 1 m each, hanging down with a slight forward (+z) bend at the middle.
struct Limb {
    SceneObject* root;
    Transform *upper, *mid, *end;
    LimbSolver solver;
    Limb() {
        root = SceneObject::Create("Limb");
        upper = &SceneObject::Create("Upper", &root->transform())->transform();
        mid = &SceneObject::Create("Mid", upper)->transform();
        end = &SceneObject::Create("End", mid)->transform();
        mid->SetLocalPosition({0, -1, 0});
        // The tilt puts the end at about (0, -1.985, 0.174). A perfectly straight limb would give
        // no hint of the direction in which the middle should bend.
        mid->SetLocalEulerAngles({-10, 0, 0});
        end->SetLocalPosition({0, -1, 0});
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(solver.SetChain(upper, mid, end));
    }
};

class IKSolverTest : public test::SceneTest {};

TEST_F(IKSolverTest, EndReachesEveryReachableTarget) {
    // With two bones of length 1 the reach runs from 0 to 2. These targets lie between about 0.36
    // and 1.77 from the upper joint, and the last is straight above a limb that hangs down.
    for (const Vec3& target : {Vec3(0.5f, -1.2f, 0.3f), Vec3(1.0f, 0.2f, 0.4f), Vec3(0, -0.3f, 0.2f), Vec3(-1.2f, -1.2f, -0.5f),
                               Vec3(0, 1.5f, 0)}) {
        SCOPED_TRACE(testing::Message() << target.x << " " << target.y << " " << target.z);
        Limb l;
        l.solver.targetPosition = target;
        l.solver.positionWeight = 1;
        l.solver.Solve();
        EXPECT_LT(glm::length(l.end->Position() - target), kTol);
        // Both bones must keep their length: the solver may turn them but not stretch them to get
        // there.
        EXPECT_NEAR(glm::length(l.mid->Position() - l.upper->Position()), 1.0f, kTol);
        EXPECT_NEAR(glm::length(l.end->Position() - l.mid->Position()), 1.0f, kTol);
    }
}

TEST_F(IKSolverTest, TargetOutOfReachStretchesTheLimbTowardsIt) {
    Limb l;
    const Vec3 target(3, -3, 1);
    l.solver.targetPosition = target;
    l.solver.positionWeight = 1;
    l.solver.Solve();
    // The target is about 4.36 away, so the limb ends at length 2 along the same direction, near
    // (1.376, -1.376, 0.459).
    const Vec3 dir = glm::normalize(target);
    EXPECT_LT(glm::length(l.end->Position() - dir * 2.0f), kTol);
    // The looser bound is needed near full stretch. If the end falls only 0.0001 short of 2, the
    // middle can already sit about 0.01 off the line.
    EXPECT_LT(glm::length(l.mid->Position() - dir * 1.0f), 1e-2f);
}

TEST_F(IKSolverTest, WeightBlendsFromTheAnimatedEndAndNeverCreeps) {
    struct Case {
        float weight;
        float share;  // of the way from the posed end to the target
    };
    // The weight of 1.7 has to act like 1 and not overshoot the target.
    for (const Case& c : {Case{0.0f, 0.0f}, Case{0.5f, 0.5f}, Case{1.0f, 1.0f}, Case{1.7f, 1.0f}}) {
        SCOPED_TRACE(c.weight);
        Limb l;
        const Vec3 posed = l.end->Position();
        const Vec3 target(0.6f, -1.0f, 0.5f);
        l.solver.targetPosition = target;
        l.solver.positionWeight = c.weight;
        l.solver.Solve();
        const Vec3 first = l.end->Position();
        // At weight 0.5 the end goes from about (0, -1.985, 0.174) halfway to the target, to about
        // (0.3, -1.492, 0.337).
        EXPECT_LT(glm::length(first - (posed + (target - posed) * c.share)), kTol);
        // Nothing animates these bones: later solves start from the same pose again.
        for (int i = 0; i < 10; ++i) l.solver.Solve();
        // A solver that started from its own last result would creep: at weight 0.5 the second
        // solve would already stand at 0.75 of the way.
        EXPECT_LT(glm::length(l.end->Position() - first), 1e-4f);
    }
}

TEST_F(IKSolverTest, DroppingTheWeightGivesTheOriginalPoseBack) {
    Limb l;
    const Vec3 posed = l.end->Position();
    l.solver.targetPosition = {0.8f, -0.5f, 0.6f};
    l.solver.positionWeight = 1;
    l.solver.Solve();
    l.solver.positionWeight = 0;
    // Solving at weight 0 must put the stored pose back. Returning early would leave the limb at
    // the old target.
    l.solver.Solve();
    EXPECT_LT(glm::length(l.end->Position() - posed), 1e-4f);
}

TEST_F(IKSolverTest, MiddleJointBendsTowardsTheBendGoal) {
    for (float side : {1.0f, -1.0f}) {
        SCOPED_TRACE(side);
        Limb l;
        SceneObject* goal = SceneObject::Create("Goal");
        goal->transform().SetPosition({0, -0.5f, side * 2});
        l.solver.bendGoal = &goal->transform();
        // The target is 1.2 straight below, so half the distance is 0.6 and the middle sits sqrt(1
        // - 0.36) = 0.8 to the side. With the goal at negative z it must bend against the limb's
        // initial tilt.
        l.solver.targetPosition = {0, -1.2f, 0};
        l.solver.positionWeight = 1;
        l.solver.Solve();
        EXPECT_LT(glm::length(l.end->Position() - Vec3(0, -1.2f, 0)), kTol);
        EXPECT_GT(l.mid->Position().z * side, 0.5f);
    }
}

TEST_F(IKSolverTest, BrokenChainsAndBadTargetsLeaveThePoseAlone) {
    Limb l;
    LimbSolver skip;
    EXPECT_FALSE(skip.SetChain(l.upper, l.end, l.mid));  // not parent to child
    EXPECT_FALSE(skip.IsValid());
    // A solver whose chain was refused must still accept a Solve call and do nothing.
    skip.Solve();

    const Vec3 posed = l.end->Position();
    l.solver.targetPosition = {std::nanf(""), 0, 0};
    l.solver.positionWeight = 1;
    l.solver.Solve();
    // Compared exactly, because no bone may be written at all. A NaN that reached one rotation
    // would spread to the bones below it.
    EXPECT_EQ(l.end->Position(), posed);
}

TEST_F(IKSolverTest, FromToTurnsOneDirectionOntoAnother) {
    // The pairs are a right angle, exact opposites, equal directions and a general case. Opposites
    // are the hard one, since their cross product is zero and gives no axis. The inputs are
    // deliberately not all unit vectors.
    for (const auto& [a, b] : {std::pair{Vec3(1, 0, 0), Vec3(0, 1, 0)}, std::pair{Vec3(0, 0, 2), Vec3(0, 0, -3)},
                               std::pair{Vec3(1, 1, 0), Vec3(1, 1, 0)}, std::pair{Vec3(0.3f, -2, 1), Vec3(-1, 0.5f, 0.2f)}}) {
        const Vec3 turned = ik::FromTo(a, b) * glm::normalize(a);
        EXPECT_LT(glm::length(turned - glm::normalize(b)), 1e-5f);
    }
}

// Three bones straight up; the last one aims along its own +z.
struct Spine {
    SceneObject* root;
    AimChain* aim;
    Spine() {
        root = SceneObject::Create("Spine");
        aim = root->AddComponent<AimChain>();
        Transform* parent = &root->transform();
        for (const char* name : {"B0", "B1", "B2"}) {
            Transform* t = &SceneObject::Create(name, parent)->transform();
            // The first bone sits on the root and the others 0.5 above their parent, which gives
            // heights of 0, 0.5 and 1.
            t->SetLocalPosition({0, parent == &root->transform() ? 0.0f : 0.5f, 0});
            // Bones are added from the root to the tip, so bones[0] is the one whose turn carries
            // all the others.
            aim->bones.push_back(t);
            parent = t;
        }
    }
};

TEST_F(IKSolverTest, AimChainPointsItsAxisAtTheTarget) {
    for (const Vec3& target : {Vec3(2, 1, 3), Vec3(-3, 2, 0.5f), Vec3(0, -2, 2), Vec3(1, 1, -4)}) {
        SCOPED_TRACE(testing::Message() << target.x << " " << target.y << " " << target.z);
        Spine s;
        s.aim->targetPosition = target;
        s.aim->weight = 1;
        s.aim->Solve();
        EXPECT_LT(s.aim->AngleToTarget(), 1.0f);
        // The bend is spread: the root bone turned too.
        EXPECT_NE(s.aim->bones[0]->LocalRotation(), Quat(1, 0, 0, 0));
    }
}

TEST_F(IKSolverTest, AimWeightZeroAndLostBonesChangeNothing) {
    Spine s;
    s.aim->targetPosition = {2, 1, 3};
    const float before = s.aim->AngleToTarget();
    // The weight is not set before this call, so the test also relies on a new AimChain starting
    // without influence.
    s.aim->Solve();
    EXPECT_EQ(s.aim->AngleToTarget(), before);

    s.aim->weight = 1;
    SceneObject::Destroy(s.aim->bones[1]->gameObject());
    // Completes the destruction now, so that the chain finds a lost bone in its list on the next
    // Solve.
    Engine::FlushDestroyed();
    s.aim->Solve();  // must not touch the remaining bones
    EXPECT_EQ(s.aim->bones[0]->LocalRotation(), Quat(1, 0, 0, 0));
}

// --- The bench ------------------------------------------------------------------------------

class TestIKBenchTest : public test::SceneTest {
protected:
    TestIK* Load() {
        if (!SceneManager::LoadScene("Bench_TestIK")) return nullptr;
        SceneObject* o = SceneObject::Find("TestIK");
        return o ? o->GetComponent<TestIK>() : nullptr;
    }
    void Key(const std::string& k) {
        Input::PressKey(k);
        Input::ReleaseKey(k);
        Step();
    }
    // Distance from `p` to the nearest vertex of the patient's skinned body as last skinned.
    static float SkinGap(const Vec3& p) {
        // This large value is also the result when there is no patient or no vertex, which makes
        // the touch check in the bench test fail.
        float best = 1e9f;
        SceneObject* root = SceneObject::Find("PatientRoot");
        if (!root) return best;
        for (SkinnedMeshRenderer* r : root->GetComponentsInChildren<SkinnedMeshRenderer>()) {
            // Skinned positions are local to their renderer. The 1 in the fourth component lets
            // the matrix apply its translation too.
            const Mat4 toWorld = r->transform().LocalToWorld();
            for (const Vec3& v : r->SkinnedMesh()->positions)
                best = std::min(best, glm::length(Vec3(toWorld * Vec4(v, 1)) - p));
        }
        return best;
    }
};

TEST_F(TestIKBenchTest, PSendsTheHandToTheCubeAndWSwitchesTheReach) {
    TestIK* t = Load();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->bik && t->trCube && t->aimIk && t->charAnimator);
    LimbSolver& hand = t->bik->rightHand;
    ASSERT_TRUE(hand.IsValid());
    EXPECT_EQ(hand.positionWeight, 0.0f);
    RunFor(0.5);

    // The cube keeps moving; the target is where it was when P came up (before this frame's
    // tween step moved it on).
    const Vec3 cubeBefore = t->trCube->Position();
    Key("P");
    const Vec3 target = hand.targetPosition;
    EXPECT_EQ(target, cubeBefore);
    RunFor(0.3);
    // P copies the position once: the cube moves on while the target stays.
    EXPECT_NE(t->trCube->Position(), target);
    EXPECT_EQ(hand.targetPosition, target);
    EXPECT_GT(glm::length(hand.bone3->Position() - target), 0.01f);  // weight 0: the hand is animated only

    // Measured before W, while only the animation moves the hand. It is checked later, to show
    // that the reach closed a real gap.
    const float animatedGap = SkinGap(target);
    Key("W");
    EXPECT_EQ(hand.positionWeight, 1.0f);
    RunFor(0.2);
    EXPECT_LT(glm::length(hand.bone3->Position() - target), 0.001f);
    // What is drawn follows: the skinned body now touches the target with the hand.
    EXPECT_LT(SkinGap(target), 0.06f);
    EXPECT_GT(animatedGap, 0.1f);

    Key("W");
    EXPECT_EQ(hand.positionWeight, 0.0f);
    // From a half weight W goes to full. A switch written as 1 minus the weight would stay at 0.5.
    hand.positionWeight = 0.5f;
    Key("W");
    EXPECT_EQ(hand.positionWeight, 1.0f);
}

TEST_F(TestIKBenchTest, AimTargetMovesOnlyWhenChangeAimWeightIsCalled) {
    TestIK* t = Load();
    ASSERT_NE(t, nullptr);
    const Vec3 ahead = t->aimIk->targetPosition;
    Key("P");
    Key("W");
    EXPECT_EQ(t->aimIk->targetPosition, ahead);
    // Calls the method by its name. No frame passes before the next line, so the cube cannot have
    // moved and the positions compare exactly.
    ASSERT_TRUE(t->Call("ChangeAimWeight"));
    EXPECT_EQ(t->aimIk->targetPosition, t->trCube->Position());
}

}  // namespace
}  // namespace ps
