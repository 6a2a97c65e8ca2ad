// A patient's template: the model's own tree, plus what the patient code walks with and is
// found by — a NavAgent, a CapsuleCollider standing on the root and spanning the body, and the
// "Player" tag the scene's trigger zones look for.
#pragma once
#include <string>

namespace ps {

struct ModelAsset;
class Scene;
class SceneObject;
class Transform;

struct PatientBody {
    float agentSpeed = 1.0f;   ///< the agent's starting speed, m/s
    float agentRadius = 0.2f;  ///< the capsule's radius, m
};

/// ModelLibrary::BuildTemplate with the patient's parts on the root. Null when the model
/// cannot be loaded.
SceneObject* BuildPatientTemplate(const std::string& model, Transform* parent = nullptr, Scene* scene = nullptr,
                                  const PatientBody& body = {});
SceneObject* BuildPatientTemplate(const ModelAsset& model, Transform* parent = nullptr, Scene* scene = nullptr,
                                  const PatientBody& body = {});

}  // namespace ps
