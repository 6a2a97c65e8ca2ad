#include "tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"

namespace ps {
namespace {

using Kind = Tween::Kind;

// Sums of float frame steps can land a hair below the duration.
constexpr double kEndSlack = 1e-6;

// A per-step method resolved once at start: the behaviour and the slot of the method.
struct StepMethod {
    Ref<Behaviour> behaviour;
    int index = -1;
};

struct TweenRec {
    Ref<SceneObject> target;
    const SceneObject* key = nullptr;  // identity for the per-target index, valid while held
    Kind kind = Kind::MoveTo;
    EaseType ease = EaseType::EaseOutExpo;
    LoopType loop = LoopType::None;
    float duration = 1.0f;
    double elapsed = 0.0;   // within the current pass
    long long startFrame = 0;
    bool begun = false;
    bool reverse = false;   // ping-pong: on the way back
    bool finished = false;  // reached its end without loop; removed at the end of the frame
    bool dead = false;

    Vec3 arg{0.0f};    // destination, offset or turns as given
    Vec3 from{0.0f};   // start value (value tweens: x)
    Vec3 to{0.0f};     // end value (value tweens: x)
    Quat fromRot{1, 0, 0, 0};

    std::vector<StepMethod> methods;
    TweenArg::Callback onUpdate;
    TweenArgs args;  // kept for the replacement check
};

struct State {
    std::vector<std::unique_ptr<TweenRec>> tweens;
    std::unordered_map<const SceneObject*, int> perTarget;  // live tweens per target
    TweenAction pending;
    int depth = 0;  // >0 while stepping: records are only marked dead, never freed
    bool hooked = false;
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
    t.dead = true;
    State& s = S();
    auto it = s.perTarget.find(t.key);
    if (it != s.perTarget.end() && --it->second <= 0) s.perTarget.erase(it);
    return true;
}

void Compact() {
    State& s = S();
    if (s.depth > 0) return;
    auto& v = s.tweens;
    v.erase(std::remove_if(v.begin(), v.end(), [](const auto& t) { return t->dead; }), v.end());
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
        case Kind::RotateTo: {
            t.from = tr.EulerAngles();
            t.to = t.from + Vec3(ShortestTurn(t.arg.x - t.from.x), ShortestTurn(t.arg.y - t.from.y),
                                 ShortestTurn(t.arg.z - t.from.z));
            break;
        }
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

// Hands the running value to the per-step callback and methods. User code runs here: it may
// start or stop tweens, so only the stable record is touched, never the list.
void Deliver(TweenRec& t, float value) {
    if (t.onUpdate) t.onUpdate(value);
    const CallArg arg(value);
    for (size_t k = 0; k < t.methods.size() && !t.dead; ++k) {
        Behaviour* b = t.methods[k].behaviour.Get();
        if (b) b->CallAt(t.methods[k].index, arg);
    }
}

// One frame of one tween whose target is active.
void Advance(TweenRec& t, SceneObject& obj, float dt) {
    if (!t.begun) Begin(t, obj.transform());
    t.elapsed += dt;
    const bool passDone = !(t.duration > 0.0f) || t.elapsed + kEndSlack >= t.duration;
    float e;
    if (passDone) {
        // The end of the leg exactly: the curve's end going forward, the start coming back.
        const float endProgress = t.ease == EaseType::Punch ? 0.0f : 1.0f;
        e = t.reverse ? 0.0f : endProgress;
        switch (t.loop) {
            case LoopType::None: t.finished = true; break;
            case LoopType::Loop:
            case LoopType::PingPong: {
                const double over = t.duration > 0.0f ? t.elapsed - t.duration : 0.0;
                t.elapsed = t.duration > 0.0f ? std::fmod(std::max(0.0, over), static_cast<double>(t.duration)) : 0.0;
                if (t.loop == LoopType::PingPong) t.reverse = !t.reverse;
                break;
            }
        }
    } else {
        const float f = static_cast<float>(t.elapsed / t.duration);
        e = Easing::Evaluate(t.ease, t.reverse ? 1.0f - f : f);
    }
    if (t.kind == Kind::Value) {
        const float value = passDone ? (e >= 1.0f ? t.to.x : t.from.x) : t.from.x + (t.to.x - t.from.x) * e;
        Deliver(t, value);
    } else {
        ApplyPose(t, obj.transform(), e, passDone);
    }
}

// Removes the tweens that ended this frame; each removal releases the pending action.
void EndFrame() {
    State& s = S();
    ++s.depth;
    for (size_t i = 0; i < s.tweens.size(); ++i) {
        TweenRec& t = *s.tweens[i];
        if (t.finished && Drop(t)) ReleaseAction();
    }
    --s.depth;
    Compact();
}

void OnObjectLeft(SceneObject& obj, bool destroyed) {
    State& s = S();
    if (!s.perTarget.count(&obj)) return;
    if (destroyed) {
        ++s.depth;
        for (size_t i = 0; i < s.tweens.size(); ++i)
            if (s.tweens[i]->key == &obj) Drop(*s.tweens[i]);
        --s.depth;
        Compact();
    }
    // Deactivated: the tweens wait, but count as disabled.
    ReleaseAction();
}

void OnReset() {
    State& s = S();
    for (auto& t : s.tweens) t->dead = true;
    s.perTarget.clear();
    s.pending = TweenAction();
    Compact();
}

void Hook() {
    State& s = S();
    if (s.hooked) return;
    s.hooked = true;
    Engine::RegisterSystem(Phase::Tweens, "tween.step", [] { Tween::StepAll(); });
    // After late hooks, so "removed at the end of the frame" holds for everything but rendering.
    Engine::RegisterSystem(Phase::Render, "tween.end", [] { EndFrame(); });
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
    for (const auto& t : s.tweens)
        if (!t->dead && t->key == target && t->kind == Kind::Value) return true;
    return false;
}

// A second tween of the same kind replaces the running one; an identical one is discarded.
// True when the new tween should go ahead.
bool ResolveConflict(const SceneObject* target, Kind kind, const TweenArgs& args) {
    State& s = S();
    if (kind == Kind::Value || !s.perTarget.count(target) || HoldsValueTween(s, target)) return true;
    for (size_t i = 0; i < s.tweens.size(); ++i) {
        TweenRec& t = *s.tweens[i];
        if (t.dead || t.finished || t.key != target || t.kind != kind) continue;
        if (t.args.SameAs(args)) return false;
        if (Drop(t)) ReleaseAction();
        // The action may have started tweens; `s.tweens` may have grown, keep scanning by index.
    }
    return true;
}

void ResolveMethods(TweenRec& t, SceneObject& target, const std::string& name) {
    for (const auto& c : target.Components()) {
        if (!c->IsBehaviour()) continue;
        auto* b = static_cast<Behaviour*>(c.get());
        const int index = b->MethodIndex(name);
        if (index >= 0) t.methods.push_back({Ref<Behaviour>(b), index});
    }
    if (t.methods.empty()) Log::Write("Tween ValueTo: '" + name + "' is not a method of '" + target.name + "'");
}

bool Start(Kind kind, SceneObject* target, const TweenArgs& args, TweenAction* action) {
    if (!target || target->IsDestroyed()) {
        Log::Write(std::string("Tween ") + KindName(kind) + ": no target; not started");
        return false;
    }
    auto rec = std::make_unique<TweenRec>();
    TweenRec& t = *rec;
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
    t.ease = ReadEase(args, kind);
    t.loop = ReadLoop(args, kind);

    Hook();
    const Ref<SceneObject> held(target);
    if (!ResolveConflict(target, kind, args)) {
        if (action && *action) S().pending = std::move(*action);
        return false;
    }
    if (!held) return false;  // a released action took the target with it

    t.target = held;
    t.key = target;
    t.startFrame = Time::frameCount;
    t.args = args;
    if (kind == Kind::Value) {
        if (const TweenArg* u = args.Find("onUpdate")) {
            if (const std::string* name = std::get_if<std::string>(&u->value()))
                ResolveMethods(t, *target, *name);
            else if (const auto* cb = std::get_if<TweenArg::Callback>(&u->value()))
                t.onUpdate = *cb;
        }
    }
    State& s = S();
    s.tweens.push_back(std::move(rec));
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
    if (!target || !s.perTarget.count(target)) return;
    ++s.depth;
    bool any = false;
    for (size_t i = 0; i < s.tweens.size(); ++i)
        if (s.tweens[i]->key == target && Drop(*s.tweens[i])) any = true;
    --s.depth;
    Compact();
    if (any) ReleaseAction();
}

void Tween::StepAll() {
    State& s = S();
    const float dt = Time::deltaTime;
    const long long frame = Time::frameCount;
    ++s.depth;
    // Tweens started while stepping begin next frame, so the count is fixed here.
    const size_t n = s.tweens.size();
    for (size_t i = 0; i < n; ++i) {
        TweenRec& t = *s.tweens[i];
        if (t.dead || t.finished || t.startFrame >= frame) continue;
        SceneObject* obj = t.target.Get();
        if (!obj) {
            // Gone without a notice (should not happen): treat as destroyed.
            if (Drop(t)) ReleaseAction();
            continue;
        }
        if (!obj->ActiveInHierarchy()) continue;
        Advance(t, *obj, dt);
    }
    --s.depth;
    Compact();
}

int Tween::Count(const SceneObject* target) {
    const State& s = S();
    auto it = s.perTarget.find(target);
    return it == s.perTarget.end() ? 0 : it->second;
}

int Tween::Count(const SceneObject* target, Kind kind) {
    int n = 0;
    for (const auto& t : S().tweens)
        if (!t->dead && t->key == target && t->kind == kind) ++n;
    return n;
}

int Tween::Count() {
    int n = 0;
    for (const auto& [k, c] : S().perTarget) n += c;
    return n;
}

bool Tween::HasPendingAction() { return static_cast<bool>(S().pending); }

}  // namespace ps
