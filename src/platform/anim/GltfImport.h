// Reads a glTF 2.0 file (text form, embedded or side-by-side buffers) into a ModelAsset.
// The only place tinygltf is seen.
#pragma once
#include <memory>
#include <string>

#include "platform/anim/ModelAsset.h"

namespace ps {

/// Nodes nest at most this deep (shipped models: 6); a deeper tree refuses the model, so nothing
/// that walks a model's hierarchy can run out of stack or time.
inline constexpr int kMaxNodeDepth = 128;

/// Null, with the reason in `error`, when the file is missing, unreadable or malformed. When
/// the file could not be read at all, `unreadable` is set and `error` says so whole ("is
/// missing", "cannot be read (not a regular file)"); otherwise `error` is what is malformed.
/// Models and their buffers are read under DataFileCap::kModel.
std::shared_ptr<ModelAsset> ImportGltf(const std::string& path, const std::string& name, std::string* error,
                                       bool* unreadable = nullptr);
/// The same from the bytes of a .gltf or .glb file; side-by-side buffers are read from `folder`
/// and nowhere else, and with no folder ("") from nowhere.
std::shared_ptr<ModelAsset> ImportGltfFromMemory(const std::string& bytes, const std::string& folder,
                                                 const std::string& name, std::string* error);

/// ImportGltf in two calls, for a host that must answer between them (the browser): the file's
/// parsed document, then the model built from it; each fails as ImportGltf would.
struct GltfDocument;
struct GltfDocumentDeleter {
    void operator()(GltfDocument* d) const;
};
using GltfDocumentPtr = std::unique_ptr<GltfDocument, GltfDocumentDeleter>;
GltfDocumentPtr ParseGltf(const std::string& path, std::string* error, bool* unreadable = nullptr);
std::shared_ptr<ModelAsset> BuildGltf(const GltfDocument& document, const std::string& name, std::string* error);

}  // namespace ps
