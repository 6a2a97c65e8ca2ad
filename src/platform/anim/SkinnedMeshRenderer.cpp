/*
 * Deforms a mesh on the CPU by blending joint matrices per vertex. Skin computes the matrices from
 * the bones' present transforms, compares them with the previous set and rewrites the renderer's
 * mesh only when they differ or it is forced. BakeMesh takes the same route into a caller's mesh
 * but leaves the renderer's state alone.
 */
#include "platform/anim/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cstring>

#include "platform/SceneObject.h"

namespace ps {
namespace {

Transform* FindByName(Transform& t, const std::string& name) {
    if (t.gameObject()->name == name) return &t;
    for (Transform* c : t.Children())
        if (Transform* f = FindByName(*c, name)) return f;
    return nullptr;
}

}  // namespace

SkinnedMeshRenderer::SkinnedMeshRenderer(const SkinnedMeshRenderer& o) : MeshRenderer(o), skin(o.skin), bones(o.bones) {
    // The skinned mesh is per renderer: a copy must not deform the original's.
    mesh = o.mesh ? std::make_shared<Mesh>(*o.mesh) : nullptr;
}

void SkinnedMeshRenderer::BindBones(Transform& root) {
    bones.clear();
    if (!skin) return;
    // A name that is not found still adds an entry, which keeps bones aligned with the joints.
    for (const std::string& name : skin->jointNames) bones.emplace_back(FindByName(root, name));
    // Emptying the last pose makes the next Skin see a difference.
    lastJoints_.clear();
}

void SkinnedMeshRenderer::VisitRefs(const CloneMap& visit) { visit(bones); }

bool SkinnedMeshRenderer::JointMatrices(std::vector<Mat4>& out) const {
    if (!skin || !gameObject()) return false;
    const size_t n = skin->inverseBind.size();
    out.resize(n);
    const Mat4 toMesh = gameObject()->transform().WorldToLocal();
    for (size_t j = 0; j < n; ++j) {
        Transform* bone = j < bones.size() ? bones[j].Get() : nullptr;
        // Read right to left: bind mesh to joint space, to world, to this object's space.
        out[j] = bone ? toMesh * bone->LocalToWorld() * skin->inverseBind[j] : Mat4(1.0f);
    }
    return true;
}

void SkinnedMeshRenderer::SkinInto(const std::vector<Mat4>& joints, Mesh& out) const {
    const Mesh& bind = *skin->bindMesh;
    const size_t n = bind.positions.size();
    const bool withNormals = bind.normals.size() == n;
    // Colours, uvs and indices do not change with the pose, so they are copied only when the
    // vertex or index count differs.
    if (out.positions.size() != n || out.indices.size() != bind.indices.size()) {
        out.name = bind.name;
        out.colors = bind.colors;
        out.uvs = bind.uvs;
        out.indices = bind.indices;
        out.normals.clear();
    }
    out.doubleSided = bind.doubleSided;
    out.positions.resize(n);
    if (withNormals) out.normals.resize(n);
    const size_t jointCount = joints.size();
    const bool weighted = skin->joints.size() == n && skin->weights.size() == n;
    for (size_t v = 0; v < n; ++v) {
        Mat4 m(0.0f);
        if (weighted) {
            const glm::u16vec4& ji = skin->joints[v];
            const Vec4& w = skin->weights[v];
            for (int k = 0; k < 4; ++k)
                if (w[k] != 0.0f && ji[k] < jointCount) m += joints[ji[k]] * w[k];
        }
        // Joint matrices are affine with 1 in this corner, so it holds the sum of the weights
        // used: 0.75 and 0.25 give 1.
        if (m[3][3] == 0.0f) m = Mat4(1.0f);  // unweighted vertices stay put
        out.positions[v] = Vec3(m * Vec4(bind.positions[v], 1.0f));
        if (withNormals) {
            const Vec3 nrm = glm::mat3(m) * bind.normals[v];
            const float len = glm::length(nrm);
            out.normals[v] = len > 0.0f ? nrm / len : bind.normals[v];
        }
    }
}

bool SkinnedMeshRenderer::Skin(bool force) {
    if (!skin || !skin->bindMesh) return false;
    if (!JointMatrices(joints_)) return false;
    const bool same = joints_.size() == lastJoints_.size() &&
                      (joints_.empty() || std::memcmp(joints_.data(), lastJoints_.data(), joints_.size() * sizeof(Mat4)) == 0);
    if (same && !force && mesh) return false;
    if (!mesh) mesh = std::make_shared<Mesh>();
    SkinInto(joints_, *mesh);
    mesh->Touch();
    // Swapping keeps both buffers allocated; JointMatrices overwrites the scratch one next time.
    std::swap(lastJoints_, joints_);
    return true;
}

void SkinnedMeshRenderer::BakeMesh(Mesh& out) const {
    if (!skin || !skin->bindMesh) {
        out = Mesh{};
        return;
    }
    std::vector<Mat4> joints;
    // If this fails, the list stays empty and every vertex keeps its bind position.
    JointMatrices(joints);
    // Forces SkinInto to copy the colours, uvs and indices afresh.
    out.positions.clear();
    SkinInto(joints, out);
    out.Touch();
}

}  // namespace ps
