// Ray casts against one triangle mesh: the collision world's tree against a loop over every
// triangle (Möller–Trumbore), on the same sphere mesh and the same rays, at 5,000 and 50,000
// triangles. Prints both, the ratio, and how many rays the two answered alike.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/physics/PhysicsWorld.h"

using namespace ps;

namespace {

// ---- Initialization -------------------------------------------------------------------------

constexpr int kRays = 1024;

// A UV sphere of radius 1 with rings x segments x 2 triangles.
std::shared_ptr<TriangleMeshData> SphereMesh(int rings, int segments) {
    auto m = std::make_shared<TriangleMeshData>();
    for (int r = 0; r <= rings; ++r) {
        const float theta = float(M_PI) * float(r) / float(rings);
        for (int s = 0; s <= segments; ++s) {
            const float phi = 2.0f * float(M_PI) * float(s) / float(segments);
            m->positions.emplace_back(std::sin(theta) * std::cos(phi), std::cos(theta),
                                      std::sin(theta) * std::sin(phi));
        }
    }
    const uint32_t row = uint32_t(segments + 1);
    for (uint32_t r = 0; r < uint32_t(rings); ++r)
        for (uint32_t s = 0; s < uint32_t(segments); ++s) {
            const uint32_t a = r * row + s, b = a + row;
            m->indices.insert(m->indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    return m;
}

struct Ray {
    Vec3 origin, dir;
};

struct Scene {
    std::shared_ptr<TriangleMeshData> mesh;
    std::vector<Vec3> worldTriangles;  // three corners per triangle, already posed
    PhysicsWorld world;
    std::vector<Ray> rays;
};

// The mesh stands posed in the world; the brute force gets the posed corners for free.
const Pose kPose{{0.5f, 1.2f, 3.0f}, glm::angleAxis(0.4f, glm::normalize(Vec3(1, 1, 0))), Vec3(0.8f)};

Scene& SceneFor(int triangles) {
    static std::map<int, std::unique_ptr<Scene>> scenes;
    auto& s = scenes[triangles];
    if (s) return *s;
    s = std::make_unique<Scene>();
    // rings x segments x 2 = triangles.
    const int rings = triangles == 5000 ? 50 : 125;
    const int segments = triangles / (2 * rings);
    s->mesh = SphereMesh(rings, segments);
    for (uint32_t i : s->mesh->indices)
        s->worldTriangles.push_back(kPose.position + kPose.rotation * (s->mesh->positions[i] * kPose.scale));
    ColliderDesc d;
    d.shape = ShapeDesc::Mesh(s->mesh);
    d.pose = kPose;
    s->world.Add(d);
    // Rays from a few metres away towards points around the sphere: most hit, some miss.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < kRays; ++i) {
        const Vec3 origin = kPose.position + glm::normalize(Vec3(u(rng), u(rng), u(rng))) * 5.0f;
        const Vec3 target = kPose.position + Vec3(u(rng), u(rng), u(rng)) * 0.9f;
        s->rays.push_back({origin, glm::normalize(target - origin)});
    }
    return *s;
}

std::optional<float> BruteForce(const std::vector<Vec3>& tris, const Ray& ray, float maxDistance) {
    float best = maxDistance;
    bool found = false;
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        const Vec3 e1 = tris[t + 1] - tris[t], e2 = tris[t + 2] - tris[t];
        const Vec3 p = glm::cross(ray.dir, e2);
        const float det = glm::dot(e1, p);
        if (std::fabs(det) < 1e-12f) continue;
        const float inv = 1.0f / det;
        const Vec3 s = ray.origin - tris[t];
        const float u = glm::dot(s, p) * inv;
        if (u < 0.0f || u > 1.0f) continue;
        const Vec3 q = glm::cross(s, e1);
        const float v = glm::dot(ray.dir, q) * inv;
        if (v < 0.0f || u + v > 1.0f) continue;
        const float dist = glm::dot(e2, q) * inv;
        if (dist > 0.0f && dist < best) {
            best = dist;
            found = true;
        }
    }
    return found ? std::optional<float>(best) : std::nullopt;
}

// ---- Loop -----------------------------------------------------------------------------------

void BM_WorldRaycast(benchmark::State& state) {
    Scene& s = SceneFor(int(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const Ray& r = s.rays[i++ % s.rays.size()];
        RayHit hit;
        benchmark::DoNotOptimize(s.world.Raycast(r.origin, r.dir, hit, 20.0f));
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_WorldRaycast)->Arg(5000)->Arg(50000);

void BM_BruteForceRaycast(benchmark::State& state) {
    Scene& s = SceneFor(int(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BruteForce(s.worldTriangles, s.rays[i++ % s.rays.size()], 20.0f));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_BruteForceRaycast)->Arg(5000)->Arg(50000);

// Keeps each run's time per ray so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nsPerRay;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                nsPerRay[r.benchmark_name()] = r.GetAdjustedRealTime();  // default unit: ns
        ConsoleReporter::ReportRuns(runs);
    }
};

// How many rays both answer the same way (hit or miss, and the same distance within 1e-4 m).
int Agreeing(Scene& s) {
    int same = 0;
    for (const Ray& r : s.rays) {
        RayHit hit;
        const bool got = s.world.Raycast(r.origin, r.dir, hit, 20.0f);
        const auto ref = BruteForce(s.worldTriangles, r, 20.0f);
        if (got == ref.has_value() && (!got || std::fabs(hit.distance - *ref) < 1e-4f)) ++same;
    }
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // ---- Summary --------------------------------------------------------------------------
    std::printf("\n%-10s %14s %14s %10s %12s\n", "triangles", "world ns/ray", "brute ns/ray", "ratio", "agree");
    for (int n : {5000, 50000}) {
        const auto w = reporter.nsPerRay.find("BM_WorldRaycast/" + std::to_string(n));
        const auto b = reporter.nsPerRay.find("BM_BruteForceRaycast/" + std::to_string(n));
        if (w == reporter.nsPerRay.end() || b == reporter.nsPerRay.end()) continue;
        Scene& s = SceneFor(n);
        std::printf("%-10d %14.1f %14.1f %9.1fx %7d/%d\n", n, w->second, b->second, b->second / w->second,
                    Agreeing(s), kRays);
    }
    benchmark::Shutdown();
    return 0;
}
