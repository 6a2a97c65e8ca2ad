// Base of the game's components: lifecycle hooks, timed sequences, calls by name.
#pragma once
#include <coroutine>
#include <string>
#include <variant>
#include <vector>

#include "platform/Component.h"
#include "platform/Coroutine.h"

namespace ps {

class Collider;

/// Argument of a call by name: nothing, a whole number, a float, a flag or a string.
using CallArg = std::variant<std::monostate, int, float, bool, std::string>;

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

    long long CreationOrder() const { return creationOrder_; }

protected:
    template <class T>
    void Expose(const std::string& name, void (T::*fn)()) {
        AddMethod(name, [fn](Behaviour* b, const CallArg&) { (static_cast<T*>(b)->*fn)(); });
    }
    template <class T>
    void Expose(const std::string& name, void (T::*fn)(int)) {
        AddMethod(name, [fn](Behaviour* b, const CallArg& a) { (static_cast<T*>(b)->*fn)(ArgToInt(a)); });
    }
    template <class T>
    void Expose(const std::string& name, void (T::*fn)(float)) {
        AddMethod(name, [fn](Behaviour* b, const CallArg& a) { (static_cast<T*>(b)->*fn)(ArgToFloat(a)); });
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
    void AddMethod(const std::string& name, Method m);

    std::vector<std::pair<std::string, Method>> methods_;
    int callDepth_ = 0;  // CallAt calls running in place
    std::vector<std::vector<std::pair<std::string, Method>>> retired_;  // tables replaced meanwhile
    long long creationOrder_ = 0;
    bool started_ = false;  // OnFirstFrame has run
};

}  // namespace ps
