// When a tap on a sweeping aim line lands inside the target circle. One pass of the line over
// the target is found by bisection on where the line stands and the target area's own point
// test; the difficulty report runs it on the play scene's tweens, the aim on its sweep model.
#pragma once
#include <functional>
#include <optional>

namespace ps {

/// One pass of a line over the target: from when to when (ms after the tap that started the
/// line) a tap lands inside the circle.
struct TapWindow {
    bool reached = false;  ///< false: the line never puts the tap inside on this pass
    double fromMs = 0, toMs = 0;
    double Ms() const { return reached ? toMs - fromMs : 0.0; }
    double MiddleMs() const { return (fromMs + toMs) * 0.5; }
};

/// Where a line stands (its coordinate along its axis) `t` seconds after the tap that started it.
using LineAt = std::function<float(double t)>;
/// True when a tap `t` seconds after the line started lands inside the target area.
using TapInside = std::function<bool(double t)>;

/// The window of leg `k` (0: out, 1: back) of a sweep whose legs last `legSeconds`; `centre` is
/// the target's coordinate along the line's axis. A leg moves its line one way, so the taps that
/// land inside form one run around the moment the line crosses the centre.
TapWindow FindTapWindow(double legSeconds, int k, float centre, const LineAt& at, const TapInside& inside);

/// Signed milliseconds from the middle of the window of the pass the line is on `tapSeconds`
/// into its sweep (early negative); nothing when that pass never puts a tap inside. `at` and
/// `inside` are asked about the first two legs only: later ones repeat them.
std::optional<double> TapOffsetMs(double legSeconds, double tapSeconds, float centre, const LineAt& at,
                                  const TapInside& inside);

}  // namespace ps
