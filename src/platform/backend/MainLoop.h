// Drives the game's frames. On the desktop it calls `frame` until it returns Over, then
// `done`, and returns done's result. In the browser it hands `frame` to the page's animation
// frames and returns at once; `done` runs when a frame returns Over.
#pragma once
#include <functional>
#include <optional>
#include <vector>

namespace ps {

/// Where a frame stands after a part of it: not over yet (call again), over and the game goes
/// on, or the game is over.
enum class FrameStatus { More, Done, Over };

/// `frame` runs a part of a frame of about the wall seconds it is given: on the desktop, the
/// whole frame; in the browser, a short part, the page answering between parts.
int RunMainLoop(std::function<FrameStatus(double budgetSeconds)> frame, std::function<int()> done);

/// The game's start: `steps` in order, each giving an exit code when the start must stop
/// there, then `rest`. On the desktop they run in turn and the first code, or rest's result,
/// is returned. In the browser each step runs in a task of its own, so that the page answers
/// between them; a code ends the game as a main loop's end would, and 0 is returned at once.
using StartStep = std::function<std::optional<int>()>;
int RunStartSteps(std::vector<StartStep> steps, std::function<int()> rest);

}  // namespace ps
