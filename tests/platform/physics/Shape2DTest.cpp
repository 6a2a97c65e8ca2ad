/*
 * The tests check point containment for circle and box shapes placed by a pose. A pose scales the
 * shape's offset, turns it and then adds the position, so the expected centres and edges are
 * worked out in that order. ExpectPoints runs a table of world points against one shape and pose,
 * while the non-finite cases call ContainsPoint directly.
 */
#include "platform/physics/Shape2D.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ps {
namespace {

struct PointCase {
    Vec2 point;
    bool inside;
};

void ExpectPoints(const auto& shape, const Pose2D& pose, std::initializer_list<PointCase> cases) {
    for (const PointCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "point (" << c.point.x << ", " << c.point.y << ")");
        EXPECT_EQ(shape.ContainsPoint(pose, c.point), c.inside);
    }
}

TEST(Shape2DTest, CircleHoldsPointsWithinItsScaledRadiusAroundTheTurnedOffset) {
    const CircleShape2D circle{{1, 0}, 0.5f};
    // The offset scales to (2, 0) and turns to (0, 2); the radius takes the larger |scale|: 1.5.
    const Pose2D pose{{10, 20}, float(M_PI) / 2, {2, -3}};
    ExpectPoints(circle, pose,
                 {{{10, 22}, true},
                  {{11.49f, 22}, true},
                  {{11.51f, 22}, false},
                  {{10, 23.49f}, true},
                  {{10, 17}, false},
                  {{12, 20}, false}});
    // Exactly on the edge counts as inside.
    ExpectPoints(CircleShape2D{{0, 0}, 1}, Pose2D{}, {{{1, 0}, true}, {{0, -1}, true}});
}

TEST(Shape2DTest, BoxHoldsPointsWithinItsTurnedScaledRectangle) {
    // Under the plain pose the centre is (5, 6) with half extents 1 and 0.5, so x spans 4 to 6 and
    // y 5.5 to 6.5; the corner (6, 6.5) still counts as inside.
    const BoxShape2D box{{0, 1}, {2, 1}};
    const Pose2D plain{{5, 5}, 0, {1, 1}};
    ExpectPoints(box, plain,
                 {{{5, 6}, true}, {{6, 6.5f}, true}, {{6.01f, 6}, false}, {{5, 5.49f}, false}, {{5, 6.51f}, false}});

    // Turned 90 degrees: the long side lies along y, the offset points to -x; scale doubles x.
    const Pose2D turned{{0, 0}, float(M_PI) / 2, {2, 1}};
    ExpectPoints(box, turned,
                 {{{-1, 0}, true}, {{-1, 1.9f}, true}, {{-1, 2.1f}, false}, {{-1.45f, 0}, true},
                  {{-1.55f, 0}, false}, {{1, 0}, false}});
}

TEST(Shape2DTest, NonFiniteInputHoldsNothing) {
    const CircleShape2D circle{{0, 0}, 1};
    const BoxShape2D box{{0, 0}, {2, 2}};
    const Pose2D ok{};
    const Pose2D nanPose{{NAN, 0}, 0, {1, 1}};
    for (const Vec2 p : {Vec2(NAN, 0), Vec2(0, INFINITY)}) {
        EXPECT_FALSE(circle.ContainsPoint(ok, p));
        EXPECT_FALSE(box.ContainsPoint(ok, p));
    }
    EXPECT_FALSE(circle.ContainsPoint(nanPose, {0, 0}));
    EXPECT_FALSE(box.ContainsPoint(nanPose, {0, 0}));
    // A negative radius holds not even its own centre. The extra parentheses keep the macro from
    // splitting its argument at the commas inside the braces.
    EXPECT_FALSE((CircleShape2D{{0, 0}, -1}.ContainsPoint(ok, {0, 0})));
}

}  // namespace
}  // namespace ps
