// How many of a mesh's triangles wind against their own normals. Seen from the side its normals
// point to, a front face runs clockwise (the engine's world is left-handed); a single-sided mesh
// with faces wound the other way would show holes, or its inside.
#pragma once
#include <glm/geometric.hpp>

#include <cmath>
#include <map>
#include <tuple>

#include "platform/Mesh.h"

namespace ps::test {

inline int FacesAgainstTheirNormals(const Mesh& m) {
    int against = 0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
        const Vec3 ab = m.positions[b] - m.positions[a], ac = m.positions[c] - m.positions[a];
        const Vec3 face = glm::cross(ab, ac);
        // A sliver (two corners on a sphere's pole) has no side worth the name.
        if (glm::length(face) <= 1e-4f * (glm::dot(ab, ab) + glm::dot(ac, ac))) continue;
        const Vec3 n = m.normals[a] + m.normals[b] + m.normals[c];
        if (glm::dot(face, n) < 0.0f) ++against;
    }
    return against;
}

// Edges of a single-sided mesh that no triangle runs back along: where its surface is open, so
// its inside (drawn by nobody) can be seen. Corners are matched by position, to a tenth of a
// millimetre, so seams that split vertices for colour or normals do not count.
inline int OpenEdges(const Mesh& m) {
    using Key = std::tuple<long, long, long>;
    auto key = [&](uint32_t i) {
        const Vec3& p = m.positions[i];
        return Key{std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f)};
    };
    std::map<std::pair<Key, Key>, int> edges;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Key k[3] = {key(m.indices[t]), key(m.indices[t + 1]), key(m.indices[t + 2])};
        for (int e = 0; e < 3; ++e) {
            if (k[e] != k[(e + 1) % 3]) ++edges[{k[e], k[(e + 1) % 3]}];
        }
    }
    int open = 0;
    for (const auto& [edge, n] : edges) {
        if (!edges.count({edge.second, edge.first})) ++open;
    }
    return open;
}

}  // namespace ps::test
