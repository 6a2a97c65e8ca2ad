// Reads a glTF 2.0 file (text form, embedded or side-by-side buffers) into a ModelAsset.
// The only place tinygltf is seen.
#pragma once
#include <memory>
#include <string>

#include "platform/anim/ModelAsset.h"

namespace ps {

/// Models and their buffers above this size are refused unread.
inline constexpr size_t kMaxModelBytes = size_t(256) << 20;

/// Null, with the reason in `error`, when the file is missing or malformed.
std::shared_ptr<ModelAsset> ImportGltf(const std::string& path, const std::string& name, std::string* error);
/// The same from the bytes of a .gltf or .glb file; side-by-side buffers are read from `folder`
/// and nowhere else.
std::shared_ptr<ModelAsset> ImportGltfFromMemory(const std::string& bytes, const std::string& folder,
                                                 const std::string& name, std::string* error);

}  // namespace ps
