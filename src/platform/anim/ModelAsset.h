// A model read from a glTF 2.0 file: its node tree, meshes, skins and clips. Immutable once
// loaded; ModelLibrary caches one per file and builds object templates from it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Mesh.h"
#include "platform/anim/AnimationClip.h"
#include "platform/anim/SkinnedMeshRenderer.h"

namespace ps {

struct ModelNode {
    std::string name;
    int parent = -1;                 ///< index into nodes, -1 for a root
    std::vector<int> children;
    Vec3 translation{0.0f};
    Quat rotation{1, 0, 0, 0};
    Vec3 scale{1.0f};
    int mesh = -1;                   ///< index into meshes
    int skin = -1;                   ///< index into skins (with a mesh: a skinned mesh)
};

struct ModelAsset {
    std::string name;                ///< file name without extension ("Kid")
    std::string path;                ///< full path of the file it came from
    std::vector<ModelNode> nodes;
    std::vector<int> roots;          ///< the scene's root nodes
    std::vector<std::shared_ptr<const Mesh>> meshes;
    /// Per skin, the joints' node indices (the SkinData holds names and matrices).
    std::vector<std::vector<int>> skinJoints;
    /// Per (mesh, skin) pair used by a node: the skin data of that mesh; see SkinFor.
    std::vector<std::shared_ptr<const SkinData>> skins;
    std::vector<int> skinMesh;       ///< per entry of `skins`, the mesh it deforms
    std::vector<int> skinIndex;      ///< per entry of `skins`, the glTF skin it uses
    std::vector<std::shared_ptr<const AnimationClip>> clips;

    /// The clip of that name, or null.
    std::shared_ptr<const AnimationClip> Clip(const std::string& clipName) const;
    /// The skin data of a mesh deformed by a skin, or null.
    std::shared_ptr<const SkinData> SkinFor(int mesh, int skin) const;
};

}  // namespace ps
