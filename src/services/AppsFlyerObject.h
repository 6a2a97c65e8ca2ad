// Install attribution with the app id the platform reports at run time.
#pragma once
#include "services/AppsFlyerBase.h"

namespace ps {

class AppsFlyerObject : public AppsFlyerBase {
protected:
    std::string SetAppId(AttributionSdk& sdk) override;
};

}  // namespace ps
