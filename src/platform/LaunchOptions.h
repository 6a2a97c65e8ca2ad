// What the command line asked for, readable by the scenes.
#pragma once
#include <string>

namespace ps {

struct LaunchOptions {
    static inline int startStage = 0;      ///< --stage N; 0 when not given
    static inline bool headless = false;
    static inline std::string benchName;   ///< --bench NAME
    static inline bool editor = false;     ///< --editor
};

}  // namespace ps
