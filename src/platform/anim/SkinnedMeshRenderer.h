// A mesh deformed by bones. It is a MeshRenderer whose `mesh` is this renderer's own CPU-
// skinned copy, skinned on demand: whatever reads it calls Skin (SkinnedMesh does),
// which re-skins only when a bone moved since, bumping `mesh->version`. A GPU renderer draws the
// bind mesh posed by JointMatrices instead. Vertices are in the space of this renderer's object.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/type_precision.hpp>

#include "platform/Math.h"
#include "platform/Mesh.h"
#include "platform/Object.h"

namespace ps {

class Transform;

/// What a skin needs besides its bones; immutable and shared by every copy of a model.
struct SkinData {
    std::shared_ptr<const Mesh> bindMesh;   ///< the undeformed mesh, in this object's space
    std::vector<glm::u16vec4> joints;       ///< per vertex: four indices into the joints
    std::vector<Vec4> weights;              ///< per vertex: four weights summing to 1
    std::vector<Mat4> inverseBind;          ///< per joint: mesh space to the joint's bind space
    std::vector<std::string> jointNames;    ///< per joint: the bone's object name
};

class SkinnedMeshRenderer : public MeshRenderer {
public:
    std::shared_ptr<const SkinData> skin;
    std::vector<Ref<Transform>> bones;      ///< one per joint of `skin`; missing bones hold still

    SkinnedMeshRenderer() = default;
    /// Copies share the skin, get their own skinned mesh, and have their bones remapped.
    SkinnedMeshRenderer(const SkinnedMeshRenderer& o);

    /// The skinned mesh in the bones' present pose (the same as `mesh`).
    const std::shared_ptr<Mesh>& SkinnedMesh() {
        Skin();
        return mesh;
    }
    /// Re-skins now when a bone moved since the last time (or `force`); true when it did.
    /// Drawers call it before they draw `mesh`.
    bool Skin(bool force = false);
    /// Writes the pose of this moment into `out` (positions, normals, colours, uvs, triangles),
    /// in this object's space. `out` does not follow later poses.
    void BakeMesh(Mesh& out) const;

    /// The joint matrices of the present pose, from the bind mesh to this object's space (what
    /// the skin's vertices are blended by). False when there is no skin.
    bool JointMatrices(std::vector<Mat4>& out) const;

    /// Finds each joint's bone by name below `root` (depth-first, first match).
    void BindBones(Transform& root);

    void VisitRefs(const CloneMap& visit) override;

private:
    void SkinInto(const std::vector<Mat4>& joints, Mesh& out) const;
    std::vector<Mat4> lastJoints_;
    std::vector<Mat4> joints_;  // scratch, kept so that asking again allocates nothing
};

}  // namespace ps
