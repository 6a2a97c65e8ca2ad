// Tweens: one property of one scene object (its target) animated over a duration in game
// time along an easing curve, stepped once per frame in the engine's tween phase.
//
// Arguments (TweenArgs, names in any letter case; unknown names are ignored):
//   "position"  move-to destination, world                      (required by MoveTo)
//   "x" "y" "z" move-by offset along the target's own axes;
//               rotate-by turns about one own axis, 1 = 360 degrees          default 0
//   "amount"    rotate-by turns about all three axes (Vec3); move-by offset (Vec3);
//               wins over x, y, z
//   "rotation"  rotate-to destination, Euler degrees, world     (required by RotateTo)
//   "scale"     scale-to destination, local scale               (required by ScaleTo)
//   "from" "to" value-tween start and end                       (both required by ValueTo)
//   "time"      seconds of game time for one pass                            default 1.0
//   "easeType"  EaseType or its name        default easeOutExpo; value tweens: linear
//   "loopType"  LoopType or "none" / "loop" / "pingPong"                    default none
//   "onUpdate"  value tweens: name of a method on the target that gets each value, or a
//               callable taking the float
//
// Timing. A tween begins with the first tween phase after it was started (start values are
// read from the target then) and advances by Time::deltaTime while its target is active in
// the hierarchy, so the global time scale speeds it up or freezes it; a deactivated target's
// tweens wait and go on when it is active again, a destroyed target's are dropped. In the
// frame its fraction reaches 1 the end value is applied exactly; a tween without loop is
// removed at the end of that frame. Loop and ping-pong tweens never end by themselves; each
// pass or leg lasts one "time" (time running past a pass's end is carried into the next).
//
// Whole numbers. A value tween hands its 32-bit float to a per-step method as a float. An
// exposed method that takes an int gets the float truncated toward zero (the engine's
// call-by-name rule; non-finite values give 0). On the way the values are truncated (a fade
// from 0 to 100 over 0.5 s at 60 frames a second delivers 3, 6, 10, ... 96), and the last
// frame delivers the end value exactly (100; a shrink from 1000 to 134 ends on 134).
//
// Replacement. Starting a tween on a target that already runs one of the same kind replaces
// the running one, unless every argument is the same, in which case the new one is
// discarded. Value tweens never replace, and a target carrying a value tween skips the check.
//
// Completion action. One slot for the whole game. MoveTo/RotateTo with an action start the
// tween, then put the action in the slot (replacing a pending one; also when the tween was
// discarded as a duplicate, so the action waits for the identical one already running). The
// pending action runs, and the slot empties, the next time any tween anywhere ends (at the
// end of its last frame), is stopped, is replaced, or its target is deactivated or destroyed.
// The slot is emptied before the action runs, so an action may hand over the next one. A
// failing action logs "Exception e:" followed by the error and stays in the slot (unless it
// handed over a new one before failing).
#pragma once
#include "platform/SceneObject.h"
#include "tween/Easing.h"
#include "tween/TweenAction.h"
#include "tween/TweenArgs.h"

namespace ps {

class Tween {
public:
    /// Which property a tween drives.
    enum class Kind { MoveTo, MoveBy, RotateTo, RotateBy, ScaleTo, Value };

    /// Each returns false (with one log line for bad input) when no tween was started:
    /// null target, a required argument missing or not finite, or a discarded duplicate.
    static bool MoveTo(SceneObject* target, const TweenArgs& args);
    static bool MoveTo(SceneObject* target, const TweenArgs& args, TweenAction onComplete);
    static bool MoveBy(SceneObject* target, const TweenArgs& args);
    static bool RotateTo(SceneObject* target, const TweenArgs& args);
    static bool RotateTo(SceneObject* target, const TweenArgs& args, TweenAction onComplete);
    static bool RotateBy(SceneObject* target, const TweenArgs& args);
    static bool ScaleTo(SceneObject* target, const TweenArgs& args);
    static bool ValueTo(SceneObject* target, const TweenArgs& args);

    /// Stops every tween of `target` (not of its children) where it stands; when any was
    /// running, the pending completion action runs at once.
    static void Stop(SceneObject* target);

    /// Steps every tween by Time::deltaTime. The engine's tween phase calls it once a frame
    /// (registered with the first tween); benches may call it directly.
    static void StepAll();

    /// Tweens held for `target` (started and not yet removed).
    static int Count(const SceneObject* target);
    /// Of one kind.
    static int Count(const SceneObject* target, Kind kind);
    /// Tweens held in the whole game.
    static int Count();
    /// True while a completion action waits in the slot.
    static bool HasPendingAction();
    /// Empties the slot without running its action (a stage change drops the old stage's).
    static void DropPendingAction();
};

}  // namespace ps
