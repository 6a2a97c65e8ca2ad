// Base of the game's components: lifecycle hooks, timed sequences, calls by name.
//
// The lifecycle, for every component (behaviours add the frame hooks):
//  1. Creation. A component added to an active object of a live scene runs OnCreate, then
//     OnEnable, at once. In a scene being built, or on an inactive object, both wait: a scene's
//     hooks run after its builder returns; an inactive object's run when it becomes active in
//     the hierarchy. OnCreate runs once in a component's life.
//  2. Activation runs down the tree: an object's components (in the order they were added),
//     then its children in sibling order, so a parent is always enabled before its children.
//     Deactivation walks the same way: OnDisable, and the behaviour's timed sequences stop.
//  3. Frames. A behaviour's OnFirstFrame runs in the first FirstFrame phase after it was
//     enabled, before its first OnFrame; then OnFrame and OnLateFrame once a frame while it is
//     active and enabled, in creation order. So what is enabled early in a frame gets its first
//     frame in that same frame: a scene that activates in SceneOperations (every asynchronous
//     load, and a load asked for from a hook) or an object a UI click creates. What is enabled
//     later in a frame (in a frame hook, a delayed call, a sequence) or between frames (a
//     synchronous load outside a frame) gets it in the next frame. Where the phases fall: the
//     Phase list in Engine.h.
//  4. Destruction. Destroy takes effect in the frame's Destruction phase, after Render, so an
//     object is drawn in the frame that destroyed it: first every OnDisable of the subtree (of
//     components that were enabled), then every OnDestroy (of components whose OnCreate ran),
//     then the objects are deleted, children before parents. A scene's objects go the same way
//     where its unload takes effect: in SceneOperations for an asynchronous unload or a load
//     that replaces the scene (with any Destroy still queued from between frames), at once for
//     a synchronous load outside a frame. Weak handles (Ref) to them read as null from then on.
// A hook may create, activate, deactivate and destroy objects (destruction waits), start and
// stop sequences, ask for delayed calls and asynchronous scene loads. It may not keep raw
// pointers to other objects past the frame (hold a Ref), and a synchronous LoadScene asked
// for from a hook is turned into a load at the start of the next frame.
#pragma once
#include <coroutine>
#include <cstring>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/Component.h"
#include "platform/Coroutine.h"

namespace ps {

class Collider;

/// Argument of a call by name: nothing, a whole number, a float, a flag or a string.
using CallArg = std::variant<std::monostate, int, float, bool, std::string>;

class Behaviour;

/// A method exposed with one number argument, callable without the method table: a plain
/// function and the member it calls, so a per-frame caller keeps a copy next to its own data.
/// A copy stays good while `Behaviour::MethodsChanged()` stands.
struct NumberMethod {
    void (*call)(Behaviour* b, const unsigned char* member, float value) = nullptr;
    alignas(void*) unsigned char member[16] = {};
    explicit operator bool() const { return call != nullptr; }
    void operator()(Behaviour* b, float value) const { call(b, member, value); }
};

class Behaviour : public Component {
public:
    Behaviour();
    Behaviour(const Behaviour& o);
    ~Behaviour() override;

    /// Runs before the behaviour's first frame step.
    virtual void OnFirstFrame() {}
    virtual void OnFrame() {}
    virtual void OnLateFrame() {}
    virtual void OnTriggerEnter(Collider& other) {}

    bool IsBehaviour() const override { return true; }

    /// Starts a timed sequence; it runs at once up to its first wait. Dies with the behaviour,
    /// when its object is deactivated, or on StopAllSequences.
    void StartSequence(Co co);
    void StopAllSequences();

    /// Calls method `name` after `delaySeconds` of game time.
    void Invoke(const std::string& name, float delaySeconds);
    void CancelInvoke(const std::string& name);
    void CancelInvoke();
    bool IsInvoking(const std::string& name) const;

    /// Calls an exposed method by name. False (and nothing happens) when it is not exposed.
    bool Call(const std::string& name, const CallArg& arg = {});
    bool Exposes(const std::string& name) const;
    /// Position of the method exposed as `name`, or -1. Stays valid for the behaviour's life
    /// (methods are only added or rebound in place), so per-frame callers look a name up once.
    int MethodIndex(const std::string& name) const;
    /// Calls the method at `index` (from MethodIndex) without copying it. False (and nothing
    /// happens) when out of range.
    bool CallAt(int index, const CallArg& arg = {});
    /// The method at `index` when it takes one float or int (empty otherwise). Calling it does
    /// what CallAt with a float argument does.
    NumberMethod NumberMethodAt(int index) const;
    /// How many times a behaviour has been destroyed or has rebound a method name, all told.
    /// While it stands, a behaviour found alive earlier lives still and its methods are the
    /// same: per-frame callers look their weak handles and method copies up again only when it moves.
    static unsigned long long MethodsChanged() { return methodsChanged_; }

protected:
    template <class T>
    void Expose(const std::string& name, void (T::*fn)()) {
        AddMethod(name, [fn](Behaviour* b, const CallArg&) { (static_cast<T*>(b)->*fn)(); });
    }
    template <class T>
    void Expose(const std::string& name, void (T::*fn)(int)) {
        AddMethod(name, [fn](Behaviour* b, const CallArg& a) { (static_cast<T*>(b)->*fn)(ArgToInt(a)); },
                  MakeNumberMethod(fn));
    }
    template <class T>
    void Expose(const std::string& name, void (T::*fn)(float)) {
        AddMethod(name, [fn](Behaviour* b, const CallArg& a) { (static_cast<T*>(b)->*fn)(ArgToFloat(a)); },
                  MakeNumberMethod(fn));
    }
    template <class T>
    void Expose(const std::string& name, void (T::*fn)(bool)) {
        AddMethod(name, [fn](Behaviour* b, const CallArg& a) { (static_cast<T*>(b)->*fn)(ArgToBool(a)); });
    }
    template <class T>
    void Expose(const std::string& name, void (T::*fn)(const std::string&)) {
        AddMethod(name, [fn](Behaviour* b, const CallArg& a) { (static_cast<T*>(b)->*fn)(ArgToString(a)); });
    }

public:
    /// Whole numbers from floats are truncated toward zero.
    static int ArgToInt(const CallArg& a);
    static float ArgToFloat(const CallArg& a);
    static bool ArgToBool(const CallArg& a);
    static std::string ArgToString(const CallArg& a);

private:
    friend class Engine;
    using Method = std::function<void(Behaviour*, const CallArg&)>;
    void AddMethod(const std::string& name, Method m, NumberMethod number = {});

    template <class T, class Arg>
    static NumberMethod MakeNumberMethod(void (T::*fn)(Arg)) {
        static_assert(sizeof(fn) <= sizeof(NumberMethod::member));
        NumberMethod m;
        std::memcpy(m.member, &fn, sizeof fn);
        m.call = [](Behaviour* b, const unsigned char* member, float value) {
            void (T::*f)(Arg);
            std::memcpy(&f, member, sizeof f);
            if constexpr (std::is_same_v<Arg, int>)
                (static_cast<T*>(b)->*f)(ArgToInt(CallArg(value)));
            else
                (static_cast<T*>(b)->*f)(value);
        };
        return m;
    }

    std::vector<std::pair<std::string, Method>> methods_;
    std::vector<NumberMethod> numberMethods_;  // per entry of methods_
    static inline unsigned long long methodsChanged_ = 0;
    int callDepth_ = 0;  // CallAt calls running in place
    std::vector<std::vector<std::pair<std::string, Method>>> retired_;  // tables replaced meanwhile
    long long creationOrder_ = 0;
    bool started_ = false;  // OnFirstFrame has run
};

}  // namespace ps
