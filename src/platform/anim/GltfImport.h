// Reads a glTF 2.0 file (text form, embedded or side-by-side buffers) into a ModelAsset.
// The only place tinygltf is seen.
#pragma once
#include <memory>
#include <string>

#include "platform/anim/ModelAsset.h"

namespace ps {

/// Null, with the reason in `error`, when the file is missing or malformed.
std::shared_ptr<ModelAsset> ImportGltf(const std::string& path, const std::string& name, std::string* error);

}  // namespace ps
