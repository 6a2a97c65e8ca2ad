// Navigation on a Recast mesh built from a floor at scene load: an agent walks to its
// destination, stands while stopped, follows the time scale, turns to face its motion and keeps
// to the floor; bad floors and unreachable places are reported.
#include <cmath>

#include "platform/Mesh.h"
#include "platform/nav/NavAgent.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshSurface.h"
#include "support/SceneTest.h"

namespace ps {
namespace {

// Two triangles per rectangle in the y = 0 plane, [x0, x1] by [z0, z1].
void AddRect(Mesh& m, float x0, float z0, float x1, float z1) {
    const uint32_t b = uint32_t(m.positions.size());
    m.positions.insert(m.positions.end(), {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}});
    m.indices.insert(m.indices.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
}

class NavAgentTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        SceneManager::CreateScene("T");
    }

    // A floor object drawn with `mesh`; its surface builds when it is enabled.
    SceneObject* Floor(std::shared_ptr<Mesh> mesh, Vec3 at = Vec3(0.0f)) {
        SceneObject* floor = SceneObject::Create("Floor");
        floor->transform().SetPosition(at);
        floor->AddComponent<MeshRenderer>()->mesh = std::move(mesh);
        floor->AddComponent<NavMeshSurface>();
        return floor;
    }
    SceneObject* Room() {
        auto m = std::make_shared<Mesh>();
        AddRect(*m, -3, -6, 3, 3);
        return Floor(m);
    }
    NavAgent* Agent(Vec3 at, float speed = 1.0f) {
        SceneObject* o = SceneObject::Create("Walker");
        o->transform().SetPosition(at);
        auto* a = o->AddComponent<NavAgent>();
        a->speed = speed;
        return a;
    }
    static float Flat(const Vec3& a, const Vec3& b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }
};

TEST_F(NavAgentTest, AnAgentWalksToItsDestinationAtItsSpeedAndStopsThere) {
    Room();
    NavAgent* a = Agent({-2, 0, -5});
    ASSERT_TRUE(a->SetDestination({0, 0, 1}));
    EXPECT_TRUE(a->HasPath());
    EXPECT_NEAR(a->RemainingDistance(), std::sqrt(4.0f + 36.0f), 0.05f);
    RunFor(1.0);
    EXPECT_NEAR(glm::length(a->Velocity()), 1.0f, 1e-4f);
    ASSERT_TRUE(RunUntil([&] { return !a->HasPath(); }, 10.0));
    EXPECT_NEAR(Time::time, 6.4, 0.2);  // 6.3 m at 1 m/s, plus speeding up and braking
    EXPECT_LT(Flat(a->transform().Position(), {0, 0, 1}), 0.01f);
    EXPECT_NEAR(a->transform().Position().y, 0.0f, 0.05f);
    const Vec3 rest = a->transform().Position();
    RunFor(1.0);
    EXPECT_EQ(a->transform().Position(), rest);
    EXPECT_EQ(a->Velocity(), Vec3(0.0f));
}

TEST_F(NavAgentTest, AStoppedAgentStandsStillAndGoesOnWhenReleased) {
    Room();
    NavAgent* a = Agent({0, 0, -5});
    a->SetDestination({0, 0, 2});
    RunFor(1.0);
    a->isStopped = true;
    Step();
    const Vec3 held = a->transform().Position();
    // Something else may move it while it stands: the agent leaves it be.
    a->transform().SetPosition(held + Vec3(0.5f, 0, 0));
    RunFor(1.0);
    EXPECT_EQ(a->transform().Position(), held + Vec3(0.5f, 0, 0));
    EXPECT_EQ(a->Velocity(), Vec3(0.0f));
    EXPECT_TRUE(a->HasPath());
    a->isStopped = false;
    ASSERT_TRUE(RunUntil([&] { return !a->HasPath(); }, 10.0));
    EXPECT_LT(Flat(a->transform().Position(), {0, 0, 2}), 0.01f);
}

TEST_F(NavAgentTest, AtTimeScaleThreeAnAgentCoversThreeTimesTheGround) {
    Room();
    NavAgent* slow = Agent({-1, 0, -5});
    NavAgent* fast = Agent({1, 0, -5});
    slow->acceleration = fast->acceleration = 1000.0f;  // straight to full speed
    slow->SetDestination({-1, 0, 2});
    RunFor(1.5);
    const float slowGone = Flat(slow->transform().Position(), {-1, 0, -5});
    slow->isStopped = true;

    fast->SetDestination({1, 0, 2});
    Time::timeScale = 3.0f;
    RunFor(0.5);  // a third of the frames
    const float fastGone = Flat(fast->transform().Position(), {1, 0, -5});
    EXPECT_NEAR(fastGone, slowGone, 0.02f);
    EXPECT_NEAR(fastGone, 1.5f, 0.02f);

    Time::timeScale = 0.0f;
    const Vec3 frozen = fast->transform().Position();
    RunFor(0.5);
    EXPECT_EQ(fast->transform().Position(), frozen);
}

TEST_F(NavAgentTest, AnAgentTurnsToFaceItsMotionAtItsTurningSpeed) {
    Room();
    NavAgent* a = Agent({0, 0, 0});
    a->angularSpeed = 180.0f;
    a->SetDestination({-2, 0, 0});  // along -x, a quarter turn from facing +z
    Step();
    const Vec3 f1 = a->transform().Forward();
    EXPECT_NEAR(glm::degrees(std::atan2(f1.x, f1.z)), -3.0f, 0.1f);  // 180 deg/s for one frame
    RunFor(1.0);
    const Vec3 f = a->transform().Forward();
    EXPECT_NEAR(f.x, -1.0f, 1e-3f);
    EXPECT_NEAR(f.z, 0.0f, 1e-3f);
}

TEST_F(NavAgentTest, AnAgentGoesRoundACornerAndKeepsToTheFloor) {
    // An L: a corridor up the left side, then across the top.
    auto m = std::make_shared<Mesh>();
    AddRect(*m, -3, -3, -1, 3);
    AddRect(*m, -1, 1, 3, 3);
    Floor(m);
    auto mesh = NavMesh::Active();
    ASSERT_TRUE(mesh);
    NavAgent* a = Agent({-2, 0, -2});
    ASSERT_TRUE(a->SetDestination({2, 0, 2}));
    EXPECT_GE(a->PathCorners().size(), 3u);  // the straight line would cross the hole
    bool offFloor = false;
    RunUntil([&] {
        const Vec3 p = a->transform().Position();
        Vec3 on;
        if (!mesh->SamplePosition(p, on, 0.01f)) offFloor = true;
        return !a->HasPath();
    }, 15.0);
    EXPECT_FALSE(offFloor);
    EXPECT_LT(Flat(a->transform().Position(), {2, 0, 2}), 0.01f);
}

TEST_F(NavAgentTest, APointBesideTheFloorSnapsToItsEdgeAndAFarOneIsRefused) {
    Room();
    NavAgent* a = Agent({0, 0, 0});
    ASSERT_TRUE(a->SetDestination({0, 0, 4}));  // 1 m past the edge
    EXPECT_LT(a->Destination().z, 3.0f);
    EXPECT_GT(a->Destination().z, 2.5f);
    EXPECT_FALSE(a->SetDestination({0, 0, 9}));
    EXPECT_TRUE(Logged("NavAgent: destination (0.00, 0.00, 9.00) of 'Walker' is off the navigation mesh"));
}

TEST_F(NavAgentTest, WithoutAFloorAnAgentReportsAndStaysPut) {
    NavAgent* a = Agent({0, 0, 0});
    EXPECT_FALSE(a->SetDestination({1, 0, 1}));
    EXPECT_TRUE(Logged("NavAgent: no navigation mesh for 'Walker'"));
    RunFor(0.5);
    EXPECT_EQ(a->transform().Position(), Vec3(0.0f));

    // The floor's mesh lives while its surface is enabled.
    SceneObject* floor = Room();
    EXPECT_TRUE(a->SetDestination({1, 0, 1}));
    floor->SetActive(false);
    EXPECT_FALSE(NavMesh::Active());
    floor->SetActive(true);
    EXPECT_TRUE(NavMesh::Active());
}

TEST_F(NavAgentTest, BadFloorsAreReportedAndBuildNothing) {
    const Vec3 nan(std::nanf(""), 0, 0);
    struct Case {
        const char* what;
        std::vector<Vec3> verts;
        std::vector<uint32_t> idx;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {}, "NavMesh: navigation mesh of 'F' not built: no triangles"},
        {"ragged", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1}, "NavMesh: navigation mesh of 'F' not built: no triangles"},
        {"index", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 5}, "NavMesh: navigation mesh of 'F' not built: an index is out of range"},
        {"nan", {nan, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2}, "NavMesh: navigation mesh of 'F' not built: a vertex is not finite"},
        {"steep", {{0, 0, 0}, {4, 0, 0}, {4, 4, 1}, {0, 4, 1}}, {0, 1, 2, 0, 2, 3}, "NavMesh: navigation mesh of 'F' not built: nothing is walkable"},
        {"crumb", {{0, 0, 0}, {0.1f, 0, 0}, {0, 0, 0.1f}}, {0, 1, 2}, "NavMesh: navigation mesh of 'F' not built: nothing is walkable"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(NavMesh::Build(c.verts, c.idx, {}, "F")) << c.what;
        EXPECT_TRUE(Logged(c.line)) << c.what;
    }
}

TEST_F(NavAgentTest, TheSameWalkComesOutTheSameEveryRun) {
    std::vector<Vec3> runs[2];
    for (auto& track : runs) {
        Engine::Reset();
        SceneManager::CreateScene("T");
        Room();
        NavAgent* a = Agent({-2, 0, -5}, 0.9f);
        a->SetDestination({1, 0, 2});
        for (int i = 0; i < 300; ++i) {
            Step();
            track.push_back(a->transform().Position());
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
}  // namespace ps
