// The character scene "CharScene_F": the treatment room, its cameras, markers and trigger
// zones, the patient's parent and the patient director.
#pragma once

namespace ps {

class Scene;

/// Fills `scene` with the character scene (the registered builder of "CharScene_F").
void BuildCharScene(Scene& scene);

/// Name of the character scene that carries the earlier director instead.
inline constexpr const char* kCharSceneConName = "CharScene_Con";
/// Fills `scene` with the earlier director's character scene: a placed patient walked by
/// tweens, markers and one camera.
void BuildCharSceneCon(Scene& scene);

}  // namespace ps
