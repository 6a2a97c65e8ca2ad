/*
 * Drives a frame: the clocks move, then the phases in kFrameOrder run, each doing the engine's own
 * work and then the systems registered for it. Everything works on one shared EngineState holding
 * behaviours, timed sequences, delayed calls, destroy queues and listeners. Hooks may change these
 * lists while they are being walked, so entries are marked dead or nulled first and removed later.
 * Destroy requests only queue up until FlushDestroyed carries them out, normally in the
 * Destruction phase. Step, BeginStep and StepPart share one phase loop, while StepOnly and Redraw
 * call RunPhase directly.
 */
#include "platform/Engine.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Particles.h"
#include "platform/Scene.h"
#include "platform/SceneManager.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"
#include "platform/UI.h"

namespace ps {
namespace {

// One running timed sequence. It sits on the heap behind a unique_ptr because the coroutine's
// promise holds a pointer to `state`, which must not move when the list grows. The entry owns
// `root`, and SweepSequences destroys it.
struct SeqEntry {
    Ref<Behaviour> owner;
    // Used for comparing addresses, not for reaching the owner; that goes through `owner`.
    const Behaviour* rawOwner = nullptr;
    Co::Handle root;
    SequenceState state;
    // `dead` asks for removal. `resuming` means the sequence's code is on the call stack right
    // now, so its frame must survive until control returns, even when it is already dead.
    bool dead = false;
    bool resuming = false;
};

struct InvokeEntry {
    Ref<Behaviour> owner;
    const Behaviour* rawOwner = nullptr;
    std::string name;
    // A point in game time, so delayed calls slow down with the time scale.
    double due = 0;
    long long order = 0;
    bool dead = false;
};

struct System {
    std::string name;
    std::function<void()> step;
};

struct EngineState {
    std::vector<Behaviour*> behaviours;  // creation order; null where one has gone
    // Count of nulls in `behaviours`, from which CompactBehaviours decides whether closing the
    // gaps is worth a pass.
    size_t behaviourHoles = 0;
    std::vector<std::unique_ptr<SeqEntry>> seqs;
    std::vector<InvokeEntry> invokes;
    std::vector<Ref<SceneObject>> destroyObjects;
    std::vector<Ref<Component>> destroyComponents;
    Behaviour* current = nullptr;
    long long nextCreation = 1;
    long long nextInvoke = 1;
    std::array<std::vector<System>, static_cast<size_t>(Phase::Count)> systems;
    long long resets = 0;
    bool inFrame = false;
    size_t nextPhase = 0;  // a frame in parts: its next phase in kFrameOrder
    PhaseClock* clock = nullptr;
    std::vector<std::pair<std::string, std::function<void(SceneObject&, bool)>>> objectListeners;
    std::vector<std::pair<std::string, std::function<void()>>> resetListeners;
};

EngineState& E() {
    static EngineState* e = new EngineState;  // never destroyed, see SceneManager
    return *e;
}

// Runs one sequence up to its next wait or its end. The innermost coroutine (`leaf`) is resumed
// rather than the root. `current` is saved and restored because a hook or another sequence may
// have started this one.
void Resume(SeqEntry* e) {
    EngineState& s = E();
    Behaviour* prev = s.current;
    s.current = e->owner.Get();
    e->resuming = true;
    // The old wait is cleared before the code runs. A state left at None matches no case in
    // StepSequences and so is not resumed there.
    e->state.kind = WaitKind::None;
    std::coroutine_handle<> leaf = e->state.leaf;
    if (leaf && !leaf.done()) leaf.resume();
    e->resuming = false;
    s.current = prev;
    if (e->state.done || e->root.done()) e->dead = true;
}

// Frees dead sequences in two steps: destroy the coroutine frame, then drop the entries without
// one. An entry that is resuming is passed over in both, since destroying a coroutine while it
// runs is undefined; a later sweep takes it.
void SweepSequences() {
    auto& v = E().seqs;
    for (auto& e : v) {
        if (e->dead && !e->resuming && e->root) {
            Co::Handle h = e->root;
            // Cleared before destroy, so a sweep set off by destructors inside the frame cannot
            // destroy it twice.
            e->root = nullptr;
            h.destroy();
        }
    }
    v.erase(std::remove_if(v.begin(), v.end(), [](auto& e) { return !e->root && !e->resuming; }), v.end());
}

// A sequence needs a living owner on an active object. StepSequences ends one that fails this
// instead of pausing it, so activating the object again does not bring it back.
bool OwnerRunnable(const SeqEntry& e) {
    Behaviour* b = e.owner.Get();
    return b && b->gameObject() && b->gameObject()->ActiveInHierarchy() && !b->gameObject()->IsDestroyed();
}

// Walks by index and reads the size each time, so a system added to this phase by a running step
// also runs in the same pass.
void RunSystems(Phase p) {
    auto& list = E().systems[static_cast<size_t>(p)];
    for (size_t i = 0; i < list.size(); ++i) {
        auto step = list[i].step;  // a step may register another system
        step();
    }
}

void StepSequences(bool endOfFrame) {
    EngineState& s = E();
    // A resumed sequence can start others or cause a sweep, so the list may grow or shrink during
    // the loop; both bounds are checked for that reason.
    const size_t n = s.seqs.size();
    for (size_t i = 0; i < n && i < s.seqs.size(); ++i) {
        SeqEntry* e = s.seqs[i].get();
        if (e->dead || e->resuming || !e->root) continue;
        if (!OwnerRunnable(*e)) {
            e->dead = true;
            continue;
        }
        const SequenceState& st = e->state;
        bool due = false;
        // End-of-frame waits may end in the frame they were stamped with. Other waits need a later
        // frame: a state stamped in frame 10 is looked at from frame 11 on, even if its time is
        // already up.
        if (endOfFrame) {
            due = st.kind == WaitKind::EndOfFrame && st.frame <= Time::frameCount;
        } else if (st.frame < Time::frameCount) {
            switch (st.kind) {
                // The 1e-7 forgives rounding in summed frame times: at 0.99999995 a wait until 1.0
                // counts as over.
                case WaitKind::GameSeconds: due = Time::time + 1e-7 >= st.until; break;
                case WaitKind::RealSeconds: due = Time::realtimeSinceStartup + 1e-7 >= st.until; break;
                case WaitKind::NextFrame: due = true; break;
                // A wait with no operation to watch counts as finished, so it cannot hang.
                case WaitKind::Operation: due = !st.op || st.op->isDone; break;
                default: break;
            }
        }
        if (due) Resume(e);
    }
    SweepSequences();
}

// Takes the due calls out of the shared list before making any of them. A method may therefore ask
// for a new delayed call freely; even with zero delay it waits for the next pass, and IsInvoking
// no longer reports the call being made.
void StepInvokes() {
    EngineState& s = E();
    std::vector<InvokeEntry> due;
    for (auto& inv : s.invokes)
        if (!inv.dead && inv.due <= Time::time + 1e-7) {
            due.push_back(inv);
            inv.dead = true;
        }
    s.invokes.erase(std::remove_if(s.invokes.begin(), s.invokes.end(), [](auto& i) { return i.dead; }), s.invokes.end());
    std::sort(due.begin(), due.end(), [](auto& a, auto& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    for (auto& inv : due) {
        Behaviour* b = inv.owner.Get();
        // A call that falls due while its owner is gone or inactive is dropped, not postponed.
        if (!b || !b->gameObject() || !b->gameObject()->ActiveInHierarchy()) continue;
        Behaviour* prev = s.current;
        s.current = b;
        if (!b->Call(inv.name)) Log::Write("Invoke: '" + inv.name + "' is not a method of '" + b->gameObject()->name + "'");
        s.current = prev;
    }
}

// Calls `fn` for behaviours that are active and enabled at their turn. The count is taken first,
// so those created by a hook wait for a later pass, and removed ones are nulled in place, which
// keeps the indices steady.
template <class Fn>
void ForEachBehaviour(Fn&& fn) {
    EngineState& s = E();
    const size_t n = s.behaviours.size();
    for (size_t i = 0; i < n && i < s.behaviours.size(); ++i) {
        Behaviour* b = s.behaviours[i];
        if (!b || !b->IsActiveAndEnabled()) continue;
        fn(b);
    }
}

// Closes the gaps once there are 64, or once they make up half the list. With 100 entries, 10
// holes are left alone and 50 are removed. The remaining entries keep their creation order.
void CompactBehaviours() {
    EngineState& s = E();
    if (s.behaviourHoles < 64 && s.behaviourHoles * 2 < s.behaviours.size()) return;
    s.behaviours.erase(std::remove(s.behaviours.begin(), s.behaviours.end(), nullptr), s.behaviours.end());
    s.behaviourHoles = 0;
}

// Lists parents before their children; FlushDestroyed walks the result backwards to delete
// children first.
void CollectSubtree(SceneObject* o, std::vector<SceneObject*>& out) {
    out.push_back(o);
    for (Transform* c : o->transform().Children()) CollectSubtree(c->gameObject(), out);
}

}  // namespace

const char* PhaseName(Phase p) {
    switch (p) {
        case Phase::SceneOperations: return "SceneOperations";
        case Phase::UiEvents: return "UiEvents";
        case Phase::FirstFrame: return "FirstFrame";
        case Phase::Frame: return "Frame";
        case Phase::DelayedCalls: return "DelayedCalls";
        case Phase::Sequences: return "Sequences";
        case Phase::Tweens: return "Tweens";
        case Phase::Navigation: return "Navigation";
        case Phase::Animation: return "Animation";
        case Phase::Particles: return "Particles";
        case Phase::Physics: return "Physics";
        case Phase::LateFrame: return "LateFrame";
        case Phase::Render: return "Render";
        case Phase::TweenCleanup: return "TweenCleanup";
        case Phase::EndOfFrameWaits: return "EndOfFrameWaits";
        case Phase::Destruction: return "Destruction";
        case Phase::Services: return "Services";
        case Phase::InputEnd: return "InputEnd";
        case Phase::Count: break;
    }
    return "?";
}

long long Engine::ResetCount() { return E().resets; }

bool Engine::InFrame() { return E().inFrame; }

void Engine::AttachPhaseClock(PhaseClock* clock) { E().clock = clock; }

void Engine::RegisterSystem(Phase phase, const std::string& name, std::function<void()> step) {
    // Count is the size of the `systems` array, so it would index one past the end.
    if (phase == Phase::Count) return;
    auto& list = E().systems[static_cast<size_t>(phase)];
    for (auto& sys : list)
        if (sys.name == name) return;
    list.push_back({name, std::move(step)});
}

void Engine::AddObjectListener(const std::string& name, std::function<void(SceneObject&, bool)> fn) {
    auto& l = E().objectListeners;
    for (auto& [n, f] : l)
        if (n == name) return;
    l.emplace_back(name, std::move(fn));
}

void Engine::AddResetListener(const std::string& name, std::function<void()> fn) {
    auto& l = E().resetListeners;
    for (auto& [n, f] : l)
        if (n == name) return;
    l.emplace_back(name, std::move(fn));
}

void Engine::NotifyObject(SceneObject& obj, bool destroyed) {
    // Works on a copy, so a listener may register another one without upsetting this loop.
    auto listeners = E().objectListeners;
    for (auto& [n, fn] : listeners) fn(obj, destroyed);
}

long long Engine::FrameIndex() { return Time::frameCount; }

Behaviour* Engine::Current() { return E().current; }

// Appending keeps the list in creation order, and a false `started_` makes OnFirstFrame come
// before any OnFrame or OnLateFrame.
void Engine::RegisterBehaviour(Behaviour* b) {
    EngineState& s = E();
    b->creationOrder_ = s.nextCreation++;
    b->started_ = false;
    s.behaviours.push_back(b);
}

void Engine::UnregisterBehaviour(Behaviour* b) {
    EngineState& s = E();
    for (auto& p : s.behaviours)
        if (p == b) {
            // Nulled instead of erased, because ForEachBehaviour may be walking the list by index.
            p = nullptr;
            ++s.behaviourHoles;
            break;
        }
    if (s.current == b) s.current = nullptr;
}

// Takes over the coroutine and runs it at once, so its code up to the first wait executes inside
// this call. An inactive owner gets a log line and no sequence.
void Engine::StartSequence(Behaviour* owner, Co co) {
    if (!co.Valid()) return;
    if (!owner || !owner->gameObject() || !owner->gameObject()->ActiveInHierarchy()) {
        Log::Write("Timed sequence couldn't be started: '" + (owner && owner->gameObject() ? owner->gameObject()->name : std::string("?")) +
                   "' is inactive");
        return;
    }
    auto e = std::make_unique<SeqEntry>();
    e->owner = Ref<Behaviour>(owner);
    e->rawOwner = owner;
    e->root = co.Release();
    // The promise must know its state before the first resume, as the coroutine's progress is read
    // from there.
    e->root.promise().state = &e->state;
    e->state.leaf = e->root;
    e->state.frame = Time::frameCount;
    SeqEntry* raw = e.get();
    E().seqs.push_back(std::move(e));
    Resume(raw);
    // A sequence that ended without waiting is freed here rather than at the next step. `raw` is
    // still valid, since sweeps during Resume leave a resuming entry alone.
    if (raw->dead && !raw->resuming) SweepSequences();
}

// May be called from inside one of the owner's own sequences: that one is only marked and goes on
// to its next wait or end, while the others are freed now.
void Engine::StopSequences(Behaviour* owner) {
    bool any = false;
    for (auto& e : E().seqs)
        if (e->rawOwner == owner && !e->dead) {
            e->dead = true;
            any = true;
        }
    if (any) SweepSequences();
}

int Engine::SequenceCount() {
    int n = 0;
    for (auto& e : E().seqs)
        if (!e->dead) ++n;
    return n;
}

// A negative delay counts as zero. The rising `order` number settles which of two calls due at the
// same time goes first.
void Engine::AddInvoke(Behaviour* owner, const std::string& name, float delay) {
    EngineState& s = E();
    s.invokes.push_back({Ref<Behaviour>(owner), owner, name, Time::time + std::max(0.0f, delay), s.nextInvoke++, false});
}

void Engine::CancelInvoke(Behaviour* owner, const std::string* name) {
    // Only marks the entries; StepInvokes erases them, and IsInvoking ignores them until then.
    for (auto& inv : E().invokes)
        if (inv.rawOwner == owner && (!name || inv.name == *name)) inv.dead = true;
}

bool Engine::IsInvoking(const Behaviour* owner, const std::string& name) {
    for (auto& inv : E().invokes)
        if (inv.rawOwner == owner && !inv.dead && inv.name == name) return true;
    return false;
}

void Engine::QueueDestroy(SceneObject* obj) {
    // The same object may be queued twice before a flush; the second entry is skipped there.
    if (!obj || obj->IsDestroyed()) return;
    E().destroyObjects.push_back(Ref<SceneObject>(obj));
}

void Engine::QueueDestroy(Component* c) {
    if (!c || c->destroyed_) return;
    E().destroyComponents.push_back(Ref<Component>(c));
}

// Carries out queued destruction, components before objects. Each queue is moved aside first, so
// requests made by hooks land in a fresh queue and are handled by another round of the loop.
void Engine::FlushDestroyed() {
    EngineState& s = E();
    // Hooks may destroy more; keep going until nothing is queued.
    while (!s.destroyComponents.empty() || !s.destroyObjects.empty()) {
        auto comps = std::move(s.destroyComponents);
        s.destroyComponents.clear();
        for (auto& rc : comps) {
            Component* c = rc.Get();
            if (!c || c->destroyed_) continue;
            SceneObject* o = c->owner_;
            // Marked before the hooks run, so a hook that destroys its own component again queues
            // nothing.
            c->destroyed_ = true;
            // OnDisable is owed only while `enableFired_` is set; clearing it first prevents a
            // second call.
            if (c->enableFired_) {
                c->enableFired_ = false;
                c->OnDisable();
            }
            if (c->IsBehaviour()) StopSequences(static_cast<Behaviour*>(c));
            if (c->created_) c->OnDestroy();
            auto& list = o->components_;
            auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
            if (it != list.end()) {
                // The component leaves its object's list before its destructor runs, at the end of
                // this block.
                std::unique_ptr<Component> dying = std::move(*it);
                list.erase(it);
            }
        }
        auto objs = std::move(s.destroyObjects);
        s.destroyObjects.clear();
        for (auto& ro : objs) {
            SceneObject* root = ro.Get();
            if (!root || root->destroyed_) continue;
            std::vector<SceneObject*> subtree;
            CollectSubtree(root, subtree);
            // Read before the subtree is marked destroyed, to decide below which components get
            // OnDisable.
            const bool wasActive = root->ActiveInHierarchy();
            // The whole subtree is marked before any hook runs, so hooks see all of it as
            // destroyed and cannot queue parts of it again.
            for (SceneObject* o : subtree) o->destroyed_ = true;
            for (SceneObject* o : subtree) {
                const bool active = wasActive && o->ActiveSelfChain(root);
                for (size_t i = 0; i < o->components_.size(); ++i) {
                    Component* c = o->components_[i].get();
                    c->destroyed_ = true;
                    if (active && c->enableFired_) {
                        c->enableFired_ = false;
                        c->OnDisable();
                    }
                    if (c->IsBehaviour()) StopSequences(static_cast<Behaviour*>(c));
                }
            }
            // OnDestroy starts only after the whole subtree is disabled and its sequences are
            // stopped, and while all its objects still exist.
            for (SceneObject* o : subtree) {
                for (size_t i = 0; i < o->components_.size(); ++i)
                    if (o->components_[i]->created_) o->components_[i]->OnDestroy();
                NotifyObject(*o, true);
            }
            // Takes the root off its surviving parent, which would otherwise keep a pointer to a
            // deleted child.
            root->transform_.Detach();
            // Children first, so nothing points at a deleted parent.
            for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
                SceneObject* o = *it;
                // The children are already deleted at this point, so the pointers to them are
                // dropped before this object goes too.
                o->transform_.children_.clear();
                o->transform_.parent_ = nullptr;
                std::unique_ptr<SceneObject> owned = o->scene_->Release(o);
                owned.reset();
            }
        }
    }
    CompactBehaviours();
}

namespace {

void AdvanceClocks(float realDelta) {
    // Written as a negated test because every comparison with NaN is false; `realDelta < 0` would
    // let NaN into the clocks for good.
    if (!(realDelta >= 0.0f)) realDelta = 0.0f;  // NaN or negative from a backend
    ++Time::frameCount;
    Time::unscaledDeltaTime = realDelta;
    // With 0.02 s at a time scale of 0.5, game time gains 0.01 s and real time 0.02 s. At scale 0
    // game time stands still, but frames still count.
    Time::deltaTime = realDelta * Time::timeScale;
    Time::time += Time::deltaTime;
    Time::realtimeSinceStartup += realDelta;
}

}  // namespace

// The engine's own work for a phase, then the systems registered for it.
void Engine::RunPhase(Phase p) {
    auto RunHooks = [](bool first, void (Behaviour::*hook)()) {
        EngineState& s = E();
        ForEachBehaviour([&](Behaviour* b) {
            // One test serves both kinds of hook: OnFirstFrame skips behaviours already started,
            // the others skip those not started yet. A behaviour created during Frame thus gets no
            // OnLateFrame in that frame.
            if (b->started_ == first) return;
            if (first) b->started_ = true;
            s.current = b;
            (b->*hook)();
            s.current = nullptr;
        });
    };
    switch (p) {
        case Phase::SceneOperations: SceneManager::StepOperations(); break;
        case Phase::UiEvents: EventSystem::Step(); break;
        case Phase::FirstFrame: RunHooks(true, &Behaviour::OnFirstFrame); break;
        case Phase::Frame: RunHooks(false, &Behaviour::OnFrame); break;
        case Phase::DelayedCalls: StepInvokes(); break;
        case Phase::Sequences: StepSequences(false); break;
        case Phase::Particles: ParticleEmitter::StepAll(); break;
        case Phase::LateFrame: RunHooks(false, &Behaviour::OnLateFrame); break;
        case Phase::EndOfFrameWaits: StepSequences(true); break;
        case Phase::Destruction: Engine::FlushDestroyed(); break;
        // Cleared before this phase's systems run, so a press made by one of them is still there
        // for the next frame.
        case Phase::InputEnd: Input::BeginFrame(); break;
        // The other phases have no work of the engine's own and consist of their registered
        // systems.
        default: break;
    }
    RunSystems(p);
}

void Engine::Step(float realDelta) {
    BeginStep(realDelta);
    FinishStep();
}

void Engine::BeginStep(float realDelta) {
    // A frame still in parts is completed under its old clock values before the clocks move.
    FinishStep();
    EngineState& s = E();
    AdvanceClocks(realDelta);
    s.inFrame = true;
    s.nextPhase = 0;
    if (s.clock) ++s.clock->frames;
}

bool Engine::StepPart(double budgetSeconds) {
    EngineState& s = E();
    if (!s.inFrame) return true;
    using Clock = std::chrono::steady_clock;
    // With no clock attached and no limit, as in a plain Step, the wall clock is not read at all.
    const bool timed = s.clock || budgetSeconds != std::numeric_limits<double>::infinity();
    const Clock::time_point start = timed ? Clock::now() : Clock::time_point();
    Clock::time_point mark = start;
    while (s.nextPhase < std::size(kFrameOrder)) {
        // Moved on before the phase runs, so `nextPhase` names the first phase not yet begun when
        // a part ends.
        const Phase p = kFrameOrder[s.nextPhase++];
        RunPhase(p);
        if (!timed) continue;
        const Clock::time_point now = Clock::now();
        if (PhaseClock* clock = s.clock) clock->seconds[static_cast<size_t>(p)] += std::chrono::duration<double>(now - mark).count();
        mark = now;
        // Checked between phases, so a part can overrun. With a budget of 4 ms and phases of 3 and
        // 2 ms, it stops after the second, at 5 ms. The last phase ends the frame whatever the
        // time.
        if (s.nextPhase < std::size(kFrameOrder) && std::chrono::duration<double>(now - start).count() >= budgetSeconds)
            return false;
    }
    s.inFrame = false;
    return true;
}

void Engine::FinishStep() {
    // No elapsed time reaches infinity, so one StepPart call runs all remaining phases.
    while (!StepPart(std::numeric_limits<double>::infinity())) {
    }
}

void Engine::StepOnly(float realDelta, std::initializer_list<Phase> phases) {
    EngineState& s = E();
    AdvanceClocks(realDelta);
    s.inFrame = true;
    // Walking kFrameOrder instead of `phases` makes the caller's order and repeats irrelevant:
    // {Render, Tweens, Tweens} runs Tweens once, then Render.
    for (Phase p : kFrameOrder)
        if (std::find(phases.begin(), phases.end(), p) != phases.end()) RunPhase(p);
    s.inFrame = false;
}

void Engine::Redraw() {
    EngineState& s = E();
    s.inFrame = true;
    RunPhase(Phase::Render);
    s.inFrame = false;
}

void Engine::Reset() {
    EngineState& s = E();
    // Scenes go first, while the systems and listeners that may react to it are still registered.
    SceneManager::UnloadAll();
    for (auto& e : s.seqs) e->dead = true;
    SweepSequences();
    s.invokes.clear();
    s.destroyObjects.clear();
    s.destroyComponents.clear();
    s.current = nullptr;
    // Must come before the lists are cleared below, or no subsystem would hear of the reset.
    for (auto& [n, fn] : s.resetListeners) fn();
    // Subsystems hook in again on their next use (they watch ResetCount).
    for (auto& list : s.systems) list.clear();
    s.objectListeners.clear();
    s.resetListeners.clear();
    // The new count is what makes NeedsHook answer true again.
    ++s.resets;
    s.inFrame = false;
    Time::Reset();
    Input::Reset();
    EventSystem::Reset();
    CompactBehaviours();
}

}  // namespace ps
