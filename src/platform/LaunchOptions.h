// What the command line asked for, readable by the scenes.
#pragma once
#include <string>

namespace ps {

struct LaunchOptions {
    static inline bool headless = false;
    static inline std::string benchName;   ///< --bench NAME
    static inline bool editor = false;     ///< --editor
    /// --testers: the testers' aids (the test panel, its service buttons, the X key that clears
    /// progress). Off in a player's game.
    static inline bool testers = false;
    /// Seconds the game's title was already up before the program ran (the browser page's
    /// loader, drawn as the boot screen); they count toward the boot screen's pause.
    static inline double titleShownSeconds = 0;
};

}  // namespace ps
