/*
 * Looks up clips and skin data by linear search; the first match wins.
 */
#include "platform/anim/ModelAsset.h"

namespace ps {

std::shared_ptr<const AnimationClip> ModelAsset::Clip(const std::string& clipName) const {
    for (const auto& c : clips)
        if (c->name == clipName) return c;
    return nullptr;
}

std::shared_ptr<const SkinData> ModelAsset::SkinFor(int mesh, int skin) const {
    // The three lists run in parallel, so they must keep equal lengths.
    for (size_t i = 0; i < skins.size(); ++i)
        if (skinMesh[i] == mesh && skinIndex[i] == skin) return skins[i];
    return nullptr;
}

}  // namespace ps
