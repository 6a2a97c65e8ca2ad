// The character scene's small behaviours: the follow camera, the link zone, the markers and
// the step speed.
#include <gtest/gtest.h>

#include "patient/CamLinkTiming.h"
#include "patient/CharCamCon.h"
#include "patient/CharCon2.h"
#include "patient/CharCon2Mgr.h"
#include "patient/CharMoveFx.h"
#include "patient/HideInPlay.h"
#include "platform/Camera.h"
#include "platform/nav/NavAgent.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "support/SceneTest.h"

namespace ps::test {
namespace {

class SceneTriggersTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        SceneManager::CreateScene("T");
        camObj = SceneObject::Create("Main Camera");
        // Deliberately away from the fixed spot, and set before CharCamCon is added, so the first
        // test can tell that the component moved the camera.
        camObj->transform().SetPosition({7, 7, 7});
        cam = camObj->AddComponent<Camera>();
        camCon = camObj->AddComponent<CharCamCon>();
        director = SceneObject::Create("CharCon2Mgr")->AddComponent<CharCon2Mgr>();
        director->mainCam = cam;
    }
    // A walker with a capsule, an agent and a patient behaviour, parked far from everything.
    SceneObject* Walker(const std::string& tag) {
        SceneObject* w = SceneObject::Create("Walker");
        w->tag = tag;
        w->transform().SetPosition({50, 0, 0});
        auto* cap = w->AddComponent<CapsuleCollider>();
        cap->radius = 0.2f;
        cap->height = 1.2f;
        cap->center = {0, 0.6f, 0};
        w->AddComponent<NavAgent>();
        w->AddComponent<CharCon2>()->charConMgr = director;
        // One frame passes at x = 50, outside the zones at the origin, so a later MoveTo is a real
        // entry.
        Step();
        return w;
    }
    SceneObject* Zone(const std::string& name, const Vec3& pos) {
        SceneObject* z = SceneObject::Create(name);
        z->transform().SetPosition(pos);
        // The box stands on the ground: centre 0.9 and height 1.8 span y 0 to 1.8, which covers
        // the walker's capsule from 0 to 1.2.
        auto* box = z->AddComponent<BoxCollider>();
        box->isTrigger = true;
        box->center = {0, 0.9f, 0};
        box->size = {0.3f, 1.8f, 1.0f};
        return z;
    }
    // The step is part of the move: the trigger reacts in the frame, not when the position is set.
    void MoveTo(SceneObject* o, const Vec3& p) {
        o->transform().SetPosition(p);
        Step();
    }
    SceneObject* camObj = nullptr;
    Camera* cam = nullptr;
    CharCamCon* camCon = nullptr;
    CharCon2Mgr* director = nullptr;
};

TEST_F(SceneTriggersTest, CameraStartsAtItsFixedSpot) {
    EXPECT_EQ(camObj->transform().Position(), Vec3(-2, 1.3f, -3));
    EXPECT_EQ(camCon->posEnter, Vec3(-2, 1.3f, -3));
    EXPECT_EQ(camCon->posCenter, Vec3(0, 1.3f, -3));
    EXPECT_EQ(camCon->trMe.Get(), &camObj->transform());
}

TEST_F(SceneTriggersTest, LinkZoneFiresOnceAndOnlyForThePlayer) {
    SceneObject* zone = Zone("Link", {0, 0, 0});
    auto* link = zone->AddComponent<CamLinkTiming>();
    link->mainCam = camCon;
    // "player" differs from "Player" only in case, so the tag comparison has to be case-sensitive.
    for (const char* tag : {"Untagged", "char_mesh", "pos_center", "player"}) {
        SceneObject* w = Walker(tag);
        // The camera already follows this walker, so the tag is the only thing left that can keep
        // the zone from firing.
        camCon->trChar = &w->transform();
        MoveTo(w, {0, 0, 0});
        EXPECT_FALSE(link->bEntered) << tag;
        EXPECT_EQ(camObj->transform().Parent(), nullptr) << tag;
        SceneObject::Destroy(w);
        Step();
    }
    EXPECT_FALSE(Logged(" CamLink Trigger Enter"));

    SceneObject* patient = Walker("Player");
    camCon->trChar = &patient->transform();
    MoveTo(patient, {0, 0, 0});
    EXPECT_TRUE(link->bEntered);
    EXPECT_EQ(camObj->transform().Parent(), &patient->transform());
    EXPECT_EQ(camObj->transform().Position(), Vec3(-2, 1.3f, -3)) << "world placement kept";
    // Detach the camera, walk out and walk in again. A second firing would give the camera a
    // parent again and raise the count to 2.
    camObj->transform().SetParent(nullptr, true);
    MoveTo(patient, {50, 0, 0});
    MoveTo(patient, {0, 0, 0});
    EXPECT_EQ(LoggedCount(" CamLink Trigger Enter"), 1);
    EXPECT_EQ(camObj->transform().Parent(), nullptr) << "entering again does nothing";
}

TEST_F(SceneTriggersTest, MarkerHidesItselfAndActsOnThePlayer) {
    // The first three fields set up the walker and director. The others are what must follow: the
    // agent is stopped, the centre line is logged, and the camera loses its parent.
    struct Case {
        const char* tag;
        bool win;
        bool missCheck;
        bool stops;
        bool endsWalk;
        bool releases;
    };
    const Case cases[] = {
        {"Untagged", false, false, false, false, false},
        {"char_mesh", false, false, false, false, false},
        {"Player", false, false, true, true, true},   // the centre during the walk-in
        {"Player", true, false, true, false, true},   // the exit after a win
        {"Player", false, true, true, false, false},  // the exit after a loss
    };
    SceneObject* marker = Zone("Marker", {0, 0, 0});
    auto* mr = marker->AddComponent<MeshRenderer>();
    mr->mesh = MakeBoxMesh({0.3f, 0.02f, 0.6f});
    marker->AddComponent<HideInPlay>();
    // Checked without a step in between, so the renderer has to be off as soon as the component is
    // added.
    EXPECT_FALSE(mr->IsEnabled()) << "invisible in play";

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + (c.win ? " win" : "") + (c.missCheck ? " miss" : ""));
        Log::StartCapture();
        SceneObject* w = Walker(c.tag);
        director->bWin = c.win;
        w->GetComponent<CharCon2>()->bMissCheck = c.missCheck;
        // The camera hangs on the walker first; otherwise a missing parent afterwards would prove
        // nothing.
        camObj->transform().SetParent(&w->transform(), true);
        // At x = 0.1 the capsule of radius 0.2 spans -0.1 to 0.3 and overlaps the box, which
        // reaches from -0.15 to 0.15.
        MoveTo(w, {0.1f, 0, 0});
        EXPECT_EQ(w->GetComponent<NavAgent>()->isStopped, c.stops);
        EXPECT_EQ(Logged("  now Character on Center"), c.endsWalk);
        EXPECT_EQ(camObj->transform().Parent() == nullptr, c.releases);
        if (c.releases) {
            EXPECT_EQ(director->posCamStart, camObj->transform().Position());
        }
        // The cases that do not release the camera leave it as the walker's child, so it is
        // detached before the walker is destroyed. Stopping the director's sequences keeps one
        // case from running on into the next.
        camObj->transform().SetParent(nullptr, true);
        director->StopAllSequences();
        SceneObject::Destroy(w);
        Step();
    }
}

TEST_F(SceneTriggersTest, StepSpeedFollowsTheWalkClipUnlessWonOrTooNear) {
    struct Case {
        bool win;
        float localZ;
        bool changes;
    };
    SceneObject* parent = SceneObject::Create("CharRoot");
    // With the parent at z = 10, local -4 and -6 are world 6 and 4. A test on world z would let
    // those two change the speed, and the cases would fail.
    parent->transform().SetPosition({0, 0, 10});  // local, not world, z counts
    // The limit itself counts as too near: -3.99 still changes the speed, -4.0 does not. The last
    // case has a z that would pass, so only the win holds the speed back.
    for (Case c : {Case{false, -0.5f, true}, Case{false, -3.99f, true}, Case{false, -4.0f, false},
                   Case{false, -6.0f, false}, Case{true, -0.5f, false}}) {
        SCOPED_TRACE(testing::Message() << "win " << c.win << " z " << c.localZ);
        SceneObject* w = Walker("Player");
        w->transform().SetParent(&parent->transform(), false);
        w->transform().SetLocalPosition({0, 0, c.localZ});
        auto* fx = w->AddComponent<CharMoveFx>();
        Step();
        director->bWin = c.win;
        NavAgent* nav = w->GetComponent<NavAgent>();
        // Set after the step and different from the 0.42 sent below, so either outcome shows in
        // the value.
        nav->speed = 0.95f;
        EXPECT_TRUE(w->SendMessage("OnStep", 0.42f)) << "clip events reach it by name";
        EXPECT_FLOAT_EQ(nav->speed, c.changes ? 0.42f : 0.95f);
        EXPECT_EQ(fx->charNav.Get(), nav);
        SceneObject::Destroy(w);
        Step();
    }
}

}  // namespace
}  // namespace ps::test
