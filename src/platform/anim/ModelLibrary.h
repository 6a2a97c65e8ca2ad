// Models from <data>/Models/<name>.gltf or .glb (glTF 2.0, embedded or side-by-side buffers),
// with clip events from <name>.events.json beside them, and the object templates built from them.
// A missing or malformed file logs one line naming it and yields nothing; files are read once.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/ModelAsset.h"

namespace ps {

class SceneObject;
class Scene;
class Transform;

/// What a template's root carries besides the model's own objects.
struct ModelTemplateOptions {
    /// The caller's own additions, run on the root once the model's objects, renderers and
    /// Animator are in place (a game adds what its characters walk and are found by).
    std::function<void(SceneObject& root)> finish;
};

class ModelLibrary {
public:
    /// The model named `name` ("Kid" reads Models/Kid.gltf). Null after one log line naming the
    /// file when it is missing or malformed.
    static std::shared_ptr<const ModelAsset> Load(const std::string& name);
    /// Load in two calls, for a host that must answer between them (the browser's warm-up):
    /// true when a call is left. The model is then cached, or reported, as Load would.
    class StagedLoad {
    public:
        explicit StagedLoad(std::string name);
        ~StagedLoad();
        bool Step();

    private:
        std::string name_, path_, named_;
        struct Parsed;
        std::unique_ptr<Parsed> parsed_;
        bool done_ = false;
    };
    /// Reads a model from any path (tests); not cached.
    static std::shared_ptr<const ModelAsset> LoadFile(const std::string& path, const std::string& name);
    /// A clip by reference "Model/clip" ("Kid/walk_in"); null after one log line when missing.
    static std::shared_ptr<const AnimationClip> LoadClip(const std::string& ref);

    /// Builds the model's object tree as an inactive template: the root is named after the model
    /// and carries an Animator (then whatever options.finish adds); nodes become child objects
    /// of the same names, meshes MeshRenderers, skinned meshes SkinnedMeshRenderers. Under `parent` when given, else a root
    /// of `scene` (the active scene when null). Null when the model cannot be loaded.
    static SceneObject* BuildTemplate(const ModelAsset& model, Transform* parent = nullptr, Scene* scene = nullptr,
                                      const ModelTemplateOptions& options = {});
    static SceneObject* BuildTemplate(const std::string& name, Transform* parent = nullptr, Scene* scene = nullptr,
                                      const ModelTemplateOptions& options = {});

    /// Names of the .gltf and .glb files in <data>/Models, sorted.
    static std::vector<std::string> Names();
    /// True while the model's file is still on its way (the browser's later downloads): Load
    /// then yields null without a line, and succeeds once the file is there.
    static bool Pending(const std::string& name);
    /// Forgets the cached files (tests that change the data folder).
    static void Clear();
};

}  // namespace ps
