// The play scene "GamePlay": the stage flow, the aim, the feedback and the UI around a stage.
#pragma once

namespace ps {

class Scene;

/// Fills `scene` with the play scene (the registered builder of "GamePlay").
void BuildGamePlay(Scene& scene);

}  // namespace ps
