// Quits the game when the back key (Escape) is released.
#pragma once
#include "platform/Behaviour.h"

namespace ps {

class ExitMgr : public Behaviour {
public:
    void OnFrame() override;
};

}  // namespace ps
