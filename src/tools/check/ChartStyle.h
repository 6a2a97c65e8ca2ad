#pragma once
// What the difficulty report's two charts share, so their panels line up and read alike.
#include <cmath>
#include <string>
#include "platform/RasterImage.h"

namespace ps::chart {

// The margins around a panel's plot; the observed panel lines its stages up under the windows'.
constexpr float kLeft = 96, kRight = 36, kTop = 124, kBottom = 84;

inline const Color kPaper{0.985f, 0.98f, 0.97f, 1};
inline const Color kBand{0.91f, 0.92f, 0.94f, 1};
inline const Color kGrid{0.80f, 0.80f, 0.82f, 1};
inline const Color kInk{0.15f, 0.15f, 0.18f, 1};
inline const Color kMuted{0.42f, 0.42f, 0.46f, 1};
inline const Color kBar{0.55f, 0.66f, 0.80f, 1};
inline const Color kWarn{0.96f, 0.62f, 0.10f, 1};
inline const Color kVLine{0.13f, 0.36f, 0.70f, 1};
inline const Color kHLine{0.10f, 0.55f, 0.35f, 1};
inline const Color kLimit{0.86f, 0.20f, 0.18f, 1};

// A round step for grid lines: 1, 2 or 5 times a power of ten, about `span` / 6.
inline double NiceStep(double span) {
    const double raw = span / 6.0;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * p) return m * p;
    return 10 * p;
}

// The stage numbers along a panel's top edge at `y`: every stage, or every fifth of a long run.
template <typename StageX>
void DrawStageTicks(RasterImage& img, StageX x, int firstStage, int lastStage, float y) {
    const int tick = lastStage - firstStage >= 20 ? 5 : 1;
    for (int n = firstStage; n <= lastStage; ++n) {
        if (n % tick != 0 && n != firstStage) continue;
        img.DrawLine({x(n), y}, {x(n), y - 6}, 1, kInk);
        img.DrawText(std::to_string(n), {x(n) - 30, y - 30, 60, 20}, 15, kInk, RasterImage::Align::Centre);
    }
}

}  // namespace ps::chart
