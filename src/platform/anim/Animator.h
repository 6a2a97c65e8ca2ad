// The animation component: plays a runtime controller on its object's transform tree.
// Stepped once a frame in the engine's animation phase by the game time step, so it follows the
// global time scale. Per frame and layer: time advances (clip events fire), then transitions are
// tried, then the layers' poses are blended and written to the animated transforms.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/anim/AnimatorController.h"

namespace ps {

class Transform;

class Animator : public Component {
public:
    /// What this animator plays. A new value is picked up by the next call or step: parameters
    /// take their defaults and every layer enters its default state.
    std::shared_ptr<const RuntimeAnimatorController> runtimeController;
    float speed = 1.0f;  ///< playback speed multiplier

    Animator() = default;
    /// Copies take the controller and speed; playback starts afresh.
    Animator(const Animator& o) : Component(o), runtimeController(o.runtimeController), speed(o.speed) {}

    // Parameters. Unknown names log one line and change nothing.
    /// Raises a trigger; it stays raised until a transition consumes it or ResetTrigger.
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    /// True while the trigger is raised.
    bool GetTrigger(const std::string& name) const;
    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    void SetFloat(const std::string& name, float value);
    float GetFloat(const std::string& name) const;

    // Layers. A bad layer index logs one line; getters then return 0 or "".
    int LayerCount() const;
    /// Clamped to 0..1. Layer 0 is always weighted 1.
    void SetLayerWeight(int layer, float weight);
    float GetLayerWeight(int layer) const;
    /// Seconds one pass of the layer's current state takes (clip length / speed); 0 without a clip.
    float GetCurrentStateLength(int layer) const;
    const std::string& GetCurrentStateName(int layer) const;
    /// Time in the current state divided by its length (grows past 1; 0 without a clip).
    float GetCurrentStateNormalizedTime(int layer) const;
    bool IsInTransition(int layer) const;
    /// Jumps the layer to a state by name, without a cross-fade.
    void Play(const std::string& stateName, int layer = 0);

    /// Advances by `seconds` of game time, fires events, runs transitions and writes the pose.
    void Advance(float seconds);
    /// Engine use: advances every active animator by the frame's game time, in creation order.
    static void StepAll();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    // One animated property of one transform, shared by every clip that animates it.
    struct Property {
        Ref<Transform> target;
        ChannelPath path = ChannelPath::Rotation;
        Vec4 rest{0.0f};  // the value before animation touched it
    };
    struct LayerState {
        int state = 0;
        double time = 0;         // seconds in the current state, not wrapped
        int fromState = -1;      // cross-fade source, -1 when none
        double fromTime = 0;
        float fadeElapsed = 0, fadeDuration = 0;
        float weight = 1;
    };
    struct Binding {
        std::shared_ptr<const AnimationClip> clip;  // as played (after overrides)
        std::vector<int> property;                  // per channel, index into properties_, -1 unbound
    };

    // Picks up a new controller; false when there is none.
    bool Sync() const;
    void Rebuild();
    int Param(const std::string& name, ParameterType type) const;
    bool Conditions(const StateTransition& t) const;
    void Consume(const StateTransition& t);
    bool TryTransitions(int layer);
    void Enter(int layer, int state, float fadeSeconds);
    void FireEvents(const Binding& b, const AnimatorState& st, double from, double to);
    void WritePose();
    const Binding* BindingOf(int layer, int state) const;

    std::vector<Vec4> acc_, cur_, from_;  // WritePose's scratch
    std::vector<char> touched_;
    float StateLength(int layer, int state) const;

    std::shared_ptr<const RuntimeAnimatorController> bound_;
    std::vector<float> values_;                  // per parameter: 0/1 for triggers and bools
    std::vector<LayerState> layers_;
    std::vector<std::vector<Binding>> bindings_; // [layer][state]
    std::vector<Property> properties_;
    std::vector<std::string> missingReceivers_;  // methods already reported as unanswered
    unsigned long long generation_ = 0;          // bumped whenever playback state is rebuilt
    bool playable_ = false;                      // the bound controller has states in every layer
};

}  // namespace ps
