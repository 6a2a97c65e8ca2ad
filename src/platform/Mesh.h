// Triangle meshes and the component that draws one.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace ps {

struct Mesh {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;   ///< empty: the renderer computes flat ones
    std::vector<Vec4> colors;    ///< per vertex; empty: white
    std::vector<Vec2> uvs;
    std::vector<uint32_t> indices;  ///< three per triangle
    /// Both faces of every triangle are drawn. A closed mesh whose triangles wind clockwise seen
    /// from outside turns this off, and the renderer skips the back faces nobody can see.
    bool doubleSided = true;
    /// Bumped on every change so renderers re-upload only what changed.
    uint64_t version = 1;
    void Touch() { ++version; }
    size_t TriangleCount() const { return indices.size() / 3; }
    /// Fills `normals` with smooth per-vertex normals.
    void RecalculateNormals();
};

// Every maker winds its triangles clockwise seen from the side they face (the engine's world is
// left-handed). Boxes and spheres are closed and single-sided; quads and discs are double-sided.

/// Box of the given size centred at the origin.
std::shared_ptr<Mesh> MakeBoxMesh(const Vec3& size, const Vec4& color = Vec4(1));
/// Flat quad in the xy plane, centred, facing -z.
std::shared_ptr<Mesh> MakeQuadMesh(const Vec2& size, const Vec4& color = Vec4(1));
/// Flat disc (or ring when inner > 0) in the xy plane, facing -z.
std::shared_ptr<Mesh> MakeDiscMesh(float outerRadius, float innerRadius, int segments, const Vec4& color = Vec4(1));
std::shared_ptr<Mesh> MakeSphereMesh(float radius, int rings, int segments, const Vec4& color = Vec4(1));

class MeshRenderer : public Component {
public:
    std::shared_ptr<Mesh> mesh;
    Color color{1, 1, 1, 1};      ///< multiplies the vertex colours
    std::string texture;          ///< data-folder path of a PNG; empty for none
    bool lit = true;
    bool transparent = false;     ///< drawn after opaque meshes, blended
};

}  // namespace ps
