// A skin built in code: a vertical strip 2 m tall in the xy plane whose lower half follows the
// bone "Lower" and upper half "Upper" (1 m up, a child of Lower); the row at 1 m is shared half
// and half. Skinning tests bend it.
#pragma once
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/anim/SkinnedMeshRenderer.h"

namespace ps::test {

inline std::shared_ptr<SkinData> TwoBoneStrip(float halfWidth) {
    auto mesh = std::make_shared<Mesh>();
    auto skin = std::make_shared<SkinData>();
    for (int row = 0; row <= 4; ++row) {
        const float y = 0.5f * float(row);
        for (float x : {-halfWidth, halfWidth}) {
            mesh->positions.emplace_back(x, y, 0.0f);
            mesh->normals.emplace_back(0, 0, -1);
            skin->joints.emplace_back(0, 1, 0, 0);
            const float wUpper = row < 2 ? 0.0f : (row == 2 ? 0.5f : 1.0f);
            skin->weights.emplace_back(1.0f - wUpper, wUpper, 0, 0);
        }
    }
    for (uint32_t row = 0; row < 4; ++row) {
        const uint32_t a = row * 2;
        mesh->indices.insert(mesh->indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
    }
    skin->bindMesh = mesh;
    skin->inverseBind = {Mat4(1.0f), glm::translate(Mat4(1.0f), Vec3(0, -1, 0))};
    skin->jointNames = {"Lower", "Upper"};
    return skin;
}

}  // namespace ps::test
