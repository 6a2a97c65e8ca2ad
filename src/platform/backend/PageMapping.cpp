/*
 * Converts vibration steps into an alternating on/off list, and page insets into a rectangle in
 * game pixels.
 */
#include "platform/backend/PageMapping.h"

#include <algorithm>

namespace ps {

std::vector<int> OnOffPattern(const std::vector<int>& timingsMs, const std::vector<int>& amplitudes) {
    std::vector<int> out;
    for (size_t i = 0; i < timingsMs.size(); ++i) {
        const int ms = std::max(0, timingsMs[i]);
        const bool on = (i < amplitudes.size() ? amplitudes[i] : 255) > 0;
        if (ms == 0) continue;
        // An even length means the next entry is an on time. Timings 100, 50, 200 with amplitudes
        // 0, 255, 255 give 0, 100, 250.
        const bool nextIsOn = out.size() % 2 == 0;
        if (on == nextIsOn) {
            out.push_back(ms);
        } else if (out.empty()) {
            out.push_back(0);  // the list starts with on: a leading pause is an empty buzz
            out.push_back(ms);
        } else {
            out.back() += ms;
        }
    }
    if (out.size() % 2 == 0 && !out.empty()) out.pop_back();  // a trailing pause changes nothing
    return out;
}

Rect SafeAreaOf(int gameWidth, int gameHeight, float boxWidth, float boxHeight, float left, float bottom,
                float right, float top) {
    const Rect full{0, 0, static_cast<float>(gameWidth), static_cast<float>(gameHeight)};
    // Written as negations so that NaN sizes also yield the full area.
    if (!(boxWidth > 0) || !(boxHeight > 0)) return full;
    const float sx = gameWidth / boxWidth, sy = gameHeight / boxHeight;
    auto clamp = [](float v, float hi) { return std::clamp(v, 0.0f, hi); };
    left = clamp(left, boxWidth);
    // Each second inset gets only what the first leaves: in a box 100 wide, left 80 cuts right 50
    // to 20, so the width never turns negative.
    right = clamp(right, boxWidth - left);
    bottom = clamp(bottom, boxHeight);
    top = clamp(top, boxHeight - bottom);
    return Rect{left * sx, bottom * sy, (boxWidth - left - right) * sx, (boxHeight - bottom - top) * sy};
}

}  // namespace ps
