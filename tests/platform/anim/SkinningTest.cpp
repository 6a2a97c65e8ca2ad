// CPU skinning on a two-bone strip built in code: the skinned mesh follows its bones, a baked
// mesh keeps the pose of the moment it was baked, and a mesh collider made from it is hit.
#include <glm/gtc/matrix_transform.hpp>

#include "platform/Layers.h"
#include "platform/anim/SkinnedMeshRenderer.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "support/SceneTest.h"
#include "support/TwoBoneStrip.h"

namespace ps {
namespace {

// A vertical strip 2 m tall and 0.4 m wide in the xy plane: the lower half follows "Lower",
// the upper half "Upper" (which sits 1 m up, a child of Lower).
class SkinningTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        SceneManager::CreateScene("T");
        root = SceneObject::Create("Body");
        lower = &SceneObject::Create("Lower", &root->transform())->transform();
        upper = &SceneObject::Create("Upper", lower)->transform();
        upper->SetLocalPosition({0, 1, 0});

        const std::shared_ptr<SkinData> skin = test::TwoBoneStrip(0.2f);
        smr = root->AddComponent<SkinnedMeshRenderer>();
        smr->skin = skin;
        smr->mesh = std::make_shared<Mesh>(*skin->bindMesh);
        smr->BindBones(root->transform());
    }

    // Top-left vertex of the strip, in the body's space.
    Vec3 Top(const Mesh& m) const { return m.positions[8]; }

    SceneObject* root = nullptr;
    Transform* lower = nullptr;
    Transform* upper = nullptr;
    SkinnedMeshRenderer* smr = nullptr;
};

TEST_F(SkinningTest, TheSkinnedMeshFollowsTheBonesAndIsRedoneOnlyWhenOneMoved) {
    Step();
    EXPECT_NEAR(Top(*smr->SkinnedMesh()).y, 2.0f, 1e-5f);
    const uint64_t v0 = smr->SkinnedMesh()->version;
    Step();
    EXPECT_EQ(smr->SkinnedMesh()->version, v0);  // nothing moved: nothing re-skinned

    upper->SetLocalRotation(glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1)));  // bends left
    RunFor(0.5);
    EXPECT_EQ(smr->mesh->version, v0) << "frames nobody drew or asked about skin nothing";
    EXPECT_GT(smr->SkinnedMesh()->version, v0);
    const Vec3 top = Top(*smr->SkinnedMesh());
    EXPECT_NEAR(top.x, -1.0f, 1e-5f);   // (-0.2, 1) above the joint turns to (-1, -0.2)
    EXPECT_NEAR(top.y, 1.0f - 0.2f, 1e-5f);
    // The lower half does not move; the seam row is half way between the two bones' poses.
    EXPECT_NEAR(smr->SkinnedMesh()->positions[2].x, -0.2f, 1e-5f);
    EXPECT_NEAR(smr->SkinnedMesh()->positions[2].y, 0.5f, 1e-5f);
    EXPECT_NEAR(smr->SkinnedMesh()->positions[4].x, -0.1f, 1e-5f);
    EXPECT_NEAR(smr->SkinnedMesh()->positions[4].y, 0.9f, 1e-5f);

    // Moving the body as a whole leaves the mesh as it is in the body's space.
    const uint64_t v1 = smr->SkinnedMesh()->version;
    root->transform().SetPosition({5, 0, 3});
    Step();
    EXPECT_EQ(smr->SkinnedMesh()->version, v1);
}

TEST_F(SkinningTest, ABakedMeshKeepsThePoseOfItsBakeAndTheRayHitsIt) {
    root->transform().SetPosition({0, 0, 2});
    upper->SetLocalRotation(glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1)));
    auto baked = std::make_shared<Mesh>();
    smr->BakeMesh(*baked);  // before any frame re-skinned: the bake reads the bones itself
    EXPECT_NEAR(Top(*baked).x, -1.0f, 1e-5f);
    EXPECT_EQ(baked->indices, smr->skin->bindMesh->indices);

    root->layer = Layers::NameToLayer("char_mesh");
    root->AddComponent<MeshCollider>()->sharedMesh = baked;
    const uint32_t mask = Layers::GetMask("char_mesh");
    RaycastHit hit;
    // The bent upper half lies along -x at y 0.8..1.2.
    ASSERT_TRUE(Physics::Raycast({-0.8f, 1.0f, -5.0f}, {0, 0, 1}, hit, 20.0f, mask));
    EXPECT_EQ(hit.object, root);
    EXPECT_NEAR(hit.point.z, 2.0f, 1e-4f);
    EXPECT_FALSE(Physics::Raycast({0.0f, 1.8f, -5.0f}, {0, 0, 1}, hit, 20.0f, mask));

    // Straightened again: the renderer follows, the baked mesh and its collider do not.
    upper->SetLocalRotation(Quat(1, 0, 0, 0));
    RunFor(0.1);
    EXPECT_NEAR(Top(*smr->SkinnedMesh()).y, 2.0f, 1e-5f);
    EXPECT_NEAR(Top(*baked).x, -1.0f, 1e-5f);
    EXPECT_FALSE(Physics::Raycast({0.0f, 1.8f, -5.0f}, {0, 0, 1}, hit, 20.0f, mask));
    EXPECT_TRUE(Physics::Raycast({-0.8f, 1.0f, -5.0f}, {0, 0, 1}, hit, 20.0f, mask));
}

TEST_F(SkinningTest, ACopyDeformsItsOwnMeshWithItsOwnBones) {
    root->SetActive(false);
    SceneObject* copy = SceneObject::Instantiate(*root);
    auto* csmr = copy->GetComponent<SkinnedMeshRenderer>();
    ASSERT_NE(csmr, nullptr);
    EXPECT_NE(csmr->SkinnedMesh(), smr->SkinnedMesh());
    ASSERT_EQ(csmr->bones.size(), 2u);
    EXPECT_EQ(csmr->bones[1].Get(), copy->transform().Find("Lower/Upper"));

    copy->transform().Find("Lower/Upper")->SetLocalRotation(glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1)));
    Step();
    EXPECT_NEAR(Top(*csmr->SkinnedMesh()).x, -1.0f, 1e-5f);
    EXPECT_NEAR(Top(*smr->SkinnedMesh()).x, -0.2f, 1e-5f);
}

TEST_F(SkinningTest, AMissingBoneHoldsItsVerticesStill) {
    SceneObject::Destroy(upper->gameObject());
    Engine::FlushDestroyed();
    lower->SetLocalPosition({0, 0.5f, 0});
    Step();
    EXPECT_NEAR(Top(*smr->SkinnedMesh()).y, 2.0f, 1e-5f);            // Upper's vertices stay
    EXPECT_NEAR(smr->SkinnedMesh()->positions[0].y, 0.5f, 1e-5f);    // Lower's follow
}

}  // namespace
}  // namespace ps
