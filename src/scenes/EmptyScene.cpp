// An empty scene, so the game runs before any content exists.
#include "platform/Scene.h"
#include "platform/SceneManager.h"

namespace {
const bool registered = [] {
    ps::SceneManager::Register("Empty", [](ps::Scene&) {});
    return true;
}();
}  // namespace
