// Drives the game's frames. On the desktop it calls `frame` until it returns false, then
// `done`, and returns done's result. In the browser it hands `frame` to the page's animation
// frames and returns at once; `done` runs when a frame returns false.
#pragma once
#include <functional>

namespace ps {

int RunMainLoop(std::function<bool()> frame, std::function<int()> done);

}  // namespace ps
