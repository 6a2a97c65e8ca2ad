// How the browser build maps the game onto what a web page offers: vibration patterns onto
// navigator.vibrate's on/off lists, CSS safe-area insets onto the game's safe area. Plain
// functions, built on every target so they are tested with the rest.
#pragma once
#include <vector>

#include "platform/Screen.h"

namespace ps {

/// Alternating on/off milliseconds (starting with on) for steps of `timingsMs` whose
/// amplitude is above 0; neighbouring steps of the same kind merge.
std::vector<int> OnOffPattern(const std::vector<int>& timingsMs, const std::vector<int>& amplitudes);

/// The game's safe area for a game of `gameWidth` x `gameHeight` pixels drawn into a box of
/// `boxWidth` x `boxHeight` CSS pixels with `insets` uncovered at its edges.
Rect SafeAreaOf(int gameWidth, int gameHeight, float boxWidth, float boxHeight, float left, float bottom,
                float right, float top);

}  // namespace ps
