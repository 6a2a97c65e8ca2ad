// On the patient: the walk clips' step events set the navigation agent's speed, so the feet
// and the ground keep pace.
#pragma once
#include "platform/Behaviour.h"
#include "platform/Object.h"

namespace ps {

class CharCon2;
class NavAgent;

class CharMoveFx : public Behaviour {
public:
    CharMoveFx();

    Ref<CharCon2> charCon;  ///< the patient's behaviour on this object
    Ref<NavAgent> charNav;  ///< the patient's agent on this object
    bool bTest = false;     ///< true: keep the references the scene set (no look-up)

    /// A step event with the walking speed in m/s. Ignored after a win (the walk-out keeps its
    /// fixed speed) and once the patient stands 4 m or more in front of its parent.
    void OnStep(float Mainspeed);

    void OnFirstFrame() override;

    static constexpr float kNearLimitZ = -4.0f;

private:
    bool warned_ = false;
};

}  // namespace ps
