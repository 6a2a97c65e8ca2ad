/*
 * Hands ModelLibrary a finish step that adds the agent, the capsule and the tag to the root of a
 * template. Both overloads share the same options, so a patient gets the same parts whether it is
 * built from a name or from a loaded asset.
 */
#include "patient/PatientTemplate.h"

#include <algorithm>

#include "platform/SceneObject.h"
#include "platform/anim/ModelLibrary.h"
#include "platform/anim/SkinnedMeshRenderer.h"
#include "platform/nav/NavAgent.h"
#include "platform/physics/CapsuleCollider.h"

namespace ps {
namespace {

void AddPatientParts(SceneObject& root, const PatientBody& body) {
    auto* agent = root.AddComponent<NavAgent>();
    agent->speed = body.agentSpeed;
    // The capsule stands on the root's origin and spans the body's height.
    Vec3 lo(1e9f), hi(-1e9f);
    // Vertices go from mesh space to world to root space, so offsets of child objects count
    // towards the measured height.
    const Mat4 toRoot = root.transform().WorldToLocal();
    for (SkinnedMeshRenderer* s : root.GetComponentsInChildren<SkinnedMeshRenderer>(true)) {
        const Mat4 m = toRoot * s->gameObject()->transform().LocalToWorld();
        for (const Vec3& p : s->SkinnedMesh()->positions) {
            const Vec3 q(m * Vec4(p, 1.0f));
            lo = glm::min(lo, q);
            hi = glm::max(hi, q);
        }
    }
    auto* capsule = root.AddComponent<CapsuleCollider>();
    capsule->radius = body.agentRadius;
    if (hi.y > lo.y) {
        // A capsule cannot be shorter than its two round ends. With radius 0.2, a body from 0 to
        // 1.7 gets height 1.7 and centre 0.85; one only 0.3 tall gets height 0.4.
        capsule->height = std::max(hi.y - lo.y, 2.0f * capsule->radius);
        capsule->center = Vec3(0.0f, lo.y + capsule->height * 0.5f, 0.0f);
    } else {
        // With no vertices, lo and hi keep their inverted start values and land here, as does a
        // flat mesh. The centre at half the height puts the capsule's foot on the origin.
        capsule->height = 1.6f;
        capsule->center = Vec3(0.0f, 0.8f, 0.0f);
    }
    root.tag = "Player";
}

ModelTemplateOptions PatientOptions(const PatientBody& body) {
    ModelTemplateOptions options;
    // The body is captured by value, because the step runs after this function has returned.
    options.finish = [body](SceneObject& root) { AddPatientParts(root, body); };
    return options;
}

}  // namespace

SceneObject* BuildPatientTemplate(const std::string& model, Transform* parent, Scene* scene, const PatientBody& body) {
    return ModelLibrary::BuildTemplate(model, parent, scene, PatientOptions(body));
}

SceneObject* BuildPatientTemplate(const ModelAsset& model, Transform* parent, Scene* scene, const PatientBody& body) {
    return ModelLibrary::BuildTemplate(model, parent, scene, PatientOptions(body));
}

}  // namespace ps
