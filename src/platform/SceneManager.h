// Named scenes: builders, asynchronous loads and unloads, the loaded list.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/AsyncOperation.h"

namespace ps {

class Scene;

enum class LoadMode { Single, Additive };

using SceneBuilder = std::function<void(Scene&)>;

class SceneManager {
public:
    /// Makes a scene loadable by name; a later registration of the same name replaces it.
    static void Register(const std::string& name, SceneBuilder builder);
    static bool IsRegistered(const std::string& name);

    /// Starts loading; the scene is built and activated in a later frame.
    /// Null (with a log line) when no scene has that name.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name, LoadMode mode = LoadMode::Single);
    /// Builds and activates at once (start-up, tools and tests). Null when unknown. Asked for
    /// during a frame (from a hook or a sequence) it becomes an asynchronous load that takes
    /// effect when the next frame's scene operations run, and returns null.
    static Scene* LoadScene(const std::string& name, LoadMode mode = LoadMode::Single);
    /// Withdraws a load that has not been built yet; it then counts as done and builds
    /// nothing. False when the load was built already (or is unknown).
    static bool CancelLoad(const std::shared_ptr<AsyncOperation>& op);
    /// Unloads in a later frame; null when no loaded scene has that name.
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(const std::string& name);

    /// Loaded scenes in load order (the keep-across scene first when it exists).
    static std::vector<Scene*> Loaded();
    static Scene* GetSceneByName(const std::string& name);
    /// The scene new objects go to when none is given: the first loaded by a single load.
    static Scene* ActiveScene();
    /// An empty scene made at once (tests, tools).
    static Scene* CreateScene(const std::string& name);

    /// Engine use: advances pending operations; called once per frame.
    static void StepOperations();
    /// Engine use: destroys every scene (reset).
    static void UnloadAll();
    /// The scene that holds kept objects.
    static Scene* KeepScene();
};

}  // namespace ps
