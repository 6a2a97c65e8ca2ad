/*
 * Drives PhysicsWorld directly, without scene objects: colliders go in as descriptions, and rays
 * and trigger steps report them back by id and user id. Box and capsule hits are compared with
 * positions worked out by hand, mesh hits mostly with a brute force triangle test. Log capture
 * runs through each test because refused input is judged by the number of lines it logs. Trigger
 * tests depend on order, since each detection step reports what has begun to overlap since the
 * step before it.
 */
#include "platform/physics/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

#include "platform/Log.h"

namespace ps {
namespace {

// Layer n is selected by bit n of a mask, so this one selects layer 8.
constexpr uint32_t kBit8 = 1u << 8;

// The size is given as a half extent: with the default 0.5, a box at z = 3 has its front face at z
// = 2.5. User ids should not be 0, which HitUser returns for a miss.
ColliderDesc BoxAt(const Vec3& position, uint64_t userId, float half = 0.5f) {
    ColliderDesc d;
    d.shape = ShapeDesc::Box(Vec3(half));
    d.pose.position = position;
    d.userId = userId;
    return d;
}

// A closed UV sphere of `rings` x `segments` quads, wound outwards.
std::shared_ptr<TriangleMeshData> SphereMesh(float radius, int rings, int segments) {
    auto m = std::make_shared<TriangleMeshData>();
    for (int r = 0; r <= rings; ++r) {
        // Runs from the pole at +y down to the pole at -y.
        const float theta = float(M_PI) * float(r) / float(rings);
        // The loop includes the last segment, which repeats the first column at a full turn, so
        // quads at the seam need no wrapping of their indices.
        for (int s = 0; s <= segments; ++s) {
            const float phi = 2.0f * float(M_PI) * float(s) / float(segments);
            m->positions.push_back(radius * Vec3(std::sin(theta) * std::cos(phi), std::cos(theta),
                                                 std::sin(theta) * std::sin(phi)));
        }
    }
    // Each ring holds segments + 1 vertices because of the repeated column. With 4 segments a row
    // is 5 long, and ring 1, segment 2 is vertex 7.
    const uint32_t row = uint32_t(segments + 1);
    for (uint32_t r = 0; r < uint32_t(rings); ++r)
        for (uint32_t s = 0; s < uint32_t(segments); ++s) {
            const uint32_t a = r * row + s, b = a + row;
            // In the first and the last ring one triangle of each quad shrinks to practically
            // nothing, because the vertices along a pole share one place.
            m->indices.insert(m->indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    return m;
}

struct BruteHit {
    float distance;
    Vec3 normal;  // unit, facing the ray
};

// Reference answer: every triangle, transformed by hand, tested with Möller–Trumbore.
std::optional<BruteHit> BruteForceRay(const TriangleMeshData& m, const Pose& pose, const Vec3& origin,
                                      const Vec3& dir) {
    std::optional<BruteHit> best;
    // Scale first, then rotation, then position. The world under test has to apply a pose in the
    // same order for the hits to agree.
    auto world = [&](uint32_t i) { return pose.position + pose.rotation * (m.positions[i] * pose.scale); };
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        // The corners are widened to double after being placed, so the cross products below lose
        // less precision than they would in float.
        const glm::dvec3 a = world(m.indices[t]), b = world(m.indices[t + 1]), c = world(m.indices[t + 2]);
        const glm::dvec3 o = origin, d = dir;
        const glm::dvec3 e1 = b - a, e2 = c - a, p = glm::cross(d, e2);
        const double det = glm::dot(e1, p);
        // A determinant near zero means the ray runs parallel to the triangle or the triangle has
        // no area, and dividing by it would give meaningless weights.
        if (std::fabs(det) < 1e-14) continue;
        const glm::dvec3 s = o - a;
        const double u = glm::dot(s, p) / det;
        // u and v are the weights of the second and third corner. A hit needs both to be at least
        // 0 and their sum at most 1, so u = 0.7 with v = 0.5 lies outside.
        if (u < 0 || u > 1) continue;
        const glm::dvec3 q = glm::cross(s, e1);
        const double v = glm::dot(d, q) / det;
        if (v < 0 || u + v > 1) continue;
        // Measured in lengths of dir, so it is a true distance only when the caller passes a unit
        // direction.
        const double dist = glm::dot(e2, q) / det;
        // Drops triangles behind the origin and those no nearer than the best so far; of two at
        // equal distance the first stays.
        if (dist <= 0 || (best && dist >= best->distance)) continue;
        glm::dvec3 n = glm::normalize(glm::cross(e1, e2));
        // Both sides of a triangle count as hits. Turning the normal against the ray also makes
        // the result independent of winding, which a mirrored pose reverses.
        if (glm::dot(n, d) > 0) n = -n;
        best = BruteHit{float(dist), Vec3(n)};
    }
    return best;
}

class PhysicsWorldTest : public ::testing::Test {
protected:
    // Tests that count log lines call StartCapture again just before the part they measure, which
    // drops whatever was logged earlier.
    void SetUp() override { Log::StartCapture(); }
    void TearDown() override { Log::StopCapture(); }

    // Casts along +z from (x, y, -10).
    std::optional<RayHit> CastZ(float x = 0, float y = 0, float maxDistance = PhysicsWorld::kUnlimited,
                                uint32_t mask = PhysicsWorld::kAllLayers) {
        RayHit hit;
        if (!world.Raycast({x, y, -10}, {0, 0, 1}, hit, maxDistance, mask)) return std::nullopt;
        return hit;
    }

    // User id of the collider a ray along the z axis hits first, or 0 for none. A collider left
    // with id 0 would look like a miss.
    uint64_t HitUser(float maxDistance = PhysicsWorld::kUnlimited, uint32_t mask = PhysicsWorld::kAllLayers) {
        auto h = CastZ(0, 0, maxDistance, mask);
        return h ? h->userId : 0;
    }

    PhysicsWorld world;
};

TEST_F(PhysicsWorldTest, RayReportsTheNearestColliderWhateverTheOrderAdded) {
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near added first" : "far added first");
        // Both rounds share one world, so the boxes of the first must go before the second order
        // is tried.
        world.Clear();
        if (nearFirst) world.Add(BoxAt({0, 0, 3}, 1));
        world.Add(BoxAt({0, 0, 6}, 2));
        world.Add(BoxAt({0, 0, 9}, 3));
        if (!nearFirst) world.Add(BoxAt({0, 0, 3}, 1));

        // The ray is off centre so that the point's x and y are checked against something other
        // than zero.
        auto hit = CastZ(0.2f, -0.1f);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->userId, 1u);
        // From z = -10 to the front face at z = 2.5.
        EXPECT_NEAR(hit->distance, 12.5f, 1e-3f);
        EXPECT_NEAR(hit->point.x, 0.2f, 1e-4f);
        EXPECT_NEAR(hit->point.y, -0.1f, 1e-4f);
        EXPECT_NEAR(hit->point.z, 2.5f, 1e-3f);
        EXPECT_NEAR(hit->normal.z, -1.0f, 1e-3f);
        EXPECT_EQ(world.UserId(hit->collider), 1u);
    }
}

TEST_F(PhysicsWorldTest, RayStopsAtItsMaximumDistance) {
    world.Add(BoxAt({0, 0, 3}, 1));  // front face 12.5 from the origin
    struct Case {
        float maxDistance;
        bool hits;
    } cases[] = {{12.4f, false}, {12.6f, true}, {PhysicsWorld::kUnlimited, true}, {0.0f, false}, {-5.0f, false}};
    // The face is 12.5 away, so 12.4 falls just short and 12.6 just reaches it. A length of zero
    // or less finds nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxDistance);
        EXPECT_EQ(CastZ(0, 0, c.maxDistance).has_value(), c.hits);
    }
}

TEST_F(PhysicsWorldTest, LayerMaskChoosesWhichCollidersTheRaySees) {
    ColliderDesc nearOn8 = BoxAt({0, 0, 3}, 1);
    nearOn8.layer = 8;
    const ColliderId near = world.Add(nearOn8);
    world.Add(BoxAt({0, 0, 6}, 2));

    EXPECT_EQ(HitUser(PhysicsWorld::kUnlimited, kBit8), 1u);
    // The near box is filtered out and does not block the ray, which goes on to the far one. That
    // one kept its default layer, 0.
    EXPECT_EQ(HitUser(PhysicsWorld::kUnlimited, 1u), 2u);
    EXPECT_EQ(HitUser(PhysicsWorld::kUnlimited, kBit8 | 1u), 1u);
    EXPECT_EQ(HitUser(PhysicsWorld::kUnlimited, 0u), 0u);
    EXPECT_EQ(HitUser(PhysicsWorld::kUnlimited, 1u << 9), 0u);

    // 31 is the highest valid layer. Its bit needs an unsigned shift, hence 1u in the mask below.
    world.SetLayer(near, 31);
    EXPECT_EQ(HitUser(PhysicsWorld::kUnlimited, kBit8), 0u);
    EXPECT_EQ(HitUser(PhysicsWorld::kUnlimited, 1u << 31), 1u);
}

TEST_F(PhysicsWorldTest, DisabledAndTriggerCollidersAreNotHit) {
    const ColliderId near = world.Add(BoxAt({0, 0, 3}, 1));
    world.Add(BoxAt({0, 0, 6}, 2));

    world.SetEnabled(near, false);
    EXPECT_EQ(HitUser(), 2u);
    world.SetEnabled(near, true);
    EXPECT_EQ(HitUser(), 1u);

    world.SetTrigger(near, true);
    EXPECT_EQ(HitUser(), 2u);
    world.SetTrigger(near, false);
    EXPECT_EQ(HitUser(), 1u);

    // These two carry their flags from the moment they are added. Both stand nearer to the ray's
    // start than box 1, so the ray would stop at them if the flags were ignored.
    ColliderDesc off = BoxAt({0, 0, 0}, 3);
    off.enabled = false;
    world.Add(off);
    ColliderDesc trig = BoxAt({0, 0, 1}, 4);
    trig.isTrigger = true;
    world.Add(trig);
    EXPECT_EQ(HitUser(), 1u);
}

TEST_F(PhysicsWorldTest, RayStartingInsideAConvexColliderPassesThroughIt) {
    ColliderDesc capsule;
    capsule.shape = ShapeDesc::Capsule(1.0f, 4.0f);
    // The ray starts at z = -10, half a unit from the capsule's axis and so within its radius of
    // 1. The box added next is centred on that same point.
    capsule.pose.position = {0, 0, -9.5f};
    capsule.userId = 1;
    world.Add(capsule);
    world.Add(BoxAt({0, 0, -10}, 2, 2.0f));
    world.Add(BoxAt({0, 0, 3}, 3));
    EXPECT_EQ(HitUser(), 3u);
}

TEST_F(PhysicsWorldTest, RotatedScaledBoxIsHitOnItsTurnedFace) {
    ColliderDesc d;
    d.shape = ShapeDesc::Box(Vec3(0.5f), Vec3(0, 1, 0));  // centre offset scales with the pose
    d.pose.position = {0, -2, 0};
    // The offset of 1 becomes 2 and cancels the position's -2, which puts the centre at y = 0. The
    // half extent becomes 1, so after the turn the vertical edges stand sqrt(1 + 1) from the
    // centre.
    d.pose.scale = {2, 2, 2};
    d.pose.rotation = glm::angleAxis(glm::radians(45.0f), Vec3(0, 1, 0));
    d.userId = 7;
    world.Add(d);

    // The box's centre is at y = 0; turned 45 degrees its corner edge faces the ray.
    auto hit = CastZ(0, 0);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.z, -std::sqrt(2.0f), 2e-3f);
    // Just off the edge the face normal is one of the two diagonals.
    hit = CastZ(0.3f, 0);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->normal.x, std::sqrt(0.5f), 2e-3f);
    EXPECT_NEAR(hit->normal.z, -std::sqrt(0.5f), 2e-3f);
    // On a face at 45 degrees, moving 0.3 sideways from the edge also moves the hit 0.3 deeper.
    EXPECT_NEAR(hit->point.z, -std::sqrt(2.0f) + 0.3f, 2e-3f);
}

TEST_F(PhysicsWorldTest, CapsuleIsHitOnItsSideAndCapsAlongEachAxis) {
    struct Case {
        Axis axis;
        Vec3 origin, dir;
        Vec3 point, normal;
    } cases[] = {
        // Radius 0.5, height 3: the caps' tips are 1.5 from the centre.
        {Axis::Y, {-5, 0.7f, 0}, {1, 0, 0}, {-0.5f, 0.7f, 0}, {-1, 0, 0}},
        {Axis::Y, {0, 5, 0}, {0, -1, 0}, {0, 1.5f, 0}, {0, 1, 0}},
        {Axis::X, {5, 0, 0}, {-1, 0, 0}, {1.5f, 0, 0}, {1, 0, 0}},
        {Axis::X, {0.9f, 0, -5}, {0, 0, 1}, {0.9f, 0, -0.5f}, {0, 0, -1}},
        {Axis::Z, {0, 0, -5}, {0, 0, 1}, {0, 0, -1.5f}, {0, 0, -1}},
    };
    // The height includes the caps, so the straight part runs from -1 to 1 along the axis. The
    // rays at 0.7 and 0.9 therefore meet the side, and the other three meet a tip.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.axis));
        world.Clear();
        ColliderDesc d;
        d.shape = ShapeDesc::Capsule(0.5f, 3.0f, c.axis);
        world.Add(d);
        RayHit hit;
        ASSERT_TRUE(world.Raycast(c.origin, c.dir, hit));
        EXPECT_NEAR(glm::length(hit.point - c.point), 0.0f, 2e-3f);
        // Both normals have length 1, so a dot product of 1 means they point the same way.
        EXPECT_NEAR(glm::dot(hit.normal, c.normal), 1.0f, 1e-3f);
    }
}

TEST_F(PhysicsWorldTest, MeshRayHitsMatchABruteForceTriangleTest) {
    const auto mesh = SphereMesh(1.0f, 24, 32);
    struct Case {
        const char* name;
        Pose pose;
    } cases[] = {
        {"plain", {}},
        {"moved turned and stretched",
         {{0.3f, 1.1f, 2.0f}, glm::angleAxis(0.7f, glm::normalize(Vec3(1, 2, 3))), {1.5f, 0.6f, 2.0f}}},
        {"mirrored", {{0, 0, 1}, glm::angleAxis(0.3f, Vec3(0, 1, 0)), {-1.2f, 1, 1}}},
    };
    // The fixed seed repeats the same rays on each run, so the ray number in a failure message can
    // be looked up again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> spread(-1.2f, 1.2f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.Clear();
        ColliderDesc d;
        d.shape = ShapeDesc::Mesh(mesh);
        d.pose = c.pose;
        d.userId = 5;
        world.Add(d);
        int hits = 0;
        for (int i = 0; i < 200; ++i) {
            const Vec3 origin = c.pose.position + Vec3(spread(rng), spread(rng), -6.0f);
            // Targets stay within 0.6 of the mesh's centre on each axis while origins spread up to
            // 1.2, which gives many hits but leaves room for misses.
            const Vec3 target = c.pose.position + Vec3(spread(rng), spread(rng), spread(rng)) * 0.5f;
            const Vec3 dir = glm::normalize(target - origin);
            const auto expected = BruteForceRay(*mesh, c.pose, origin, dir);
            RayHit hit;
            const bool got = world.Raycast(origin, dir, hit);
            // Misses have to agree as well. The loop stops here on a difference because the
            // comparisons below need both results.
            ASSERT_EQ(got, expected.has_value()) << "ray " << i;
            if (!got) continue;
            ++hits;
            EXPECT_EQ(hit.userId, 5u);
            EXPECT_NEAR(hit.distance, expected->distance, 1e-4f) << "ray " << i;
            EXPECT_NEAR(glm::length(hit.point - (origin + dir * expected->distance)), 0.0f, 1e-4f) << "ray " << i;
            // The cosine limit allows less than one degree between the normals, so the hit must be
            // reported with the flat normal of its triangle.
            EXPECT_GT(glm::dot(hit.normal, expected->normal), 0.9999f) << "ray " << i;
        }
        // Without this the test could pass on rays that all miss in both methods.
        EXPECT_GT(hits, 100);
    }
}

TEST_F(PhysicsWorldTest, MeshIsHitFromInsideToo) {
    ColliderDesc d;
    d.shape = ShapeDesc::Mesh(SphereMesh(2.0f, 12, 16));
    world.Add(d);
    RayHit hit;
    // A mesh is tested as a surface and not as a solid, so a ray from its centre finds the far
    // wall, where a box or capsule would let it out unseen.
    ASSERT_TRUE(world.Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 2.0f, 0.05f);
    EXPECT_LT(hit.normal.z, 0.0f);  // faces back towards the origin
}

TEST_F(PhysicsWorldTest, PoseAndShapeChangesMoveWhatTheRayHits) {
    const ColliderId id = world.Add(BoxAt({0, 0, 3}, 1));
    Pose p;
    p.position = {0, 0, 0};
    world.SetPose(id, p);
    // The pose given replaces the old one: the box now stands at the origin with its front at
    // -0.5. Scaled by 4 along z below, the front moves to -2.
    EXPECT_NEAR(CastZ()->point.z, -0.5f, 1e-3f);

    p.scale = {1, 1, 4};
    world.SetPose(id, p);
    EXPECT_NEAR(CastZ()->point.z, -2.0f, 1e-3f);

    // Only the shape is exchanged. The pose keeps its scale of 4, which the next expectations rely
    // on.
    ASSERT_TRUE(world.SetShape(id, ShapeDesc::Capsule(0.5f, 1.0f, Axis::Z)));
    EXPECT_NEAR(CastZ()->point.z, -2.0f, 1e-3f);  // height 1 stretched 4 times along z
    // The stretch runs along z alone, so the radius across x is still 0.5 and a ray at 0.6 passes
    // beside it.
    EXPECT_FALSE(CastZ(0.6f, 0).has_value());

    ASSERT_TRUE(world.SetShape(id, ShapeDesc::Mesh(SphereMesh(1.0f, 16, 16))));
    // Radius 1 times the scale of 4 that is still in force.
    EXPECT_NEAR(CastZ()->point.z, -4.0f, 1e-3f);
}

TEST_F(PhysicsWorldTest, BadInputIsRefusedWithOneLineAndChangesNothing) {
    // Each bad mesh is a copy of a good one with a single thing broken. A 4 x 4 sphere has 25
    // vertices, so index 9999 points past the end.
    auto badIndex = std::make_shared<TriangleMeshData>(*SphereMesh(1, 4, 4));
    badIndex->indices.back() = 9999;
    auto badCount = std::make_shared<TriangleMeshData>(*SphereMesh(1, 4, 4));
    // 96 indices become 95, which no longer divides into triangles.
    badCount->indices.pop_back();
    auto nanVertex = std::make_shared<TriangleMeshData>(*SphereMesh(1, 4, 4));
    nanVertex->positions[3].x = NAN;
    const ShapeDesc badShapes[] = {
        ShapeDesc::Mesh(nullptr),   ShapeDesc::Mesh(badIndex),       ShapeDesc::Mesh(badCount),
        ShapeDesc::Mesh(nanVertex), ShapeDesc::Capsule(0.0f, 1.0f),  ShapeDesc::Capsule(NAN, 1.0f),
        ShapeDesc::Box(Vec3(-1)),   ShapeDesc::Box(Vec3(INFINITY)),
    };

    const ColliderId id = world.Add(BoxAt({0, 0, 3}, 1));
    for (const ShapeDesc& s : badShapes) {
        Log::StartCapture();
        ColliderDesc d;
        d.shape = s;
        EXPECT_TRUE(world.Add(d).IsNull());
        EXPECT_FALSE(world.SetShape(id, s));
        // One line from Add and one from SetShape. The capture restarts for each shape, so a shape
        // that logs too much cannot hide one that logs too little.
        EXPECT_EQ(Log::Captured().size(), 2u);
    }
    EXPECT_EQ(world.Count(), 1);

    Log::StartCapture();
    Pose nanPose;
    nanPose.position.x = NAN;
    world.SetPose(id, nanPose);
    Pose nanTurn;
    nanTurn.rotation = Quat(NAN, 0, 0, 0);
    world.SetPose(id, nanTurn);
    Pose zeroTurn;
    // A quaternion of length zero cannot be normalized and describes no rotation, so it is refused
    // like the one with a NaN.
    zeroTurn.rotation = Quat(0, 0, 0, 0);
    world.SetPose(id, zeroTurn);
    world.SetLayer(id, 32);
    world.SetLayer(id, -1);
    EXPECT_EQ(Log::Captured().size(), 5u);
    // The mask of layer 0 and the face at 2.5 show together that the layer, the pose and the shape
    // all survived the refused calls.
    auto hit = CastZ(0, 0, PhysicsWorld::kUnlimited, 1u);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.z, 2.5f, 1e-3f);

    // A layer out of range still adds the collider, on layer 0.
    Log::StartCapture();
    ColliderDesc farLayer = BoxAt({0, 0, 1}, 2);
    // The front of this box is at z = 0.5, nearer than box 1 at 2.5, so a ray limited to layer 0
    // returns user 2 if the box was put there.
    farLayer.layer = 40;
    EXPECT_FALSE(world.Add(farLayer).IsNull());
    EXPECT_EQ(Log::Captured().size(), 1u);
    EXPECT_EQ(HitUser(PhysicsWorld::kAllLayers, 1u), 2u);

    // The preset id shows whether a refused cast writes to its output. The three calls fail on a
    // NaN origin, a direction of length zero and a NaN distance.
    RayHit untouched;
    untouched.userId = 42;
    EXPECT_FALSE(world.Raycast({NAN, 0, 0}, {0, 0, 1}, untouched));
    EXPECT_FALSE(world.Raycast({0, 0, -10}, {0, 0, 0}, untouched));
    EXPECT_FALSE(world.Raycast({0, 0, -10}, {0, 0, 1}, untouched, NAN));
    EXPECT_EQ(untouched.userId, 42u);
}

TEST_F(PhysicsWorldTest, StaleIdsAreIgnoredAndDoNotReachTheSlotsNewCollider) {
    const ColliderId old = world.Add(BoxAt({0, 0, 3}, 1));
    world.Remove(old);
    EXPECT_FALSE(world.Contains(old));
    EXPECT_FALSE(CastZ().has_value());

    const ColliderId fresh = world.Add(BoxAt({0, 0, 6}, 2));
    EXPECT_EQ(fresh.index, old.index);  // the slot is reused under a new generation
    Log::StartCapture();
    // The old id now names a slot with another collider in it. Each of the three calls must log
    // one line and leave that collider enabled, in place and present.
    world.SetEnabled(old, false);
    world.SetPose(old, Pose{});
    world.Remove(old);
    EXPECT_EQ(Log::Captured().size(), 3u);
    EXPECT_EQ(world.UserId(old), 0u);
    EXPECT_EQ(HitUser(), 2u);
    EXPECT_EQ(world.Count(), 1);

    world.Remove(ColliderId{});  // the null id is no mistake
    // Still 3, so asking for the user of a stale id above logged nothing either.
    EXPECT_EQ(Log::Captured().size(), 3u);
}

// Triggers: one trigger box at the origin and a mover stepped through a list of x positions.
class TriggerTest : public PhysicsWorldTest {
protected:
    void SetUp() override {
        PhysicsWorldTest::SetUp();
        ColliderDesc t = BoxAt({0, 0, 0}, 100);
        t.isTrigger = true;
        trigger = world.Add(t);
    }

    // Enters reported this step, as (trigger user, other user).
    std::vector<std::pair<uint64_t, uint64_t>> Step() {
        std::vector<std::pair<uint64_t, uint64_t>> out;
        // Each call is one detection step and changes what the next one reports, so a test should
        // call Step once for each moment it wants to look at.
        for (const TriggerEnter& e : world.DetectTriggerEnters()) {
            EXPECT_EQ(world.UserId(e.trigger), e.triggerUserId);
            EXPECT_EQ(world.UserId(e.other), e.otherUserId);
            out.emplace_back(e.triggerUserId, e.otherUserId);
        }
        return out;
    }

    // Starts from a default pose, so a rotation or scale set earlier is lost along with the old
    // position.
    void MoveTo(ColliderId id, float x) {
        Pose p;
        p.position = {x, 0, 0};
        world.SetPose(id, p);
    }

    ColliderId trigger;
    using Reports = std::vector<std::pair<uint64_t, uint64_t>>;
};

TEST_F(TriggerTest, EachEnteringIsReportedOnceAndAgainAfterLeaving) {
    struct Shape {
        const char* name;
        ShapeDesc shape;
    } movers[] = {
        {"box", ShapeDesc::Box(Vec3(0.5f))},
        {"capsule", ShapeDesc::Capsule(0.4f, 1.8f)},
        {"mesh", ShapeDesc::Mesh(SphereMesh(0.5f, 8, 12))},
    };
    // Unit trigger box and shapes about 0.5 across: they overlap while |x| < 1 (0.9 for the capsule).
    const float xs[] = {-3.0f, -1.5f, -1.02f, -0.8f, -0.2f, 0.0f, 0.6f, 3.0f, 0.5f, 0.5f, -3.0f};
    // One entry for each position in xs, 1 where the mover goes from outside to inside. It enters
    // at -0.8, leaves at 3.0 and enters again at 0.5; the repeated 0.5 is the same stay.
    const int enters[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
    for (const Shape& m : movers) {
        SCOPED_TRACE(m.name);
        ColliderDesc d;
        d.shape = m.shape;
        d.pose.position = {xs[0], 0, 0};
        d.userId = 1;
        const ColliderId mover = world.Add(d);
        for (size_t i = 0; i < std::size(xs); ++i) {
            MoveTo(mover, xs[i]);
            const Reports got = Step();
            EXPECT_EQ(got.size(), size_t(enters[i])) << "step " << i << " at x " << xs[i];
            if (!got.empty()) {
                EXPECT_EQ(got[0], std::make_pair(uint64_t(100), uint64_t(1)));
            }
        }
        // The next shape would otherwise share the trigger with this one and add its own reports.
        world.Remove(mover);
    }
}

TEST_F(TriggerTest, AMovingTriggerReportsTheCollidersItSweepsOnto) {
    const ColliderId a = world.Add(BoxAt({2, 0, 0}, 1));
    world.Add(BoxAt({4, 0, 0}, 2));
    EXPECT_TRUE(Step().empty());
    // The trigger now spans 2 to 3. That overlaps box 1, which ends at 2.5, but not box 2, which
    // begins at 3.5.
    MoveTo(trigger, 2.5f);
    EXPECT_EQ(Step(), (Reports{{100, 1}}));
    MoveTo(trigger, 3.5f);
    EXPECT_EQ(Step(), (Reports{{100, 2}}));
    MoveTo(trigger, 3.0f);  // touching both: only 1 is new again
    // The trigger spans 2.5 to 3.5 and just meets the face of box 1, so contact without depth
    // already counts as entering.
    EXPECT_EQ(Step(), (Reports{{100, 1}}));
    world.Remove(a);
    EXPECT_TRUE(Step().empty());
}

TEST_F(TriggerTest, SwitchingEitherSideOffAndOnCountsAsANewEntering) {
    const ColliderId other = world.Add(BoxAt({0.3f, 0, 0}, 1));
    EXPECT_EQ(Step().size(), 1u);
    EXPECT_TRUE(Step().empty());

    world.SetEnabled(other, false);
    // This step sees the pair apart, so the next one with both sides enabled is a new entering
    // although nothing has moved.
    EXPECT_TRUE(Step().empty());
    world.SetEnabled(other, true);
    EXPECT_EQ(Step().size(), 1u);

    // A marker trigger switched on around a collider that is already there reports it.
    world.SetEnabled(trigger, false);
    EXPECT_TRUE(Step().empty());
    world.SetEnabled(trigger, true);
    EXPECT_EQ(Step().size(), 1u);

    world.SetTrigger(trigger, false);
    // With the flag off both colliders are solids, and such a pair has no trigger to report it.
    EXPECT_TRUE(Step().empty());
    world.SetTrigger(trigger, true);
    EXPECT_EQ(Step().size(), 1u);
}

TEST_F(TriggerTest, OnlyPairsWithATriggerReportAndTwoTriggersReportOnce) {
    world.Add(BoxAt({3, 0, 0}, 1));
    world.Add(BoxAt({3.5f, 0, 0}, 2));  // two solids overlapping: nothing to report
    EXPECT_TRUE(Step().empty());

    ColliderDesc t2 = BoxAt({0.4f, 0, 0}, 200);
    t2.isTrigger = true;
    world.Add(t2);
    // Either collider could be named as the trigger. The pair appears once, with the older one in
    // that place.
    EXPECT_EQ(Step(), (Reports{{100, 200}}));
    EXPECT_TRUE(Step().empty());

    ColliderDesc off = BoxAt({0, 0, 0}, 3);
    off.enabled = false;
    world.Add(off);
    EXPECT_TRUE(Step().empty());
}

TEST_F(TriggerTest, RayCastOnlyCollidersAreHitByRaysButNeverByTriggers) {
    // A baked body standing in the trigger: the ray finds it, the trigger does not.
    ColliderDesc body;
    body.shape = ShapeDesc::Mesh(SphereMesh(0.5f, 8, 12));
    body.userId = 7;
    body.rayCastOnly = true;
    const ColliderId id = world.Add(body);
    EXPECT_TRUE(Step().empty());
    RayHit hit;
    // The trigger's front face is just as near as the body's, but rays pass through triggers, so
    // the body is the one possible answer.
    ASSERT_TRUE(world.Raycast({0, 0, -5}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.userId, 7u);

    // Nothing moves here: the flag alone brings the body into the trigger's sight, and that counts
    // as entering.
    world.SetRayCastOnly(id, false);
    EXPECT_EQ(Step(), (Reports{{100, 7}}));
    world.SetRayCastOnly(id, true);
    EXPECT_TRUE(Step().empty());
    world.SetRayCastOnly(id, false);
    EXPECT_EQ(Step(), (Reports{{100, 7}})) << "out of the trigger's sight and back counts as entering";
}

TEST_F(TriggerTest, AnUnchangedPairKeepsItsAnswerAndAnyChangeAsksAgain) {
    const ColliderId mover = world.Add(BoxAt({3, 0, 0}, 1));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Step().empty());
    // A new shape at the same pose, then a new scale at the same position: each is a change.
    world.SetShape(mover, ShapeDesc::Box(Vec3(3.0f)));
    // A half extent of 3 around x = 3 covers 0 to 6 and so reaches the trigger, which ends at 0.5.
    // The small box set next begins at 2.5 and is clear of it.
    EXPECT_EQ(Step(), (Reports{{100, 1}}));
    world.SetShape(mover, ShapeDesc::Box(Vec3(0.5f)));
    EXPECT_TRUE(Step().empty());
    Pose big;
    big.position = {3, 0, 0};
    // The half extent of 0.5 times 6 is 3 again, so the box covers the same 0 to 6, this time
    // through its scale.
    big.scale = Vec3(6.0f);
    world.SetPose(mover, big);
    EXPECT_EQ(Step(), (Reports{{100, 1}}));
    // The trigger itself moving away and back is a change too.
    Pose far;
    far.position = {50, 0, 0};
    world.SetPose(trigger, far);
    EXPECT_TRUE(Step().empty());
    world.SetPose(trigger, Pose{});
    EXPECT_EQ(Step(), (Reports{{100, 1}}));
}

TEST_F(TriggerTest, ReportsComeOldestColliderFirst) {
    // Trigger 300 reuses the filler's slot, so slot order differs from creation order.
    const ColliderId filler = world.Add(BoxAt({50, 0, 0}, 9));
    ColliderDesc t200 = BoxAt({3, 0, 0}, 200);
    t200.isTrigger = true;
    world.Add(t200);
    // Has to come before trigger 300 is added, so that the freed slot is there to be reused.
    world.Remove(filler);
    ColliderDesc t300 = BoxAt({6, 0, 0}, 300);
    t300.isTrigger = true;
    world.Add(t300);
    world.Add(BoxAt({6, 0.2f, 0}, 4));
    world.Add(BoxAt({3, 0, 0}, 1));
    world.Add(BoxAt({0, 0.3f, 0}, 2));
    world.Add(BoxAt({0, -0.3f, 0}, 3));
    // Sorted by the age of the trigger first and of the other collider second. Box 4 is the oldest
    // of the four solids but comes last because its trigger is the youngest, and 2 stands before 3
    // because it was added earlier.
    EXPECT_EQ(Step(), (Reports{{100, 2}, {100, 3}, {200, 1}, {300, 4}}));
}

}  // namespace
}  // namespace ps
