// Keeps its object alive when the boot scene is replaced.
#pragma once
#include "platform/Behaviour.h"

namespace ps {

class DontDestroy : public Behaviour {
public:
    void OnFirstFrame() override;
};

}  // namespace ps
