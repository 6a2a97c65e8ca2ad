#include "services/ServicesBuilder.h"

#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "services/AppsFlyerObject.h"
#include "services/ConversionDataReceiver.h"
#include "services/FacebookMgr.h"

namespace ps {

ServiceParts BuildServices(Scene& scene) {
    ServiceParts out;
    SceneObject* fbObj = SceneObject::Create("FaceBookSdkMgr", nullptr, &scene);
    out.fbMgr = fbObj->AddComponent<FacebookMgr>();

    // The attribution behaviour sits on the object the service reports to, so one object
    // holds all of the attribution glue.
    SceneObject* afObj = SceneObject::Create(AppsFlyerBase::kCallbackObjectName, nullptr, &scene);
    out.appsFlyer = afObj->AddComponent<AppsFlyerObject>();
    afObj->AddComponent<ConversionDataReceiver>();
    return out;
}

}  // namespace ps
