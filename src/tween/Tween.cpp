#include "tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"

namespace ps {
namespace {

using Kind = Tween::Kind;

// Sums of float frame steps can land a hair below the duration.
constexpr double kEndSlack = 1e-6;

// A per-step method looked up once at start: the behaviour and the slot of the method.
struct StepMethod {
    Ref<Behaviour> behaviour;
    int index = -1;
};

// What a tween needs only at start, for the replacement check, or rarely per step.
struct Cold {
    TweenArgs args;
    Ref<Behaviour> methodBehaviour;  // the per-step method's behaviour (index in the record)
    std::vector<StepMethod> more;  // further behaviours on the target exposing the method
    TweenArg::Callback onUpdate;
};

// Stepped every frame, so kept small and contiguous. The target pointer needs no weak
// handle: the engine reports every destruction before freeing (object listener), and the
// record is dropped then.
struct TweenRec {
    // What every step reads comes first, so a step touches as few cache lines as it can.
    double elapsed = 0.0;  // within the current pass
    double perSecond = 1.0;  // 1 / duration: the fraction gained per second
    long long startFrame = 0;
    float duration = 1.0f;
    unsigned activityEpoch = 0;  // deactivation notices seen when last found active
    Kind kind = Kind::MoveTo;
    EaseType ease = EaseType::EaseOutExpo;
    LoopType loop = LoopType::None;
    bool begun = false;
    bool reverse = false;   // ping-pong: on the way back
    bool finished = false;  // reached its end without loop; removed at the end of the frame
    bool dead = false;
    bool coldStep = false;  // a callback or further methods wait in `cold`
    bool polling = true;    // activity unknown: ask the target each frame until it is active
    Behaviour* methodOwner = nullptr;  // `cold->methodBehaviour` as last found, and its method
    NumberMethod number;
    unsigned long long checkedAt = ~0ull;  // Behaviour::MethodsChanged() then
    Vec3 from{0.0f};  // start value (value tweens: x)
    Vec3 to{0.0f};    // end value (value tweens: x)
    // Read at start, on activity changes or by transform tweens.
    SceneObject* target = nullptr;
    int methodIndex = -1;  // of the per-step method in its behaviour's table
    Vec3 arg{0.0f};  // destination, offset or turns as given
    Quat fromRot{1, 0, 0, 0};
    std::unique_ptr<Cold> cold;  // stable while the list grows under a callback
};

struct State {
    std::vector<TweenRec> tweens;
    std::unordered_map<const SceneObject*, int> perTarget;  // live tweens per target
    std::unordered_set<const SceneObject*> destroyed;       // targets whose records await the sweep
    TweenAction pending;
    int depth = 0;  // >0 while the list is walked: records are only marked dead, never erased
    int deadCount = 0;
    int finishedCount = 0;
    unsigned activityEpoch = 0;  // bumped by each deactivation of a tweened object
    long long hookedAt = -1;  // reset count it last hooked into the engine at
};

State& S() {
    static State* s = new State;  // outlives static destruction, like the engine's state
    return *s;
}

const char* KindName(Kind k) {
    switch (k) {
        case Kind::MoveTo: return "MoveTo";
        case Kind::MoveBy: return "MoveBy";
        case Kind::RotateTo: return "RotateTo";
        case Kind::RotateBy: return "RotateBy";
        case Kind::ScaleTo: return "ScaleTo";
        case Kind::Value: return "ValueTo";
    }
    return "Tween";
}

// The slot empties before the action runs, so an action may hand over the next one.
// A failed action goes back, unless it put a new one there while running.
void ReleaseAction() {
    State& s = S();
    if (!s.pending) return;
    TweenAction action = std::move(s.pending);
    s.pending = TweenAction();
    std::string error;
    if (action.Run(error)) return;
    Log::Write("Exception e:" + error);
    if (!S().pending) S().pending = std::move(action);
}

// Marks a record removed; true when it was still held.
bool Drop(TweenRec& t) {
    if (t.dead) return false;
    State& s = S();
    t.dead = true;
    ++s.deadCount;
    if (t.finished) --s.finishedCount;
    auto it = s.perTarget.find(t.target);
    if (it != s.perTarget.end() && --it->second <= 0) s.perTarget.erase(it);
    return true;
}

void Compact() {
    State& s = S();
    if (s.depth > 0 || s.deadCount == 0) return;
    auto& v = s.tweens;
    v.erase(std::remove_if(v.begin(), v.end(), [](const TweenRec& t) { return t.dead; }), v.end());
    s.deadCount = 0;
}

// Drops the records of destroyed targets. Every entry point runs it first, so a new object
// at a freed address never meets the records of the old one.
void Sweep() {
    State& s = S();
    if (s.destroyed.empty()) return;
    for (TweenRec& t : s.tweens)
        if (!t.dead && s.destroyed.count(t.target)) Drop(t);
    s.destroyed.clear();
}

float ShortestTurn(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

// Reads the start values from the target; by-kinds turn their offsets into end values.
void Begin(TweenRec& t, Transform& tr) {
    t.begun = true;
    switch (t.kind) {
        case Kind::MoveTo:
            t.from = tr.Position();
            t.to = t.arg;
            break;
        case Kind::MoveBy: {
            // Local, so a parent moving meanwhile carries the sweep along.
            t.from = tr.LocalPosition();
            const Vec3 endWorld = tr.Position() + tr.Rotation() * t.arg;
            t.to = tr.Parent() ? tr.Parent()->InverseTransformPoint(endWorld) : endWorld;
            break;
        }
        case Kind::RotateTo:
            t.from = tr.EulerAngles();
            t.to = t.from + Vec3(ShortestTurn(t.arg.x - t.from.x), ShortestTurn(t.arg.y - t.from.y),
                                 ShortestTurn(t.arg.z - t.from.z));
            break;
        case Kind::RotateBy:
            t.fromRot = tr.LocalRotation();
            t.from = Vec3(0.0f);
            t.to = t.arg * 360.0f;
            break;
        case Kind::ScaleTo:
            t.from = tr.LocalScale();
            t.to = t.arg;
            break;
        case Kind::Value: break;
    }
}

// Puts the target where progress `e` of the curve places it; `atEnd` applies the exact end.
void ApplyPose(const TweenRec& t, Transform& tr, float e, bool atEnd) {
    const Vec3 v = atEnd ? (e >= 1.0f ? t.to : t.from) : t.from + (t.to - t.from) * e;
    switch (t.kind) {
        case Kind::MoveTo: tr.SetPosition(v); break;
        case Kind::MoveBy: tr.SetLocalPosition(v); break;
        case Kind::RotateTo: tr.SetEulerAngles(atEnd && e >= 1.0f ? t.arg : v); break;
        case Kind::RotateBy: tr.SetLocalRotation(t.fromRot * QuatFromEuler(v)); break;
        case Kind::ScaleTo: tr.SetLocalScale(v); break;
        case Kind::Value: break;
    }
}

// The per-step method's behaviour, with a copy of the method when it takes a number. Both are
// looked up again only after some behaviour was destroyed or some method rebound: a step then
// touches neither the weak handle's shared state nor the behaviour's method table.
Behaviour* MethodOwner(TweenRec& t) {
    const unsigned long long changed = Behaviour::MethodsChanged();
    if (t.checkedAt != changed) {
        t.methodOwner = t.cold ? t.cold->methodBehaviour.Get() : nullptr;
        t.number = t.methodOwner ? t.methodOwner->NumberMethodAt(t.methodIndex) : NumberMethod();
        t.checkedAt = changed;
    }
    return t.methodOwner;
}

// Hands the running value to the per-step callback and methods. User code runs here and may
// start tweens (the list may move) or stop them, so the record is fetched again after each call.
void Deliver(State& s, size_t i, float value) {
    // The cold part is touched only when it has something to call.
    Cold* cold = s.tweens[i].coldStep ? s.tweens[i].cold.get() : nullptr;
    if (cold && cold->onUpdate) cold->onUpdate(value);
    {
        TweenRec& t = s.tweens[i];
        if (t.dead) return;
        if (Behaviour* b = MethodOwner(t)) {
            // A copy: the method may start tweens, and the list may move under the record.
            if (const NumberMethod m = t.number)
                m(b, value);
            else
                b->CallAt(t.methodIndex, CallArg(value));
        }
    }
    if (!cold) return;
    const CallArg arg(value);
    for (size_t k = 0; k < cold->more.size() && !s.tweens[i].dead; ++k)
        if (Behaviour* b = cold->more[k].behaviour.Get()) b->CallAt(cold->more[k].index, arg);
}

// One frame of tween `i`, whose target is active.
void Advance(State& s, size_t i, float dt) {
    TweenRec& t = s.tweens[i];
    if (!t.begun) Begin(t, t.target->transform());
    t.elapsed += dt;
    const bool passDone = !(t.duration > 0.0f) || t.elapsed + kEndSlack >= t.duration;
    float e;
    if (passDone) {
        // The end of the leg exactly: the curve's end going forward, the start coming back.
        const float endProgress = t.ease == EaseType::Punch ? 0.0f : 1.0f;
        e = t.reverse ? 0.0f : endProgress;
        if (t.loop == LoopType::None) {
            t.finished = true;
            ++s.finishedCount;
        } else {
            // Carry what ran past the end, so each pass lasts one duration on average.
            const double over = t.duration > 0.0f ? std::max(0.0, t.elapsed - t.duration) : 0.0;
            t.elapsed = t.duration > 0.0f ? std::fmod(over, static_cast<double>(t.duration)) : 0.0;
            if (t.loop == LoopType::PingPong) t.reverse = !t.reverse;
        }
    } else {
        float f = static_cast<float>(t.elapsed * t.perSecond);
        if (t.reverse) f = 1.0f - f;
        e = t.ease == EaseType::Linear ? f : Easing::Evaluate(t.ease, f);
    }
    if (t.kind == Kind::Value) {
        const float value = passDone ? (e >= 1.0f ? t.to.x : t.from.x) : t.from.x + (t.to.x - t.from.x) * e;
        Deliver(s, i, value);
    } else {
        ApplyPose(t, t.target->transform(), e, passDone);
    }
}

// Removes the tweens that ended this frame; each removal releases the pending action.
void EndFrame() {
    State& s = S();
    Sweep();
    if (s.finishedCount > 0) {
        ++s.depth;
        for (size_t i = 0; i < s.tweens.size(); ++i) {
            TweenRec& t = s.tweens[i];
            if (t.finished && Drop(t)) ReleaseAction();  // `t` is not touched after the action
        }
        --s.depth;
    }
    Compact();
}

void OnObjectLeft(SceneObject& obj, bool destroyed) {
    State& s = S();
    auto it = s.perTarget.find(&obj);
    if (it == s.perTarget.end()) return;
    if (destroyed) {
        s.perTarget.erase(it);
        s.destroyed.insert(&obj);
    } else {
        ++s.activityEpoch;
    }
    // Deactivated, the tweens wait but count as disabled; destroyed, they are gone.
    ReleaseAction();
}

void OnReset() {
    State& s = S();
    for (TweenRec& t : s.tweens)
        if (!t.dead) {
            t.dead = true;
            ++s.deadCount;
        }
    s.perTarget.clear();
    s.destroyed.clear();
    s.finishedCount = 0;
    s.pending = TweenAction();
    Compact();
}

void Hook() {
    State& s = S();
    if (!Engine::NeedsHook(s.hookedAt)) return;
    Engine::RegisterSystem(Phase::Tweens, "tween.step", [] { Tween::StepAll(); });
    // After the late hooks and rendering: "removed at the end of the frame".
    Engine::RegisterSystem(Phase::TweenCleanup, "tween.end", [] { EndFrame(); });
    Engine::AddObjectListener("tween", OnObjectLeft);
    Engine::AddResetListener("tween", OnReset);
}

// Argument readers: one log line for a value of the wrong type or not finite, then the default.
std::optional<float> ReadFloat(const TweenArgs& a, std::string_view name, Kind kind) {
    const TweenArg* v = a.Find(name);
    if (!v) return std::nullopt;
    const float* f = std::get_if<float>(&v->value());
    if (!f || !std::isfinite(*f)) {
        Log::Write(std::string("Tween ") + KindName(kind) + ": '" + std::string(name) + "' is not a finite number; ignored");
        return std::nullopt;
    }
    return *f;
}

std::optional<Vec3> ReadVec3(const TweenArgs& a, std::string_view name, Kind kind) {
    const TweenArg* v = a.Find(name);
    if (!v) return std::nullopt;
    const Vec3* p = std::get_if<Vec3>(&v->value());
    if (!p || !IsFinite(*p)) {
        Log::Write(std::string("Tween ") + KindName(kind) + ": '" + std::string(name) + "' is not a finite vector; ignored");
        return std::nullopt;
    }
    return *p;
}

EaseType ReadEase(const TweenArgs& a, Kind kind) {
    const EaseType fallback = kind == Kind::Value ? EaseType::Linear : EaseType::EaseOutExpo;
    const TweenArg* v = a.Find("easeType");
    if (!v) return fallback;
    if (const EaseType* e = std::get_if<EaseType>(&v->value())) return *e;
    if (const std::string* n = std::get_if<std::string>(&v->value()))
        if (auto e = Easing::Parse(*n)) return *e;
    Log::Write(std::string("Tween ") + KindName(kind) + ": unknown easeType; using " + Easing::Name(fallback));
    return fallback;
}

LoopType ReadLoop(const TweenArgs& a, Kind kind) {
    const TweenArg* v = a.Find("loopType");
    if (!v) return LoopType::None;
    if (const LoopType* l = std::get_if<LoopType>(&v->value())) return *l;
    if (const std::string* n = std::get_if<std::string>(&v->value()))
        if (auto l = Easing::ParseLoop(*n)) return *l;
    Log::Write(std::string("Tween ") + KindName(kind) + ": unknown loopType; using none");
    return LoopType::None;
}

// Offset or turns: "amount" when given, else "x", "y", "z".
Vec3 ReadAxes(const TweenArgs& a, Kind kind) {
    if (auto v = ReadVec3(a, "amount", kind)) return *v;
    return Vec3(ReadFloat(a, "x", kind).value_or(0.0f), ReadFloat(a, "y", kind).value_or(0.0f),
                ReadFloat(a, "z", kind).value_or(0.0f));
}

bool HoldsValueTween(const State& s, const SceneObject* target) {
    for (const TweenRec& t : s.tweens)
        if (!t.dead && t.target == target && t.kind == Kind::Value) return true;
    return false;
}

// A second tween of the same kind replaces the running one; an identical one is discarded.
// True when the new tween should go ahead.
bool ResolveConflict(const SceneObject* target, Kind kind, const TweenArgs& args) {
    State& s = S();
    if (kind == Kind::Value || !s.perTarget.count(target) || HoldsValueTween(s, target)) return true;
    ++s.depth;
    bool discard = false;
    for (size_t i = 0; i < s.tweens.size() && !discard; ++i) {
        TweenRec& t = s.tweens[i];
        if (t.dead || t.finished || t.target != target || t.kind != kind) continue;
        if (t.cold->args.SameAs(args))
            discard = true;
        else if (Drop(t))
            ReleaseAction();  // may start tweens: the list may grow, keep going by index
    }
    --s.depth;
    return !discard;
}

// Every behaviour on the target that exposes the method, first one inline.
void ResolveMethods(TweenRec& t, SceneObject& target, const std::string& name) {
    bool found = false;
    for (const auto& c : target.Components()) {
        if (!c->IsBehaviour()) continue;
        auto* b = static_cast<Behaviour*>(c.get());
        const int index = b->MethodIndex(name);
        if (index < 0) continue;
        if (!found) {
            t.cold->methodBehaviour = Ref<Behaviour>(b);
            t.methodIndex = index;
        } else {
            t.cold->more.push_back({Ref<Behaviour>(b), index});
            t.coldStep = true;
        }
        found = true;
    }
    if (!found) Log::Write("Tween ValueTo: '" + name + "' is not a method of '" + target.name + "'");
}

bool Start(Kind kind, SceneObject* target, const TweenArgs& args, TweenAction* action) {
    if (!target || target->IsDestroyed()) {
        Log::Write(std::string("Tween ") + KindName(kind) + ": no target; not started");
        return false;
    }
    TweenRec t;
    switch (kind) {
        case Kind::MoveTo:
        case Kind::RotateTo:
        case Kind::ScaleTo: {
            const char* name = kind == Kind::MoveTo ? "position" : kind == Kind::RotateTo ? "rotation" : "scale";
            auto v = ReadVec3(args, name, kind);
            if (!v) {
                if (!args.Has(name)) Log::Write(std::string("Tween ") + KindName(kind) + ": '" + name + "' missing; not started");
                return false;
            }
            t.arg = *v;
            break;
        }
        case Kind::MoveBy:
        case Kind::RotateBy: t.arg = ReadAxes(args, kind); break;
        case Kind::Value: {
            auto from = ReadFloat(args, "from", kind);
            auto to = ReadFloat(args, "to", kind);
            if (!from || !to) {
                if (!args.Has("from") || !args.Has("to")) Log::Write("Tween ValueTo: 'from' and 'to' are both needed; not started");
                return false;
            }
            t.from = Vec3(*from, 0.0f, 0.0f);
            t.to = Vec3(*to, 0.0f, 0.0f);
            break;
        }
    }
    t.kind = kind;
    t.duration = std::max(0.0f, ReadFloat(args, "time", kind).value_or(1.0f));
    t.perSecond = t.duration > 0.0f ? 1.0 / t.duration : 0.0;
    t.ease = ReadEase(args, kind);
    t.loop = ReadLoop(args, kind);

    Hook();
    Sweep();
    const Ref<SceneObject> held(target);
    if (!ResolveConflict(target, kind, args)) {
        if (action && *action) S().pending = std::move(*action);
        return false;
    }
    if (!held || target->IsDestroyed()) return false;  // a released action took the target with it

    t.target = target;
    t.startFrame = Time::frameCount;
    t.cold = std::make_unique<Cold>();
    t.cold->args = args;
    if (kind == Kind::Value) {
        if (const TweenArg* u = args.Find("onUpdate")) {
            if (const std::string* name = std::get_if<std::string>(&u->value()))
                ResolveMethods(t, *target, *name);
            else if (const auto* cb = std::get_if<TweenArg::Callback>(&u->value())) {
                t.cold->onUpdate = *cb;
                t.coldStep = true;
            }
        }
    }
    State& s = S();
    s.tweens.push_back(std::move(t));
    ++s.perTarget[target];
    if (action && *action) s.pending = std::move(*action);
    return true;
}

}  // namespace

bool Tween::MoveTo(SceneObject* target, const TweenArgs& args) { return Start(Kind::MoveTo, target, args, nullptr); }
bool Tween::MoveTo(SceneObject* target, const TweenArgs& args, TweenAction onComplete) {
    return Start(Kind::MoveTo, target, args, &onComplete);
}
bool Tween::MoveBy(SceneObject* target, const TweenArgs& args) { return Start(Kind::MoveBy, target, args, nullptr); }
bool Tween::RotateTo(SceneObject* target, const TweenArgs& args) { return Start(Kind::RotateTo, target, args, nullptr); }
bool Tween::RotateTo(SceneObject* target, const TweenArgs& args, TweenAction onComplete) {
    return Start(Kind::RotateTo, target, args, &onComplete);
}
bool Tween::RotateBy(SceneObject* target, const TweenArgs& args) { return Start(Kind::RotateBy, target, args, nullptr); }
bool Tween::ScaleTo(SceneObject* target, const TweenArgs& args) { return Start(Kind::ScaleTo, target, args, nullptr); }
bool Tween::ValueTo(SceneObject* target, const TweenArgs& args) { return Start(Kind::Value, target, args, nullptr); }

void Tween::Stop(SceneObject* target) {
    State& s = S();
    Sweep();
    if (!target || !s.perTarget.count(target)) return;
    bool any = false;
    for (TweenRec& t : s.tweens)
        if (t.target == target && Drop(t)) any = true;
    if (any) ReleaseAction();
}

void Tween::StepAll() {
    State& s = S();
    Sweep();
    const float dt = Time::deltaTime;
    const long long frame = Time::frameCount;
    ++s.depth;
    // Tweens started while stepping begin next frame, so the count is fixed here.
    const size_t n = s.tweens.size();
    for (size_t i = 0; i < n; ++i) {
        const TweenRec& t = s.tweens[i];
        if (t.dead || t.finished || t.startFrame >= frame) continue;
        // A target destroyed by a callback earlier in this loop waits in the sweep list.
        if (!s.destroyed.empty() && s.destroyed.count(t.target)) continue;
        // The engine reports every deactivation, so a target found active stays active until
        // the next report; only then, or while it is inactive, is it asked again.
        if (t.polling || t.activityEpoch != s.activityEpoch) {
            TweenRec& w = s.tweens[i];
            w.polling = !w.target->ActiveInHierarchy();
            if (w.polling) continue;
            w.activityEpoch = s.activityEpoch;
        }
        Advance(s, i, dt);
    }
    --s.depth;
    Compact();
}

int Tween::Count(const SceneObject* target) {
    Sweep();
    const State& s = S();
    auto it = s.perTarget.find(target);
    return it == s.perTarget.end() ? 0 : it->second;
}

int Tween::Count(const SceneObject* target, Kind kind) {
    Sweep();
    int n = 0;
    for (const TweenRec& t : S().tweens)
        if (!t.dead && t.target == target && t.kind == kind) ++n;
    return n;
}

int Tween::Count() {
    Sweep();
    int n = 0;
    for (const auto& [k, c] : S().perTarget) n += c;
    return n;
}

bool Tween::HasPendingAction() { return static_cast<bool>(S().pending); }

void Tween::DropPendingAction() { S().pending = TweenAction(); }

}  // namespace ps
