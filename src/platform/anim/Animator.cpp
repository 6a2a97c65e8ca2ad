/*
 * Plays layered state machines on a transform hierarchy. Sync binds the current controller on
 * first use or after a swap, turning clip channels into slots of one shared property list. Each
 * animation step, StepAll calls Advance on the enabled animators: per layer it moves the clocks,
 * fires clip events, then tries one transition, and at the end WritePose blends the layers and
 * writes the transforms. Event receivers can call back into the animator, so generation_ counts
 * rebuilds and the running code stops when it changes.
 */
#include "platform/anim/Animator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Snapshot.h"
#include "platform/Time.h"
#include "platform/anim/AnimationSystem.h"

namespace ps {
namespace {

struct Registry {
    std::vector<Animator*> live;  // enable order
};

Registry& R() {
    static Registry* r = new Registry;  // outlives static teardown
    return *r;
}

// Does nothing when the animator is not listed, so OnDisable and OnDestroy can both call it.
void Drop(Animator* a) {
    auto& v = R().live;
    v.erase(std::remove(v.begin(), v.end(), a), v.end());
}

// The early returns give the exact end values, so a full weight replaces the lower value without
// rounding.
Vec4 Blend(const Vec4& a, const Vec4& b, float t, ChannelPath path) {
    if (t >= 1.0f) return b;
    if (t <= 0.0f) return a;
    if (path != ChannelPath::Rotation) return a + (b - a) * t;
    return SlerpXyzw(a, b, t);
}

Vec4 ReadLocal(const Transform& t, ChannelPath path) {
    switch (path) {
        case ChannelPath::Translation: return Vec4(t.LocalPosition(), 0.0f);
        case ChannelPath::Scale: return Vec4(t.LocalScale(), 0.0f);
        case ChannelPath::Rotation: {
            const Quat& q = t.LocalRotation();
            return Vec4(q.x, q.y, q.z, q.w);
        }
    }
    return Vec4(0.0f);
}

void WriteLocal(Transform& t, ChannelPath path, const Vec4& v) {
    switch (path) {
        case ChannelPath::Translation: t.SetLocalPosition(Vec3(v)); break;
        case ChannelPath::Scale: t.SetLocalScale(Vec3(v)); break;
        case ChannelPath::Rotation: {
            const Quat q(v.w, v.x, v.y, v.z);
            // Exact comparison: an equal rotation is not set again, while translation and scale
            // are set on each call.
            if (q != t.LocalRotation()) t.SetLocalRotation(q);
            break;
        }
    }
}

// The starting object is indexed too, so a channel can target the animator's own object by name.
void IndexNames(Transform& t, std::unordered_map<std::string, Transform*>& out) {
    out.emplace(t.gameObject()->name, &t);  // keeps the first met depth-first
    for (Transform* c : t.Children()) IndexNames(*c, out);
}

float ClipLength(const AnimationClip* clip) { return clip ? clip->length : 0.0f; }

// Clip time at which a state is sampled.
float SampleTime(double time, float length, bool loop) {
    // With a 2 second clip, time 5.5 samples at 1.5 when looping and at 2 when not. A looping time
    // of exactly 2 samples at 0. The remainder is taken in double before narrowing, so a
    // long-running state keeps its precision.
    if (length <= 0.0f) return 0.0f;
    if (loop) return float(std::fmod(time, double(length)));
    return float(std::min(time, double(length)));
}

}  // namespace

void anim_detail::HookAnimationPhase() {
    static long long hookedAt = -1;
    // hookedAt lives across calls, so enabling many animators does not register the step once for
    // each.
    if (!Engine::NeedsHook(hookedAt)) return;
    // Meshes take the pose when something draws or reads them (SkinnedMeshRenderer::Skin).
    Engine::RegisterSystem(Phase::Animation, "animation", [] { Animator::StepAll(); });
    Engine::AddResetListener("animation", [] { R().live.clear(); });
}

// ---- parameters -------------------------------------------------------------------------

bool Animator::Sync() const {
    // Rebinding is lazy: assigning runtimeController has no effect on playback until the next call
    // that gets here. Only a different controller is noticed, not changes made inside the bound
    // one.
    if (bound_ != runtimeController) const_cast<Animator*>(this)->Rebuild();
    return bound_ != nullptr && playable_;
}

// The returned index is valid for values_ as well, because Rebuild pushes one value per controller
// parameter in the same order. A failed lookup gives -1, which the setters ignore and the getters
// report as false or 0.
int Animator::Param(const std::string& name, ParameterType type) const {
    const std::string objName = gameObject() ? gameObject()->name : std::string("?");
    if (!Sync()) {
        // A controller that is bound but not playable is not logged here, since Rebuild has
        // already reported it.
        if (!bound_) Log::Write("Animator: '" + objName + "' has no controller (parameter '" + name + "')");
        return -1;
    }
    const AnimatorController& g = bound_->BaseController();
    const int i = g.ParameterIndex(name);
    if (i < 0) {
        Log::Write("Animator: parameter '" + name + "' does not exist in '" + bound_->name + "' on '" + objName + "'");
        return -1;
    }
    if (g.parameters[size_t(i)].type != type) {
        Log::Write("Animator: parameter '" + name + "' of '" + bound_->name + "' is of another type");
        return -1;
    }
    return i;
}

void Animator::SetTrigger(const std::string& name) {
    const int i = Param(name, ParameterType::Trigger);
    // Stays set until a transition that tests it is taken or ResetTrigger clears it; time alone
    // does not clear it.
    if (i >= 0) values_[size_t(i)] = 1.0f;
}

void Animator::ResetTrigger(const std::string& name) {
    const int i = Param(name, ParameterType::Trigger);
    if (i >= 0) values_[size_t(i)] = 0.0f;
}

bool Animator::GetTrigger(const std::string& name) const {
    const int i = Param(name, ParameterType::Trigger);
    // Only looks at the trigger; reading does not consume it.
    return i >= 0 && values_[size_t(i)] != 0.0f;
}

void Animator::SetBool(const std::string& name, bool value) {
    const int i = Param(name, ParameterType::Bool);
    if (i >= 0) values_[size_t(i)] = value ? 1.0f : 0.0f;
}

bool Animator::GetBool(const std::string& name) const {
    const int i = Param(name, ParameterType::Bool);
    return i >= 0 && values_[size_t(i)] != 0.0f;
}

void Animator::SetFloat(const std::string& name, float value) {
    // Refused before the lookup, so the parameter keeps its earlier value and NaN never reaches
    // the transition conditions this way.
    if (!std::isfinite(value)) {
        Log::Write("Animator: parameter '" + name + "' refused a value that is not finite");
        return;
    }
    const int i = Param(name, ParameterType::Float);
    if (i >= 0) values_[size_t(i)] = value;
}

float Animator::GetFloat(const std::string& name) const {
    const int i = Param(name, ParameterType::Float);
    return i >= 0 ? values_[size_t(i)] : 0.0f;
}

// ---- layers -----------------------------------------------------------------------------

int Animator::LayerCount() const { return Sync() ? int(layers_.size()) : 0; }

namespace {
bool LayerOk(const Animator& a, int layer, size_t count) {
    if (layer >= 0 && size_t(layer) < count) return true;
    Log::Write("Animator: layer " + std::to_string(layer) + " is out of range on '" +
               (a.gameObject() ? a.gameObject()->name : std::string("?")) + "'");
    return false;
}
}  // namespace

void Animator::SetLayerWeight(int layer, float weight) {
    if (!Sync() || !LayerOk(*this, layer, layers_.size())) return;
    // Layer 0 is the base the others blend over and stays at weight 1, so a request to change it
    // is ignored without a log line.
    if (layer == 0 || !std::isfinite(weight)) return;
    layers_[size_t(layer)].weight = std::clamp(weight, 0.0f, 1.0f);
}

float Animator::GetLayerWeight(int layer) const {
    if (!Sync() || !LayerOk(*this, layer, layers_.size())) return 0.0f;
    return layers_[size_t(layer)].weight;
}

// Seconds one pass takes at the state's own speed: a 2 second clip at speed 0.5 gives 4. The sign
// of the speed is dropped, a speed of 0 gives the plain clip length, and the animator's overall
// speed is not counted.
float Animator::StateLength(int layer, int state) const {
    const Binding* b = BindingOf(layer, state);
    if (!b) return 0.0f;
    const float speedOf = std::abs(bound_->BaseController().layers[size_t(layer)].states[size_t(state)].speed);
    const float len = ClipLength(b->clip.get());
    return speedOf > 0.0f ? len / speedOf : len;
}

float Animator::GetCurrentStateLength(int layer) const {
    if (!Sync() || !LayerOk(*this, layer, layers_.size())) return 0.0f;
    return StateLength(layer, layers_[size_t(layer)].state);
}

// The reference points into the controller, or to a static empty string on failure, so copy the
// name if it must outlive the controller.
const std::string& Animator::GetCurrentStateName(int layer) const {
    static const std::string none;
    if (!Sync() || !LayerOk(*this, layer, layers_.size())) return none;
    return bound_->BaseController().layers[size_t(layer)].states[size_t(layers_[size_t(layer)].state)].name;
}

// Not wrapped for loops: 3 seconds into a 2 second clip gives 1.5. During a fade this describes
// the state being entered, since Enter switches the current state at once.
float Animator::GetCurrentStateNormalizedTime(int layer) const {
    if (!Sync() || !LayerOk(*this, layer, layers_.size())) return 0.0f;
    const LayerState& l = layers_[size_t(layer)];
    const Binding* b = BindingOf(layer, l.state);
    const float len = b ? ClipLength(b->clip.get()) : 0.0f;
    return len > 0.0f ? float(l.time / len) : 0.0f;
}

bool Animator::IsInTransition(int layer) const {
    if (!Sync() || !LayerOk(*this, layer, layers_.size())) return false;
    return layers_[size_t(layer)].fromState >= 0;
}

// Jumps without a fade and without testing conditions, and restarts the state if it is already
// current. The pose is written at once, but events at time 0 wait for the next Advance.
void Animator::Play(const std::string& stateName, int layer) {
    if (!Sync() || !LayerOk(*this, layer, layers_.size())) return;
    const int s = bound_->BaseController().StateIndex(layer, stateName);
    if (s < 0) {
        Log::Write("Animator: no state '" + stateName + "' in layer " + std::to_string(layer) + " of '" + bound_->name + "'");
        return;
    }
    Enter(layer, s, 0.0f);
    WritePose();
}

// ---- playback ---------------------------------------------------------------------------

void Animator::Rebuild() {
    // Set before anything can fail, so a controller that cannot play is logged once and Sync does
    // not rebuild it on every call.
    bound_ = runtimeController;
    values_.clear();
    layers_.clear();
    bindings_.clear();
    properties_.clear();
    missingReceivers_.clear();
    // Tells a FireEvents or Advance still running further up the stack that its references into
    // the cleared lists are dead.
    ++generation_;
    playable_ = false;
    if (!bound_ || !gameObject()) return;

    const AnimatorController& g = bound_->BaseController();
    // Controllers made in code skip the document checks; one without states cannot play.
    bool anyEmpty = g.layers.empty();
    for (const AnimatorLayer& layer : g.layers) anyEmpty = anyEmpty || layer.states.empty();
    if (anyEmpty) {
        Log::Write("Animator: controller '" + bound_->name + "' on '" + gameObject()->name + "' has a layer without states");
        return;
    }
    playable_ = true;
    // Triggers start cleared, and bools are stored as 1 or 0 beside the floats.
    for (const AnimatorParameter& p : g.parameters)
        values_.push_back(p.type == ParameterType::Float ? p.defaultFloat : (p.type == ParameterType::Bool && p.defaultBool ? 1.0f : 0.0f));

    std::unordered_map<std::string, Transform*> names;
    IndexNames(gameObject()->transform(), names);
    // One slot per transform and path, shared by all layers and states. Two layers that rotate the
    // same transform therefore get the same slot, which is what lets WritePose blend them.
    std::unordered_map<const Transform*, std::array<int, 3>> seen;  // per path, the property
    for (size_t li = 0; li < g.layers.size(); ++li) {
        const AnimatorLayer& layer = g.layers[li];
        LayerState ls;
        // A default state out of range is pulled to the nearest valid one, so ls.state can index
        // the states without a check.
        ls.state = std::clamp(layer.defaultState, 0, int(layer.states.size()) - 1);
        ls.weight = li == 0 ? 1.0f : std::clamp(layer.defaultWeight, 0.0f, 1.0f);
        layers_.push_back(ls);
        bindings_.emplace_back();
        for (const AnimatorState& st : layer.states) {
            Binding b;
            b.clip = bound_->ClipFor(st.clip);
            if (b.clip)
                for (const AnimationChannel& ch : b.clip->channels) {
                    auto it = names.find(ch.target);
                    if (it == names.end()) {
                        // The placeholder keeps property parallel to the clip's channels, as
                        // WritePose walks both with one index.
                        b.property.push_back(-1);
                        continue;
                    }
                    auto& slots = seen.try_emplace(it->second, std::array<int, 3>{-1, -1, -1}).first->second;
                    // Relies on ChannelPath having exactly three values, 0 to 2; a new path needs
                    // a larger array.
                    int& slot = slots[size_t(ch.path)];
                    if (slot < 0) {
                        slot = int(properties_.size());
                        // The rest value is whatever the transform holds at binding time. It is
                        // the base for blending and what the property returns to when no playing
                        // state animates it.
                        properties_.push_back({Ref<Transform>(it->second), ch.path, ReadLocal(*it->second, ch.path)});
                    }
                    b.property.push_back(slot);
                }
            bindings_.back().push_back(std::move(b));
        }
    }
}

// The pointer goes into bindings_ and is dead after a Rebuild.
const Animator::Binding* Animator::BindingOf(int layer, int state) const {
    if (layer < 0 || size_t(layer) >= bindings_.size()) return nullptr;
    const auto& states = bindings_[size_t(layer)];
    if (state < 0 || size_t(state) >= states.size()) return nullptr;
    return &states[size_t(state)];
}

// All conditions must hold, and an empty list passes. A parameter index out of range fails the
// transition, which also protects the unchecked indexing in Consume.
bool Animator::Conditions(const StateTransition& t) const {
    for (const TransitionCondition& c : t.conditions) {
        if (c.parameter < 0 || size_t(c.parameter) >= values_.size()) return false;
        const float v = values_[size_t(c.parameter)];
        switch (c.mode) {
            case ConditionMode::If:
                if (v == 0.0f) return false;
                break;
            case ConditionMode::IfNot:
                if (v != 0.0f) return false;
                break;
            case ConditionMode::Greater:
                // Written as a negated comparison so that a NaN value or threshold fails the
                // condition; Less does the same.
                if (!(v > c.threshold)) return false;
                break;
            case ConditionMode::Less:
                if (!(v < c.threshold)) return false;
                break;
        }
    }
    return true;
}

// Call only after Conditions has passed for this transition, because the parameter indices are
// used unchecked. Only triggers are cleared; bools and floats keep their values.
void Animator::Consume(const StateTransition& t) {
    const AnimatorController& g = bound_->BaseController();
    for (const TransitionCondition& c : t.conditions)
        if (g.parameters[size_t(c.parameter)].type == ParameterType::Trigger) values_[size_t(c.parameter)] = 0.0f;
}

// Takes at most one transition per call. Any-state transitions come before the state's own, and
// within each list the first ready one wins, so list order is priority.
bool Animator::TryTransitions(int layer) {
    const AnimatorLayer& def = bound_->BaseController().layers[size_t(layer)];
    LayerState& ls = layers_[size_t(layer)];
    const Binding* b = BindingOf(layer, ls.state);
    const float len = b ? ClipLength(b->clip.get()) : 0.0f;
    // A state without a clip has done its one pass as soon as any time went by.
    const double normalized = len > 0.0f ? ls.time / len : (ls.time > 0.0 ? 1.0 : 0.0);
    auto ready = [&](const StateTransition& t) {
        if (t.destination < 0 || size_t(t.destination) >= def.states.size()) return false;
        // Time counts on through loops, so an exit time of 0.75 on a 2 second clip is met from 1.5
        // seconds on, in later passes too. The small tolerance absorbs rounding just below the
        // mark.
        if (t.hasExitTime && normalized + 1e-6 < t.exitTime) return false;
        return Conditions(t);
    };
    // Skipping the current state keeps an any-state transition from restarting its own destination
    // on every step while its conditions hold.
    for (const StateTransition& t : def.anyStateTransitions)
        if (t.destination != ls.state && ready(t)) {
            Consume(t);
            Enter(layer, t.destination, t.durationSeconds);
            return true;
        }
    for (const StateTransition& t : def.states[size_t(ls.state)].transitions)
        if (ready(t)) {
            Consume(t);
            Enter(layer, t.destination, t.durationSeconds);
            return true;
        }
    return false;
}

// The target becomes current at once and starts at time 0, while the old state is kept only as the
// fade source. Entering during a fade drops the earlier source, so at most two states blend in a
// layer.
void Animator::Enter(int layer, int state, float fadeSeconds) {
    LayerState& ls = layers_[size_t(layer)];
    if (fadeSeconds > 0.0f) {
        ls.fromState = ls.state;
        ls.fromTime = ls.time;
        ls.fadeElapsed = 0.0f;
        ls.fadeDuration = fadeSeconds;
    } else {
        ls.fromState = -1;
    }
    ls.state = state;
    ls.time = 0.0;
}

// Times are unwrapped state time, and the range includes from but not to, so consecutive steps
// neither repeat nor lose an event on the boundary. Nothing fires when time stands still or runs
// backwards.
void Animator::FireEvents(const Binding& b, const AnimatorState& st, double from, double to) {
    const AnimationClip* clip = b.clip.get();
    if (!clip || clip->events.empty() || to <= from) return;
    const double len = clip->length;
    const unsigned long long gen = generation_;
    for (const AnimationEvent& e : clip->events) {
        // Events outside the clip are skipped; one exactly at the end still counts.
        if (e.time < 0.0f || (len > 0.0 && e.time > len)) continue;
        // Every pass of a looping state crosses the event once; [from, to) keeps it to one pass.
        double k = 0.0;
        // First pass that can hold the event. With length 1, event time 0.25 and a step from 2.5
        // to 3.3, k starts at 3 and the event fires at 3.25; the next, 4.25, is past the step. The
        // small subtraction may start a pass early, which the test against from then filters out.
        if (st.loop && len > 0.0) k = std::max(0.0, std::ceil((from - e.time) / len - 1e-9));
        // Bounds the work when a very short clip loops many times within one step: at most 1000
        // passes are looked at per event.
        for (int guard = 0; guard < 1000; ++guard) {
            const double at = e.time + k * len;
            if (at >= to) break;
            if (at >= from) {
                if (!gameObject()->SendMessage(e.method, e.floatParameter) &&
                    std::find(missingReceivers_.begin(), missingReceivers_.end(), e.method) == missingReceivers_.end()) {
                    // Remembered until the next Rebuild, so an event without a receiver is logged
                    // once per method, not once per pass.
                    missingReceivers_.push_back(e.method);
                    Log::Write("Animator: clip event '" + e.method + "' of '" + clip->name + "' has no receiver on '" +
                               gameObject()->name + "'");
                }
                // A receiver may have swapped the controller; the old playback state is gone.
                if (generation_ != gen) return;
            }
            if (!st.loop || len <= 0.0) break;
            k += 1.0;
        }
    }
}

void Animator::Advance(float seconds) {
    if (!Sync() || !gameObject()) return;
    // A bad or negative step counts as zero, so transitions are still tried and the pose is still
    // written.
    if (!std::isfinite(seconds) || seconds < 0.0f) seconds = 0.0f;
    const float dt = seconds * (std::isfinite(speed) ? speed : 0.0f);
    const unsigned long long gen = generation_;
    const AnimatorController& g = bound_->BaseController();
    for (size_t li = 0; li < layers_.size(); ++li) {
        LayerState& ls = layers_[li];
        const AnimatorState& st = g.layers[li].states[size_t(ls.state)];
        const double before = ls.time;
        ls.time += double(dt) * st.speed;
        if (ls.fromState >= 0) {
            // The state being left keeps running at its own speed during the fade, but its events
            // no longer fire.
            ls.fromTime += double(dt) * g.layers[li].states[size_t(ls.fromState)].speed;
            ls.fadeElapsed += dt;
            if (ls.fadeElapsed >= ls.fadeDuration) ls.fromState = -1;
        }
        // A layer above the base with zero weight fires no events, yet its clock and transitions
        // go on, so it is in step when its weight is raised.
        if (li == 0 || ls.weight > 0.0f) {
            const Binding* b = BindingOf(int(li), ls.state);
            if (b) FireEvents(*b, st, before, ls.time);
            // After a rebuild, ls, st and b refer to cleared lists, so leave without touching them
            // or writing a pose.
            if (generation_ != gen) return;
        }
        // Comes after the events, so a trigger set by an event receiver can start a transition in
        // this same step.
        TryTransitions(int(li));
    }
    WritePose();
}

// Starts from the rest values and lays each layer over the result so far. Bound properties are
// written on every call even if no playing state drives them, so a value set on them from
// elsewhere is replaced. Callers must have passed Sync.
void Animator::WritePose() {
    const size_t n = properties_.size();
    if (n == 0) return;
    const AnimatorController& g = bound_->BaseController();
    // Scratch kept by the animator: a steady frame allocates nothing.
    std::vector<Vec4>& acc = acc_;
    std::vector<Vec4>& cur = cur_;
    std::vector<Vec4>& from = from_;
    std::vector<char>& touched = touched_;
    acc.resize(n);
    touched.resize(n);
    for (size_t i = 0; i < n; ++i) acc[i] = properties_[i].rest;

    auto evaluate = [&](int layer, int state, double time, std::vector<Vec4>& out) {
        const Binding* b = BindingOf(layer, state);
        if (!b || !b->clip) return;
        const AnimatorState& st = g.layers[size_t(layer)].states[size_t(state)];
        const float t = SampleTime(time, b->clip->length, st.loop);
        for (size_t c = 0; c < b->property.size(); ++c) {
            const int p = b->property[c];
            if (p < 0) continue;
            out[size_t(p)] = b->clip->channels[c].Sample(t);
            touched[size_t(p)] = 1;
        }
    };

    for (size_t li = 0; li < layers_.size(); ++li) {
        const LayerState& ls = layers_[li];
        const float w = li == 0 ? 1.0f : ls.weight;
        if (w <= 0.0f) continue;
        // Marks are per layer: a property this layer does not animate keeps the value from the
        // layers below.
        std::fill(touched.begin(), touched.end(), 0);
        cur = acc;
        evaluate(int(li), ls.state, ls.time, cur);
        // Both states start from the same lower result, so a property only one of them animates
        // fades to or from that value. With 0.05 of 0.2 seconds elapsed, f is 0.25 and the pose is
        // still three quarters the old state.
        if (ls.fromState >= 0 && ls.fadeDuration > 0.0f) {
            from = acc;
            evaluate(int(li), ls.fromState, ls.fromTime, from);
            const float f = std::clamp(ls.fadeElapsed / ls.fadeDuration, 0.0f, 1.0f);
            for (size_t i = 0; i < n; ++i)
                if (touched[i]) cur[i] = Blend(from[i], cur[i], f, properties_[i].path);
        }
        // For a translation or scale of 2 below and 6 here, a weight of 0.25 gives 3.
        for (size_t i = 0; i < n; ++i)
            if (touched[i]) acc[i] = Blend(acc[i], cur[i], w, properties_[i].path);
    }
    // A bound transform may have been destroyed since binding; its slot is then skipped.
    for (size_t i = 0; i < n; ++i)
        if (Transform* t = properties_[i].target.Get()) WriteLocal(*t, properties_[i].path, acc[i]);
}

void Animator::StepAll() {
    const float dt = Time::deltaTime;
    static std::vector<Ref<Animator>> spare;
    // Receivers can enable or disable animators during the walk, which edits the live list, so a
    // snapshot is walked instead. The checks skip animators destroyed or disabled earlier in the
    // same step.
    for (const Ref<Animator>& a : Snapshot(spare, R().live))
        if (Animator* an = a.Get(); an && an->IsActiveAndEnabled()) an->Advance(dt);
}

void Animator::OnEnable() {
    anim_detail::HookAnimationPhase();
    // Removing first keeps the list free of duplicates and moves a re-enabled animator to the end
    // of the order.
    Drop(this);
    R().live.push_back(this);
}

void Animator::OnDisable() { Drop(this); }
void Animator::OnDestroy() { Drop(this); }

}  // namespace ps
