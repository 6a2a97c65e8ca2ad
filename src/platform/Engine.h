// The frame loop. Order, fixed for determinism:
// input → scene operations → UI events → first-frame hooks → OnFrame (creation order) →
// delayed calls → timed sequences → tweens → navigation → animation → physics (poses,
// trigger reports) → OnLateFrame → render → end-of-frame waits → destruction.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Coroutine.h"

namespace ps {

class SceneObject;

/// Where a subsystem's step runs in the frame.
enum class Phase { UiEvents, Tweens, Navigation, Animation, Physics, Render, Count };

class Engine {
public:
    /// Fixed step of headless runs.
    static constexpr float kFixedStep = 1.0f / 60.0f;

    /// Registers a subsystem step once per process (by name; registering again is ignored).
    /// Systems register themselves on first use.
    static void RegisterSystem(Phase phase, const std::string& name, std::function<void()> step);
    /// Called when an object leaves the hierarchy's active set or is destroyed (tweens listen).
    static void AddObjectListener(const std::string& name, std::function<void(SceneObject&, bool destroyed)> fn);
    /// Called by Reset so subsystems can drop their per-run state.
    static void AddResetListener(const std::string& name, std::function<void()> fn);

    /// Steps one frame: `realDelta` seconds of real time; game time advances by it × time scale.
    static void Step(float realDelta = kFixedStep);
    /// Destroys every scene, sequence and delayed call; clocks back to zero.
    static void Reset();
    /// Runs the end-of-frame destruction now (tests that build scenes by hand).
    static void FlushDestroyed();

    /// The behaviour whose hook or sequence is running, if any.
    static Behaviour* Current();

    // Engine internals used by Behaviour and SceneObject.
    static void RegisterBehaviour(Behaviour* b);
    static void UnregisterBehaviour(Behaviour* b);
    static void StartSequence(Behaviour* owner, Co co);
    static void StopSequences(Behaviour* owner);
    static void AddInvoke(Behaviour* owner, const std::string& name, float delay);
    static void CancelInvoke(Behaviour* owner, const std::string* name);
    static bool IsInvoking(const Behaviour* owner, const std::string& name);
    static void QueueDestroy(SceneObject* obj);
    static void QueueDestroy(Component* c);
    static void NotifyObject(SceneObject& obj, bool destroyed);
    static int SequenceCount();
    /// Frames stepped so far (as Time::frameCount).
    static long long FrameIndex();
};

}  // namespace ps
