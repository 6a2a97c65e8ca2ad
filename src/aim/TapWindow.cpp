#include "aim/TapWindow.h"

#include <cmath>

namespace ps {
namespace {

// Bisection steps: a 4 s leg is resolved to well under a microsecond.
constexpr int kBisectSteps = 32;

// The last moment from `inside` towards `outer` that still lands inside.
double Edge(double outer, double in, const TapInside& inside) {
    if (inside(outer)) return outer;
    for (int i = 0; i < kBisectSteps; ++i) {
        const double m = (outer + in) * 0.5;
        (inside(m) ? in : outer) = m;
    }
    return in;
}

}  // namespace

TapWindow FindTapWindow(double legSeconds, int k, float centre, const LineAt& at, const TapInside& inside) {
    TapWindow w;
    const double a = legSeconds * k, b = legSeconds * (k + 1);
    const float pa = at(a), pb = at(b);
    double mid;
    if ((centre - pa) * (centre - pb) <= 0) {
        double lo = a, hi = b;
        const bool rising = pb > pa;
        for (int i = 0; i < kBisectSteps; ++i) {
            const double m = (lo + hi) * 0.5;
            ((at(m) < centre) == rising ? lo : hi) = m;
        }
        mid = (lo + hi) * 0.5;
    } else {
        mid = std::abs(centre - pa) < std::abs(centre - pb) ? a : b;  // the target lies beyond a limit
    }
    if (!inside(mid)) return w;
    w.reached = true;
    w.fromMs = Edge(a, mid, inside) * 1000.0;
    w.toMs = Edge(b, mid, inside) * 1000.0;
    return w;
}

std::optional<double> TapOffsetMs(double legSeconds, double tapSeconds, float centre, const LineAt& at,
                                  const TapInside& inside) {
    if (!(legSeconds > 0) || !(tapSeconds >= 0) || !std::isfinite(tapSeconds)) return std::nullopt;
    const double legs = std::floor(tapSeconds / legSeconds);
    const int k = static_cast<int>(std::fmod(legs, 2.0));
    const double shiftMs = (legs - k) * legSeconds * 1000.0;  // whole out-and-back sweeps before this pass
    const TapWindow w = FindTapWindow(legSeconds, k, centre, at, inside);
    if (!w.reached) return std::nullopt;
    return tapSeconds * 1000.0 - (shiftMs + w.MiddleMs());
}

}  // namespace ps
