// Animation controllers: parameters, layers of states that play clips, and transitions on
// triggers, booleans, floats and exit times. Layer 1 and above blend over the layers below by
// their weight. Controllers are immutable assets; each Animator keeps its own playback state.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/AnimationClip.h"

namespace ps {

class AnimatorController;

enum class ParameterType { Trigger, Bool, Float };

struct AnimatorParameter {
    std::string name;
    ParameterType type = ParameterType::Trigger;
    bool defaultBool = false;
    float defaultFloat = 0.0f;
};

/// If / IfNot test a bool (a trigger counts as a bool that a firing transition clears);
/// Greater / Less compare a float with `threshold`.
enum class ConditionMode { If, IfNot, Greater, Less };

struct TransitionCondition {
    int parameter = -1;  ///< index into the controller's parameters
    ConditionMode mode = ConditionMode::If;
    float threshold = 0.0f;
};

struct StateTransition {
    int destination = -1;                         ///< state index in the same layer
    std::vector<TransitionCondition> conditions;  ///< all must hold
    bool hasExitTime = false;
    float exitTime = 1.0f;                        ///< normalized time of the source state
    float durationSeconds = 0.0f;                 ///< cross-fade from the source's pose
};

struct AnimatorState {
    std::string name;
    std::shared_ptr<const AnimationClip> clip;    ///< null: the state animates nothing
    float speed = 1.0f;
    bool loop = true;
    std::vector<StateTransition> transitions;     ///< tried in order
};

struct AnimatorLayer {
    std::string name;
    float defaultWeight = 1.0f;                   ///< layer 0 is always weighted 1
    int defaultState = 0;
    std::vector<AnimatorState> states;
    /// Tried before the current state's own; never fire into the state already playing.
    std::vector<StateTransition> anyStateTransitions;
};

/// What an Animator plays: a controller, or an override of one.
class RuntimeAnimatorController {
public:
    virtual ~RuntimeAnimatorController() = default;
    std::string name;  ///< asset name, as a stage record names it

    /// The controller that holds the states, transitions and parameters.
    virtual const AnimatorController& BaseController() const = 0;
    /// The clip to play for a state whose controller clip is `clip` (may be null).
    virtual std::shared_ptr<const AnimationClip> ClipFor(const std::shared_ptr<const AnimationClip>& clip) const = 0;
};

class AnimatorController : public RuntimeAnimatorController {
public:
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;

    const AnimatorController& BaseController() const override { return *this; }
    std::shared_ptr<const AnimationClip> ClipFor(const std::shared_ptr<const AnimationClip>& clip) const override {
        return clip;
    }

    /// Index of a parameter, -1 when none has the name.
    int ParameterIndex(const std::string& parameterName) const;
    /// Index of a state in a layer, -1 when none.
    int StateIndex(int layer, const std::string& stateName) const;

    /// Turns a clip reference ("Kid/walk_in") into a clip; null when it cannot.
    using ClipResolver = std::function<std::shared_ptr<const AnimationClip>(const std::string& ref)>;
    /// Parses a controller document. Null, with the reason in `error`, when malformed.
    static std::shared_ptr<AnimatorController> FromJson(const std::string& text, const std::string& assetName,
                                                        const ClipResolver& clips, std::string* error);
};

}  // namespace ps
