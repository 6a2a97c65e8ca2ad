/*
 * Builds box, quad, disc and sphere geometry and derives smooth normals for an indexed mesh. The
 * builders fill positions, normals, colours and uvs in step, so one index picks all four for a
 * vertex. They order each triangle a, b, c so that cross(b - a, c - a) points to the side its
 * normals face; RecalculateNormals takes that same product, so reversing a winding also reverses
 * the normals it computes.
 */
#include "platform/Mesh.h"

#include <cmath>

#include <glm/gtc/constants.hpp>

namespace ps {

void Mesh::RecalculateNormals() {
    normals.assign(positions.size(), Vec3(0.0f));
    // Comparing i + 2 with the size avoids the wrap-around of size - 2 on an empty list, and skips
    // one or two trailing indices that form no triangle.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        // The product keeps its full length, twice the triangle's area, so larger triangles weigh
        // more in a shared vertex's normal. Only vertices shared by index are smoothed; a box's
        // corners, stored once per face, stay sharp.
        const Vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (auto& n : normals) {
        const float l = glm::length(n);
        // A vertex in no valid triangle, or whose triangles cancel out, has no direction to
        // normalise and gets straight up.
        n = l > 1e-12f ? n / l : Vec3(0, 1, 0);
    }
    Touch();
}

std::shared_ptr<Mesh> MakeBoxMesh(const Vec3& size, const Vec4& color) {
    auto m = std::make_shared<Mesh>();
    m->name = "Box";
    m->doubleSided = false;
    const Vec3 h = size * 0.5f;
    const Vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& f : n) {
        // Two axes perpendicular to the face normal.
        const Vec3 u = std::fabs(f.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
        const Vec3 v = glm::cross(f, u);
        const uint32_t base = static_cast<uint32_t>(m->positions.size());
        const Vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const Vec2& c : corners) {
            // For size (2, 4, 6), h is (1, 2, 3); on the +x face, corner (-1, -1) gives (1, -1,
            // -1) * h = (1, -2, -3).
            m->positions.push_back((f + u * c.x + v * c.y) * h);
            m->normals.push_back(f);
            m->colors.push_back(color);
            m->uvs.push_back((c + 1.0f) * 0.5f);
        }
        m->indices.insert(m->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return m;
}

std::shared_ptr<Mesh> MakeQuadMesh(const Vec2& size, const Vec4& color) {
    auto m = std::make_shared<Mesh>();
    m->name = "Quad";
    const Vec2 h = size * 0.5f;
    m->positions = {{-h.x, -h.y, 0}, {h.x, -h.y, 0}, {h.x, h.y, 0}, {-h.x, h.y, 0}};
    m->normals.assign(4, Vec3(0, 0, -1));
    m->colors.assign(4, color);
    m->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->indices = {0, 2, 1, 0, 3, 2};  // clockwise seen from -z, where it faces
    return m;
}

std::shared_ptr<Mesh> MakeDiscMesh(float outer, float inner, int segments, const Vec4& color) {
    auto m = std::make_shared<Mesh>();
    m->name = inner > 0 ? "Ring" : "Disc";
    segments = std::max(segments, 3);
    // The last step repeats the first angle, so the index loop can reach for the next pair without
    // wrapping: 3 segments give 8 vertices.
    for (int i = 0; i <= segments; ++i) {
        const float a = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segments);
        const Vec3 d(std::cos(a), std::sin(a), 0);
        m->positions.push_back(d * outer);
        m->positions.push_back(d * inner);
        m->normals.insert(m->normals.end(), 2, Vec3(0, 0, -1));
        m->colors.insert(m->colors.end(), 2, color);
        m->uvs.push_back(Vec2(d) * 0.5f + 0.5f);
        m->uvs.push_back(Vec2(d) * (inner / std::max(outer, 1e-6f)) * 0.5f + 0.5f);
    }
    for (int i = 0; i < segments; ++i) {
        const uint32_t a = static_cast<uint32_t>(i * 2);
        // With inner at 0 the second triangle has no area, as a + 1 and a + 3 both lie at the
        // centre.
        m->indices.insert(m->indices.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
    }
    return m;
}

std::shared_ptr<Mesh> MakeSphereMesh(float radius, int rings, int segments, const Vec4& color) {
    auto m = std::make_shared<Mesh>();
    m->name = "Sphere";
    m->doubleSided = false;
    rings = std::max(rings, 2);
    segments = std::max(segments, 3);
    for (int r = 0; r <= rings; ++r) {
        const float phi = glm::pi<float>() * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            const float th = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
            const Vec3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
            m->positions.push_back(n * radius);
            m->normals.push_back(n);
            m->colors.push_back(color);
            m->uvs.push_back({static_cast<float>(s) / segments, static_cast<float>(r) / rings});
        }
    }
    // A row has one vertex more than there are segments: the seam is stored twice, with u = 0 and
    // u = 1, so the texture does not run backwards across the last segment.
    const uint32_t row = static_cast<uint32_t>(segments + 1);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const uint32_t a = static_cast<uint32_t>(r) * row + static_cast<uint32_t>(s);
            // Clockwise seen from outside, as the box.
            m->indices.insert(m->indices.end(), {a, a + 1, a + row, a + 1, a + row + 1, a + row});
        }
    return m;
}

}  // namespace ps
