// The character catalogue of the play scene: one object "CharDataMgr" holding the patient
// model templates (inactive, below it) and their override controllers.
#pragma once

namespace ps {

class Scene;
class CharDataMgr;

/// Builds the catalogue as a root of `scene` (call from the scene's builder). Models or
/// controllers that cannot be loaded are left out after one log line each.
CharDataMgr* BuildCharCatalogue(Scene& scene);

}  // namespace ps
