// Install attribution with the game's fixed app id.
#pragma once
#include "services/AppsFlyerBase.h"

namespace ps {

class AppsFlyerMgr : public AppsFlyerBase {
public:
    static constexpr const char* kAppId = "com.qorv.pinsmith";

protected:
    std::string SetAppId(AttributionSdk& sdk) override;
};

}  // namespace ps
