// The frame loop. The order of a frame is the `Phase` list below and nothing else: Step runs
// the phases one after another, each once a frame. The backend delivers input before Step.
// The lifecycle of objects and behaviours is written down in Behaviour.h.
#pragma once
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Coroutine.h"

namespace ps {

class SceneObject;

/// The phases of a frame, in the order they run. Each runs the engine's own work for it (if
/// any), then the steps subsystems registered for it, in the order they registered.
enum class Phase {
    SceneOperations,  ///< pending loads and unloads advance; scene changes take effect here
    UiEvents,         ///< pointer over UI elements: presses, clicks, the selected element
    FirstFrame,       ///< OnFirstFrame of behaviours that have not had a frame yet
    Frame,            ///< OnFrame, in creation order
    DelayedCalls,     ///< Invoke calls that are due, by due time, then by order of asking
    Sequences,        ///< timed sequences whose wait is over resume
    Tweens,           ///< value, move, scale and rotation tweens advance
    Navigation,       ///< agents move along their paths
    Animation,        ///< controllers advance, clip events fire, meshes take the pose
    Particles,        ///< emitters advance
    Physics,          ///< collider poses, trigger enter reports (a ray cast syncs poses itself)
    LateFrame,        ///< OnLateFrame, in creation order
    Render,           ///< the backend draws
    TweenCleanup,     ///< tweens that finished this frame are dropped
    EndOfFrameWaits,  ///< sequences waiting for the end of the frame resume
    Destruction,      ///< queued Destroy calls take effect
    Services,         ///< talk to the outside world: the outbox sends what is due
    InputEnd,         ///< this frame's presses and releases are forgotten; then a player made
                      ///< of code (the bot) looks at the frame and presses for the next one
    Count
};

/// Every phase, in frame order.
inline constexpr std::array<Phase, static_cast<size_t>(Phase::Count)> kFrameOrder = [] {
    std::array<Phase, static_cast<size_t>(Phase::Count)> a{};
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<Phase>(i);
    return a;
}();

/// The phase's name as written in the enum ("Frame", "TweenCleanup").
const char* PhaseName(Phase p);

/// Wall time spent in each phase, summed over the frames stepped while attached (benchmarks).
struct PhaseClock {
    std::array<double, static_cast<size_t>(Phase::Count)> seconds{};
    long long frames = 0;
};

class Engine {
public:
    /// Fixed step of headless runs.
    static constexpr float kFixedStep = 1.0f / 60.0f;

    /// Registers a subsystem step (by name; registering again is ignored) until the next Reset.
    /// Systems register themselves on first use: see ResetCount.
    static void RegisterSystem(Phase phase, const std::string& name, std::function<void()> step);
    /// Called when an object leaves the hierarchy's active set or is destroyed (tweens listen).
    static void AddObjectListener(const std::string& name, std::function<void(SceneObject&, bool destroyed)> fn);
    /// Called by Reset so subsystems can drop their per-run state.
    static void AddResetListener(const std::string& name, std::function<void()> fn);

    /// Steps one frame: `realDelta` seconds of real time; game time advances by it × time scale.
    static void Step(float realDelta = kFixedStep);
    /// The same frame as Step, in parts, for a host that must answer between them (the
    /// browser's page): BeginStep moves the clocks, each StepPart runs the next phases, in
    /// frame order, until the part has taken `budgetSeconds` of wall time (at least one
    /// phase), and is true once the frame is over. Only where the frame may pause depends on
    /// the wall clock; what it does never does. BeginStep finishes a frame still in parts first.
    static void BeginStep(float realDelta = kFixedStep);
    static bool StepPart(double budgetSeconds);
    /// Runs what is left of a frame in parts (nothing when none is).
    static void FinishStep();
    /// Steps one frame as Step does (the clocks, the frame count) but runs only `phases`, in
    /// frame order: tools that measure one subsystem through the frame (the difficulty report
    /// times the aim's sweeping lines with the tweens alone).
    static void StepOnly(float realDelta, std::initializer_list<Phase> phases);
    /// Runs the Render phase alone, no clock moved: a display faster than the game's step
    /// draws the same state again.
    static void Redraw();
    /// Destroys every scene, sequence and delayed call; clocks back to zero; forgets every
    /// registered system and listener, so nothing of an earlier run is left behind.
    static void Reset();
    /// How many resets have run. A subsystem that hooks itself in on first use remembers the
    /// count it hooked in at and hooks in again once it has changed.
    static long long ResetCount();
    /// For subsystems that hook in on first use: true once per reset for the same `hookedAt`
    /// (start it at -1), which it then updates.
    static bool NeedsHook(long long& hookedAt) {
        if (hookedAt == ResetCount()) return false;
        hookedAt = ResetCount();
        return true;
    }
    /// True while Step runs a frame (also between the parts of one).
    static bool InFrame();
    /// Step adds each phase's wall time to `clock` from now on; null stops it. Not kept by Reset.
    static void AttachPhaseClock(PhaseClock* clock);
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

private:
    static void RunPhase(Phase p);
};

}  // namespace ps
