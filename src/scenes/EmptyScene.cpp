// An empty scene, so the game runs before any content exists.
#include "platform/Scene.h"
#include "platform/SceneManager.h"
#include "scenes/GameRegistry.h"

namespace ps {

void RegisterEmptyScene() {
    SceneManager::Register("Empty", [](Scene&) {});
}

}  // namespace ps
