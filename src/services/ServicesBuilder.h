// Builds the play scene's service objects: "FaceBookSdkMgr" with FacebookMgr and
// "AppsFlyerTrackerCallbacks" with the attribution behaviour and the conversion-data receiver.
#pragma once

namespace ps {

class Scene;
class FacebookMgr;
class AppsFlyerObject;

/// What BuildServices made, for the scene builder to wire.
struct ServiceParts {
    FacebookMgr* fbMgr = nullptr;          ///< for GameMgr::fbMgr
    AppsFlyerObject* appsFlyer = nullptr;
};

/// Creates the service objects as roots of `scene` (call from the scene's builder).
ServiceParts BuildServices(Scene& scene);

}  // namespace ps
