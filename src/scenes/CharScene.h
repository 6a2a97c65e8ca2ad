// The character scene "CharScene_F": the treatment room, its cameras, markers and trigger
// zones, the patient's parent and the patient director.
#pragma once

namespace ps {

class Scene;

/// Fills `scene` with the character scene (the registered builder of "CharScene_F").
void BuildCharScene(Scene& scene);

}  // namespace ps
