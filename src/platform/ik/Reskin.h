// Skinned meshes are skinned right after animation, before the late step the solvers run in;
// a solver that moved bones has the meshes below it skinned again so this frame shows it.
#pragma once

namespace ps {

class SceneObject;

/// Re-skins every active skinned mesh renderer on `root` and below whose bones moved.
void ReskinBelow(SceneObject& root);

}  // namespace ps
