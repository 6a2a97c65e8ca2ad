// Easing curves: map the elapsed fraction of a pass (0..1) to progress (0 at the start,
// 1 at the end; some curves overshoot on the way).
#pragma once
#include <optional>
#include <string_view>

namespace ps {

/// The curves; names as the argument table takes them ("easeInOutQuad", case ignored).
enum class EaseType {
    Linear,
    EaseInQuad, EaseOutQuad, EaseInOutQuad,
    EaseInCubic, EaseOutCubic, EaseInOutCubic,
    EaseInQuart, EaseOutQuart, EaseInOutQuart,
    EaseInQuint, EaseOutQuint, EaseInOutQuint,
    EaseInSine, EaseOutSine, EaseInOutSine,
    EaseInExpo, EaseOutExpo, EaseInOutExpo,
    EaseInCirc, EaseOutCirc, EaseInOutCirc,
    EaseInBounce, EaseOutBounce, EaseInOutBounce,
    EaseInBack, EaseOutBack, EaseInOutBack,
    EaseInElastic, EaseOutElastic, EaseInOutElastic,
    Spring,  ///< overshoots and settles on 1
    Punch,   ///< kicks toward the end and shakes back: ends on 0, so a pass ends where it began
};

/// How a tween goes on after a pass.
enum class LoopType {
    None,      ///< ends after one pass
    Loop,      ///< starts again from the start value
    PingPong,  ///< runs back and forth, each leg one pass long
};

class Easing {
public:
    /// Progress at fraction `t` (clamped to 0..1). Every curve but Punch gives exactly 0 at 0 and 1 at 1.
    static float Evaluate(EaseType ease, float t);
    /// The curve named `name` ("linear", "easeOutExpo", "spring", ...; case ignored); empty when unknown.
    static std::optional<EaseType> Parse(std::string_view name);
    /// The table name of a curve ("easeInOutQuad").
    static const char* Name(EaseType ease);
    /// "none", "loop" or "pingPong" (case ignored); empty when unknown.
    static std::optional<LoopType> ParseLoop(std::string_view name);
};

}  // namespace ps
