#include <gtest/gtest.h>

#include <functional>

#include "platform/Mesh.h"
#include "support/Winding.h"

namespace ps {
namespace {

// The renderer skips the back faces of single-sided meshes, so a maker that winds a face the
// wrong way makes a hole; closed makers are single-sided, flat ones double-sided.
TEST(MeshMakersTest, FacesWindClockwiseTowardsTheirNormals) {
    struct Case {
        const char* what;
        std::shared_ptr<Mesh> mesh;
        bool doubleSided;
    };
    const Case cases[] = {
        {"box", MakeBoxMesh({1, 2, 3}), false},
        {"sphere", MakeSphereMesh(0.5f, 10, 16), false},
        {"quad", MakeQuadMesh({2, 1}), true},
        {"disc", MakeDiscMesh(1.0f, 0.0f, 24), true},
        {"ring", MakeDiscMesh(1.0f, 0.6f, 24), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.mesh->normals.size(), c.mesh->positions.size());
        EXPECT_EQ(test::FacesAgainstTheirNormals(*c.mesh), 0);
        EXPECT_EQ(c.mesh->doubleSided, c.doubleSided);
        if (!c.doubleSided) {
            EXPECT_EQ(test::OpenEdges(*c.mesh), 0) << "a single-sided maker leaves no hole";
        }
        // Normals worked out from the winding point the same way as the made ones.
        Mesh recalculated = *c.mesh;
        recalculated.RecalculateNormals();
        EXPECT_EQ(test::FacesAgainstTheirNormals(recalculated), 0);
    }
}

}  // namespace
}  // namespace ps
