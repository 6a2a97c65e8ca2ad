// Social login and level events. For now only the level-achieved report is here; the SDK
// glue (start-up, login, profile) comes with the social service work.
#pragma once
#include "platform/Behaviour.h"

namespace ps {

class FacebookMgr : public Behaviour {
public:
    /// Reports that `stage` was won while it is the highest stage won.
    void ClearLevel(int stage);
};

}  // namespace ps
