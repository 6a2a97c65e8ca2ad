// The engine's clocks. Game time follows the global time scale; real time does not.
#pragma once

namespace ps {

struct Time {
    static inline float timeScale = 1.0f;            ///< global time scale; last writer wins
    static inline float deltaTime = 0.0f;            ///< scaled step of this frame, seconds
    static inline float unscaledDeltaTime = 0.0f;    ///< real step of this frame, seconds
    static inline double time = 0.0;                 ///< game seconds since start
    static inline double realtimeSinceStartup = 0.0; ///< real seconds since start
    static inline long long frameCount = 0;          ///< frames stepped so far
    /// Back to the start-up values (tests and new runs).
    static void Reset() {
        timeScale = 1.0f;
        deltaTime = unscaledDeltaTime = 0.0f;
        time = realtimeSinceStartup = 0.0;
        frameCount = 0;
    }
};

}  // namespace ps
