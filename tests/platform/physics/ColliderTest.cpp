// Collider components on scene objects: registration with the shared world, pose syncing,
// ray casts through Physics, trigger enter reports to behaviours, and 2D point tests.
#include <string>
#include <vector>

#include "platform/Layers.h"
#include "platform/Mesh.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/BoxCollider2D.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Physics2D.h"
#include "support/SceneTest.h"

namespace ps {
namespace {

// Writes "<object>:<other object>@<frame>" for every trigger report it hears.
class TriggerLog : public Behaviour {
public:
    // The vector is borrowed, so it must outlive the component. Several logs may share one, and
    // their lines then stand in the order the reports were delivered.
    explicit TriggerLog(std::vector<std::string>* out) : out_(out) {}
    void OnTriggerEnter(Collider& other) override {
        // The frame is read when the report arrives, so one delivered a frame late yields a
        // different string and fails the comparison.
        out_->push_back(gameObject()->name + ":" + other.gameObject()->name + "@" + std::to_string(Time::frameCount));
    }

private:
    std::vector<std::string>* out_;
};

// Gives each test a new scene, a way to place objects and a way to ask by name what a ray meets.
// Most queries follow a change directly, with no step between, so the answer has to reflect the
// transforms and settings of that moment.
class ColliderTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        SceneManager::CreateScene("T");
    }

    // At `localPosition` under `parent`, or in the world for a root.
    static SceneObject* Make(const std::string& name, const Vec3& localPosition, Transform* parent = nullptr) {
        SceneObject* o = SceneObject::Create(name, parent);
        o->transform().SetLocalPosition(localPosition);
        return o;
    }

    // Object hit by a ray along +z from (x, y, -10), or "" when none.
    static std::string HitName(float x = 0, float y = 0, uint32_t mask = Layers::kAll) {
        RaycastHit hit;
        // The ray runs from z = -10 to z = 90, so objects placed near z = 0 lie ahead of it.
        if (!Physics::Raycast({x, y, -10}, {0, 0, 1}, hit, 100.0f, mask)) return "";
        EXPECT_EQ(hit.collider->gameObject(), hit.object);
        return hit.object->name;
    }
};

TEST_F(ColliderTest, RayFindsTheBakedBodyMeshByLayerAndReportsWhereItHit) {
    // The body test's flow: a mesh collider added at run time, tag and layer set, then the mesh.
    SceneObject* body = Make("Body", {0, 1, 2});
    auto* mc = body->AddComponent<MeshCollider>();
    body->tag = "char_mesh";
    // The layer is set after the collider was added, so the masked ray below finds the body only
    // if the collider takes up its object's later layer.
    body->layer = Layers::NameToLayer("char_mesh");
    EXPECT_EQ(HitName(0, 1), "");  // no mesh yet: nothing to hit
    EXPECT_FALSE(mc->InWorld());
    // Radius 0.5 around z = 2 puts the front of the sphere at z = 1.5, which is 11.5 from the
    // ray's start at z = -10.
    mc->sharedMesh = MakeSphereMesh(0.5f, 16, 24);

    SceneObject* wall = Make("Wall", {0, 1, 5});
    wall->AddComponent<BoxCollider>()->size = {4, 4, 0.2f};

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 1, -10}, {0, 0, 1}, hit, 100.0f, Layers::GetMask("char_mesh")));
    EXPECT_EQ(hit.object, body);
    EXPECT_EQ(hit.collider, mc);
    EXPECT_TRUE(hit.object->CompareTag("char_mesh"));
    EXPECT_NEAR(hit.point.z, 1.5f, 1e-3f);
    EXPECT_NEAR(hit.distance, 11.5f, 1e-3f);
    EXPECT_LT(hit.normal.z, -0.98f);  // a facet near the sphere's front

    // The body stands in front of the wall but is on another layer, so this mask lets the ray pass
    // through it.
    EXPECT_EQ(HitName(0, 1, Layers::GetMask("Default")), "Wall");
    // Beyond the maximum distance the body is not found.
    EXPECT_FALSE(Physics::Raycast({0, 1, -10}, {0, 0, 1}, hit, 11.0f));
}

TEST_F(ColliderTest, PosesFollowTheTransformChainWithoutWaitingForAFrame) {
    SceneObject* parent = Make("Parent", {10, 0, 0});
    SceneObject* box = Make("Box", {0, 0, 0}, &parent->transform());
    box->AddComponent<BoxCollider>();
    EXPECT_EQ(HitName(10, 0), "Box");
    EXPECT_EQ(HitName(0, 0), "");

    // Only the parent changes here and no frame is stepped. The child's collider has to move from
    // x = 10 to x = 0 because the query looks at the whole chain.
    parent->transform().SetPosition({0, 0, 0});
    parent->transform().SetLocalScale({3, 1, 1});
    EXPECT_EQ(HitName(0, 0), "Box");
    EXPECT_EQ(HitName(1.4f, 0), "Box");  // half width 1.5 after the parent's scale
    EXPECT_EQ(HitName(1.6f, 0), "");

    // Settings changed on the component count too.
    box->GetComponent<BoxCollider>()->center = {0, 2, 0};
    // The centre moved up by 2, so the box now covers y from 1.5 to 2.5 and a ray at y = 0 passes
    // under it.
    EXPECT_EQ(HitName(0, 0), "");
    EXPECT_EQ(HitName(0, 2), "Box");
}

TEST_F(ColliderTest, OnlyEnabledCollidersOnActiveObjectsStandInTheWorld) {
    SceneObject* parent = Make("Parent", {0, 0, 0});
    SceneObject* cap = Make("Capsule", {0, 0, 0}, &parent->transform());
    auto* c = cap->AddComponent<CapsuleCollider>();
    EXPECT_EQ(Physics::ColliderCount(), 1);
    EXPECT_EQ(HitName(), "Capsule");

    c->SetEnabled(false);
    EXPECT_EQ(HitName(), "");
    c->SetEnabled(true);
    EXPECT_EQ(HitName(), "Capsule");

    // The collider's own enabled flag stays as it was. An inactive parent is enough to take it out
    // of the world, and reactivating the parent brings it back.
    parent->SetActive(false);
    EXPECT_EQ(HitName(), "");
    EXPECT_EQ(Physics::ColliderCount(), 0);
    parent->SetActive(true);
    EXPECT_EQ(HitName(), "Capsule");

    c->isTrigger = true;  // triggers are not hit by rays
    EXPECT_EQ(HitName(), "");
    c->isTrigger = false;

    SceneObject::Destroy(cap);
    // The removal is checked after a step. Both the component count and the world's own count must
    // reach zero, which shows that no body outlives its component.
    Step();
    EXPECT_EQ(HitName(), "");
    EXPECT_EQ(Physics::ColliderCount(), 0);
    EXPECT_EQ(Physics::World().Count(), 0);
}

TEST_F(ColliderTest, MeshColliderTakesANewSnapshotWhenItsMeshChanges) {
    SceneObject* o = Make("Mesh", {0, 0, 0});
    auto* mc = o->AddComponent<MeshCollider>();
    // The test keeps its own pointer to the mesh so that it can edit the vertices after the
    // collider has taken its snapshot. A box of size 1 has its front face at z = -0.5.
    auto mesh = MakeBoxMesh({1, 1, 1});
    mc->sharedMesh = mesh;
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, -10}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.point.z, -0.5f, 1e-4f);

    // Edited in place: the collider keeps its snapshot until the mesh says it changed.
    for (Vec3& p : mesh->positions) p *= 2.0f;
    ASSERT_TRUE(Physics::Raycast({0, 0, -10}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.point.z, -0.5f, 1e-4f);
    // The vertices already stand at twice their size. This call is what makes the next ray see
    // them, moving the front face from -0.5 to -1.
    mesh->Touch();
    ASSERT_TRUE(Physics::Raycast({0, 0, -10}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.point.z, -1.0f, 1e-4f);

    // A different mesh object needs no Touch: assigning it is itself the change. Size 6 puts the
    // front at -3.
    mc->sharedMesh = MakeBoxMesh({6, 6, 6});
    ASSERT_TRUE(Physics::Raycast({0, 0, -10}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.point.z, -3.0f, 1e-4f);

    // A broken mesh: one line, no collider, and no new line every frame after.
    auto broken = MakeBoxMesh({1, 1, 1});
    broken->indices[0] = 100000;
    mc->sharedMesh = broken;
    // Capture starts after the assignment, so the single line counted below comes from the ray
    // cast or the frames that follow it.
    Log::StartCapture();
    EXPECT_FALSE(Physics::Raycast({0, 0, -10}, {0, 0, 1}, hit));
    RunFor(0.1);
    EXPECT_EQ(Log::Captured().size(), 1u);
    EXPECT_FALSE(mc->InWorld());

    mc->sharedMesh = nullptr;
    EXPECT_FALSE(Physics::Raycast({0, 0, -10}, {0, 0, 1}, hit));
}

TEST_F(ColliderTest, InstantiatedCopiesGetTheirOwnPlaceAndTemplatesNone) {
    SceneObject* tmpl = Make("Tmpl", {0, 0, 0});
    // The template goes inactive before it gets its collider, so the count of 0 below shows that
    // adding a component to an inactive object registers nothing.
    tmpl->SetActive(false);
    tmpl->AddComponent<BoxCollider>()->isTrigger = true;
    EXPECT_EQ(Physics::ColliderCount(), 0);

    SceneObject* a = SceneObject::Instantiate(*tmpl);
    SceneObject* b = SceneObject::Instantiate(*tmpl);
    // Moved 5 to the side so that the copies do not overlap and each ray can name exactly one of
    // them.
    b->transform().SetPosition({5, 0, 0});
    EXPECT_EQ(Physics::ColliderCount(), 2);
    EXPECT_TRUE(a->GetComponent<BoxCollider>()->isTrigger);
    // The copied trigger flag is cleared because rays pass through triggers and the name checks
    // below need solid boxes.
    a->GetComponent<BoxCollider>()->isTrigger = false;
    b->GetComponent<BoxCollider>()->isTrigger = false;
    EXPECT_EQ(HitName(0, 0), a->name);
    EXPECT_EQ(HitName(5, 0), b->name);
    EXPECT_NE(a->GetComponent<BoxCollider>(), b->GetComponent<BoxCollider>());
}

// A trigger zone with a logger, and a walker (box collider, logger) moved between frames.
class TriggerReportTest : public ColliderTest {
protected:
    void SetUp() override {
        ColliderTest::SetUp();
        zone = Make("Zone", {0, 0, 0});
        zoneCollider = zone->AddComponent<BoxCollider>();
        zoneCollider->isTrigger = true;
        // Size is the full width, so the zone spans -1 to 1 on x. With the walker's radius of 0.3
        // the two overlap while |x| is below 1.3.
        zoneCollider->size = {2, 2, 2};
        zone->AddComponent<TriggerLog>(&events);
        walker = Make("Walker", {-5, 0, 0});
        walker->tag = "Player";
        walker->AddComponent<CapsuleCollider>()->radius = 0.3f;
        walker->AddComponent<TriggerLog>(&events);
    }

    // Places the walker at x in one jump and steps one frame, in which the reports are delivered.
    // Nothing between the old and the new position is tested.
    void WalkTo(float x) {
        walker->transform().SetPosition({x, 0, 0});
        Step();
    }

    // Reads the current frame, so it must be called after the step whose reports are being checked
    // and before the next one.
    std::string At(const std::string& s) const { return s + "@" + std::to_string(Time::frameCount); }

    SceneObject* zone = nullptr;
    SceneObject* walker = nullptr;
    BoxCollider* zoneCollider = nullptr;
    std::vector<std::string> events;
};

TEST_F(TriggerReportTest, BothObjectsHearEachEnteringOnceInTheFrameItHappens) {
    WalkTo(-3);
    EXPECT_TRUE(events.empty());
    // Inside the limit of 1.3, while the -3 before it was outside. The zone hears first, then the
    // walker.
    WalkTo(-1.2f);
    EXPECT_EQ(events, (std::vector<std::string>{At("Zone:Walker"), At("Walker:Zone")}));
    // Two moves within the zone, one of them across its centre, are still the same stay and add
    // nothing to the two reports.
    WalkTo(-0.5f);
    WalkTo(0.5f);
    EXPECT_EQ(events.size(), 2u);

    // One step outside ends the stay, so coming back adds a second pair of reports.
    WalkTo(3);
    WalkTo(0);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2], At("Zone:Walker"));
}

TEST_F(TriggerReportTest, AZoneSwitchedOnAroundAStandingWalkerReportsIt) {
    zoneCollider->SetEnabled(false);  // the exit marker starts off
    WalkTo(0);
    RunFor(0.1);
    EXPECT_TRUE(events.empty());
    zoneCollider->SetEnabled(true);
    Step();
    EXPECT_EQ(events, (std::vector<std::string>{At("Zone:Walker"), At("Walker:Zone")}));
}

TEST_F(TriggerReportTest, EveryActiveBehaviourHearsAndDisabledOnesDoNot) {
    std::vector<std::string> second, muted;
    zone->AddComponent<TriggerLog>(&second);
    // Each extra log writes to its own vector, so what the muted one hears cannot be confused with
    // the others.
    zone->AddComponent<TriggerLog>(&muted)->SetEnabled(false);
    WalkTo(0);
    // One line and not two: a behaviour hears the report for its own object, and this log sits on
    // the zone.
    EXPECT_EQ(second, (std::vector<std::string>{At("Zone:Walker")}));
    EXPECT_TRUE(muted.empty());
}

// Stops the walker the way the marker does: the walker's own object goes inactive at once.
class Stopper : public Behaviour {
public:
    void OnTriggerEnter(Collider& other) override { other.gameObject()->SetActive(false); }
};

TEST_F(TriggerReportTest, AHandlerThatDeactivatesTheOtherObjectCutsItsReportShort) {
    // The stopper is added after the zone's log, which therefore still records the walker. The
    // walker is inactive by the time its own report would be due.
    zone->AddComponent<Stopper>();
    WalkTo(0);
    EXPECT_EQ(events, (std::vector<std::string>{At("Zone:Walker")}));
    EXPECT_FALSE(walker->ActiveInHierarchy());
    walker->SetActive(true);
    Step();  // back on, still inside: a new entering
    // The stopper acts again on this entering, so the total grows by one line and not by two.
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(TriggerReportTest, CollidersOnOneObjectDoNotReportEachOther) {
    // This solid box lies inside the zone's trigger, but both belong to one object. The walker is
    // still at x = -5 and takes no part.
    zone->AddComponent<BoxCollider>();
    RunFor(0.1);
    EXPECT_TRUE(events.empty());
}

TEST_F(TriggerReportTest, ResetLeavesAnEmptyWorld) {
    // Puts the walker in the zone first, so that the reset happens while a trigger pair is
    // overlapping.
    WalkTo(0);
    Engine::Reset();
    EXPECT_EQ(Physics::ColliderCount(), 0);
    EXPECT_EQ(Physics::World().Count(), 0);
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0, 0, -10}, {0, 0, 1}, hit));
}

TEST_F(ColliderTest, TwoDColliderPointTestFollowsTheTransform) {
    SceneObject* panel = Make("Panel", {100, 50, 0});
    // The scale acts on the child's offset and its radius alike: 100 + 10 x 2 = 120 for the centre
    // and 5 x 2 = 10 for the radius.
    panel->transform().SetLocalScale({2, 2, 1});
    SceneObject* area = Make("TargetArea", {10, 0, 0}, &panel->transform());  // world (120, 50)
    auto* circle = area->AddComponent<CircleCollider2D>();
    circle->radius = 5;  // world radius 10
    // The centre is at y = 50, so 59 is 9 away and inside the radius of 10, while 61 is 11 away
    // and outside.
    EXPECT_TRUE(circle->OverlapPoint({120, 59}));
    EXPECT_FALSE(circle->OverlapPoint({120, 61}));

    SceneObject* strip = Make("Strip", {0, 0, 0});
    strip->transform().SetEulerAngles({0, 0, 90});
    auto* box = strip->AddComponent<BoxCollider2D>();
    box->size = {10, 1};  // turned: 1 wide, 10 tall
    EXPECT_TRUE(box->OverlapPoint({0, 4.9f}));
    EXPECT_FALSE(box->OverlapPoint({4.9f, 0}));

    EXPECT_EQ(Physics2D::OverlapPoint({120, 55}), circle);
    EXPECT_EQ(Physics2D::OverlapPoint({0, -3}), box);
    EXPECT_EQ(Physics2D::OverlapPoint({60, 60}), nullptr);
    area->layer = Layers::kUI;
    EXPECT_EQ(Physics2D::OverlapPoint({120, 55}, Layers::GetMask("Default")), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({120, 55}, Layers::GetMask("UI")), circle);

    circle->SetEnabled(false);
    // The point is the circle's very centre, so the refusal can only come from the collider being
    // disabled.
    EXPECT_FALSE(circle->OverlapPoint({120, 50}));
    EXPECT_EQ(Physics2D::OverlapPoint({120, 50}), nullptr);
    circle->SetEnabled(true);
    panel->SetActive(false);
    EXPECT_FALSE(circle->OverlapPoint({120, 50}));
    // The strip is not under the panel, so its box is the one collider left.
    EXPECT_EQ(Physics2D::ColliderCount(), 1);
}

}  // namespace
}  // namespace ps
