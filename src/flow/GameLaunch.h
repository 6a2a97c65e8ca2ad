// What the command line asked of the game's own flow.
#pragma once

namespace ps {

struct GameLaunch {
    static inline int startStage = 0;  ///< --stage N; 0 when not given
};

}  // namespace ps
